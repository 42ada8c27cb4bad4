// The MEC fault matrix: every way a read, an erase, a write or its
// verification can go wrong ends with its red message, the failure mark, the
// JTAG port released, idle, the lists enabled, the link closed and a read
// file holding exactly the good blocks received.
#include <gtest/gtest.h>

#include <functional>

#include "tests/support/family_faults.h"
#include "tests/support/mec_helpers.h"

namespace zjig::test {
namespace {

using ::zjig::test::PrintTo;

// Handed to every rig of the matrix through Make and to the silent-check test, so all of them wait
// the same time for a JIG that has stopped answering.
constexpr uint32_t kIdleMs = 300;
// The red ending of the read faults. Erase, write and verification faults end with kError instead.
const std::string kLost = "*** Lost communication with MEC ! ***\n";
const std::string kError = "\n*** ERROR answer MEC ! ***\n";

// The MEC family description that the generic fault suite takes. It gives the rig type, the
// per-case setup, the fault type, and the expected tail of host commands. Make builds a rig,
// Content gives the bytes a read file must start with, and ExpectEnd checks the ending.
struct Mec {
    static constexpr const char* kId = "mec";
    using Rig = MecRig;
    struct Setup {
        int region = 0;  // item of the region box
    };
    using Fault = std::function<void(MecRig&)>;
    // The host's last commands ("O", "SR", "JS" when the JIG still answers;
    // nothing after a vanished JIG).
    using End = std::vector<std::string>;
    // Empty, so a MEC case has nothing of this kind to set.
    struct More {};
    // A read file is judged in blocks of this size. With fileBlocks = 4, the file must equal the
    // first 4096 bytes of Content. On the wire a block takes 1025 bytes, as the queued-bytes
    // messages show.
    static constexpr size_t kBlockBytes = 1024;

    // The rig selects the mode with item 1 and the case's region. image.bin holds 0x41000 bytes of
    // 0x40, which is 0x40000 of flash and 0x1000 of INFO. The 40h written in the weak-cell message
    // comes from this fill.
    static std::unique_ptr<MecRig> Make(const Setup& setup) {
        auto r = std::make_unique<MecRig>(kIdleMs);
        r->Mode(1, setup.region);
        r->s.dir.Write("image.bin", std::vector<uint8_t>(0x41000, 0x40));
        return r;
    }
    // The flash, then the INFO region.
    static std::vector<uint8_t> Content(MecRig& r) {
        // Flash first and INFO after it, so counts past 256 blocks reach into INFO. For example,
        // 256 + 2 blocks end at 0x40000 + 2 × 0x400 = 0x40800, where the INFO fault case begins.
        auto chip = r.chip().Flash();
        const auto info = r.chip().Info();
        chip.insert(chip.end(), info.begin(), info.end());
        return chip;
    }
    // An empty end (the vanished-JIG cases) skips the tail comparison, because no commands follow
    // once the JIG is gone. The region box must be enabled again in every case.
    static void ExpectEnd(MecRig& r, const FaultCase<Mec>& c) {
        const auto cmds = MecCommands(r.Wire());
        ASSERT_GE(cmds.size(), c.end.size());
        if (!c.end.empty()) {
            EXPECT_EQ(
                std::vector<std::string>(cmds.end() - static_cast<long>(c.end.size()), cmds.end()),
                c.end)
                << ::testing::PrintToString(cmds);
        }
        EXPECT_TRUE(r.p().form.Enabled("ComboBox_MEC_flash_info"));
    }
};

// Turns a setter of SimMecFaults fields into an arrange step. Each run starts from a fresh
// SimMecFaults, so only the fields the case sets differ, and the result is installed on the
// simulated chip.
std::function<void(MecRig&)> Inject(std::function<void(sim::SimMecFaults&)> f) {
    return [f](MecRig& r) {
        sim::SimMecFaults faults;
        f(faults);
        r.chip().SetFaults(faults);
    };
}

// The failure mark "O", then "SR" and "JS" to release the JTAG port.
const std::vector<std::string> kMarkAndRelease{"O", "SR", "JS"};
// A failed wait ends through the one failure path: the failure mark, then
// the JTAG port released while the link is still open.
const std::vector<std::string> kFailurePathEnd = kMarkAndRelease;

// k covers the first, a middle and the last of the 256 flash blocks. Messages count from 1, so k =
// 100 reads "101 of 256". A fault at block k leaves exactly k good blocks in the file.
std::vector<FaultCase<Mec>> Cases() {
    std::vector<FaultCase<Mec>> c;
    for (int k : {0, 100, 255}) {
        const std::string n = std::to_string(k + 1) + " of 256";
        c.push_back({.name = "ReadUnpluggedAtBlock" + std::to_string(k),
                     .op = Op::Read,
                     .arrange = Inject([k](auto& f) { f.unplugInReadBlock = k; }),
                     .red = RedEnd(kLost),
                     .fileBlocks = k,
                     .detail = "(JIG disconnected: data block (FLASH block " + n + "))"});
        // A bad status still gets an answer from the JIG, so the host's tail is "X", the mark, "Mw
        // FF3908=100", then the release. The unplugged case above has no tail to check.
        c.push_back({.name = "ReadBadStatusAtBlock" + std::to_string(k),
                     .op = Op::Read,
                     .arrange = Inject([k](auto& f) { f.badReadStatusAt = k; }),
                     .red = RedEnd(kLost),
                     .end = {"X", "O", "Mw FF3908=100", "SR", "JS"},
                     .fileBlocks = k,
                     .detail = "FLASH block " + n});
    }
    // extraByteAt = 4 adds one byte to the fifth block: 1026 bytes arrive where 1025 are expected,
    // and the four blocks before it are kept.
    c.push_back({.name = "ReadTwoBlocksQueued",
                 .op = Op::Read,
                 .arrange = Inject([](auto& f) { f.extraByteAt = 4; }),
                 .red = RedEnd(kLost),
                 .end = kFailurePathEnd,
                 .fileBlocks = 4,
                 .detail = "1026 bytes queued where a block of 1025 bytes was expected"});
    // Region item 1 reads both regions. The fault at 0x40800 is INFO block 3, so the file keeps
    // 256 flash blocks and 2 INFO blocks.
    c.push_back({.name = "ReadInfoBadStatusAfterTheFlash",
                 .setup = {.region = 1},
                 .op = Op::Read,
                 .arrange = Inject([](auto& f) { f.badReadStatusAtAddress = 0x40800; }),
                 .red = RedEnd(kLost),
                 .end = {"X", "O", "Mw FF3908=100", "SR", "JS"},
                 .fileBlocks = 256 + 2,
                 .detail = "(INFO block 3 of 4 at 40800h came with status 0)"});
    c.push_back({.name = "ReadJigFallsSilent",
                 .op = Op::Read,
                 .arrange =
                     [](MecRig& r) {
                         // The bytes the device still sends are 15 + 3 + 4 + 2 + 2 × 1025 + 100.
                         // The silence starts inside the third block, so only two blocks reach the
                         // file.
                         auto serial = r.s.jig->Serial();
                         // Version (15), 4 acks and the ID (4), two acks of the
                         // mode writes, two blocks and 100 bytes of the third.
                         serial->StopAnsweringAfterDeviceBytes(serial->DeviceBytesSent() + 15 + 3 +
                                                               4 + 2 + 2 * 1025 + 100);
                     },
                 .red = RedEnd(kLost),
                 .end = kFailurePathEnd,
                 .fileBlocks = 2,
                 .detail = "(no answer: data block (FLASH block 3 of 256))"});

    c.push_back({.name = "EraseStaysBusy",
                 .op = Op::Write,
                 .arrange =
                     [](MecRig& r) {
                         // With a 200 ms limit, the still-busy erase is given up after 0.2 s, the
                         // time the detail names.
                         r.p().limits.longOperationMs = 200;
                         sim::SimMecFaults f;
                         f.stuckBusy = true;
                         r.chip().SetFaults(f);
                     },
                 .red = RedEnd(kError),
                 .end = kMarkAndRelease,
                 .detail = "(the page at 00000h was still being erased after 0.2 s)"});
    c.push_back({.name = "EraseModeRefused",
                 .op = Op::Write,
                 .arrange = Inject([](auto& f) {
                     // This case and the next refuse the same address but different values, 0x107
                     // and 0x105. The detail repeats both the value and the address in hex.
                     f.refuseWordWriteTo = 0xFF3908;
                     f.refuseWordValue = 0x107;
                 }),
                 .red = RedEnd(kError),
                 .end = kMarkAndRelease,
                 .detail = "(writing 00000107h to FF3908h was not confirmed)"});
    c.push_back({.name = "VerifyModeRefused",
                 .op = Op::Write,
                 .arrange = Inject([](auto& f) {
                     f.refuseWordWriteTo = 0xFF3908;
                     f.refuseWordValue = 0x105;
                 }),
                 .red = RedEnd(kError),
                 .end = kMarkAndRelease,
                 .detail = "(writing 00000105h to FF3908h was not confirmed)"});
    // Write counts run "of 512" while verification counts run "of 256". The rows hit the first and
    // the last write block.
    for (int k : {0, 511}) {
        const std::string n = std::to_string(k + 1) + " of 512";
        c.push_back({.name = "WriteBadStatusAtBlock" + std::to_string(k),
                     .op = Op::Write,
                     .arrange = Inject([k](auto& f) { f.badWriteStatusAt = k; }),
                     .red = RedEnd(kError),
                     .end = {"X", "O", "SR", "JS"},
                     .detail = "(write FLASH block " + n + " came with status 0)"});
        // No end is set: once the JIG is unplugged no command follows.
        c.push_back(
            {.name = "WriteUnpluggedAtBlock" + std::to_string(k),
             .op = Op::Write,
             .arrange = Inject([k](auto& f) { f.unplugInWriteBlock = k; }),
             .red = RedEnd(kError),
             .detail =
                 "(JIG disconnected: status byte after the block (write FLASH block " + n + "))"});
    }
    // The verification reads back through the same read path, so badReadStatusAt = 7 fails
    // verification block 8.
    c.push_back({.name = "VerifyBadStatus",
                 .op = Op::Write,
                 .arrange = Inject([](auto& f) { f.badReadStatusAt = 7; }),
                 .red = RedEnd(kError),
                 .end = {"X", "O", "SR", "JS"},
                 .detail = "(verification FLASH block 8 of 256 came with status 0)"});
    c.push_back({.name = "VerifyUnplugged",
                 .op = Op::Write,
                 .arrange = Inject([](auto& f) { f.unplugInReadBlock = 255; }),
                 .red = RedEnd(kError),
                 .detail = "(JIG disconnected: data block (verification FLASH block 256 of 256))"});
    // extraByteAt = 0 makes the very first verification block arrive one byte too long.
    c.push_back({.name = "VerifyTwoBlocksQueued",
                 .op = Op::Write,
                 .arrange = Inject([](auto& f) { f.extraByteAt = 0; }),
                 .red = RedEnd(kError),
                 .end = kFailurePathEnd,
                 .detail = "1026 bytes queued where a block of 1025 bytes was expected"});
    // The cell at 0x40010 in INFO reads back 41h where 40h was written. The red text lists that
    // address and both bytes, then a counter of 1, before kError.
    c.push_back({.name = "VerifyInfoWeakCell",
                 .setup = {.region = 1},
                 .op = Op::Write,
                 .arrange = Inject([](auto& f) { f.weakCells = {0x40010}; }),
                 .red = RedEnd("ADR:40010h WR:40h RD:41h\nError bytes counter -> 1\n" + kError),
                 .end = {"X", "O", "SR", "JS"},
                 .detail = "(INFO differs from the file in 1 bytes)"});
    return c;
}

// Expands to one test per entry of Cases(), run through the Mec description.
ZJIG_FAULT_SUITE(MecFaults, Mec, Cases());

// Cancelling the file choice before a write still ends with the JTAG port released ("SR", "JS").
TEST(MecFaults, OpenDialogCancelledReleasesTheJtagPort) {
    MecRig r;
    r.Mode();
    r.s.ui.AnswerOpen(std::nullopt);
    StartWrite(r.p());
    EXPECT_TRUE(r.s.ui.HasEntry("Write operation is interrupted.\n", colors::Red));
    const auto commands = MecCommands(r.Wire());
    ASSERT_GE(commands.size(), 2u);
    EXPECT_EQ(commands[commands.size() - 2], "SR");
    EXPECT_EQ(commands.back(), "JS");
    r.ExpectIdleWindow();
}

// Cancelling the save comes after the ID read, so "Mj" precedes the release. A path in a folder
// that does not exist fails to create the file, and the release still follows.
TEST(MecFaults, SaveDialogCancelledOrFileNotCreatable) {
    {
        MecRig r;
        r.Mode();
        r.s.ui.AnswerSave(std::nullopt);
        StartRead(r.p());
        EXPECT_TRUE(r.s.ui.HasEntry("Write to file is interrupted.\n", colors::Red));
        // The ID was read: the JTAG port is released before the link closes.
        const auto commands = MecCommands(r.Wire());
        ASSERT_GE(commands.size(), 3u);
        EXPECT_EQ(commands[commands.size() - 3], "Mj");
        EXPECT_EQ(commands[commands.size() - 2], "SR");
        EXPECT_EQ(commands.back(), "JS");
        r.ExpectIdleWindow();
    }
    {
        MecRig r;
        r.Mode();
        r.Read("no such folder/out.bin");
        EXPECT_TRUE(r.s.ui.HasEntry("Error create file.\n", colors::Red));
        const auto commands = MecCommands(r.Wire());
        ASSERT_GE(commands.size(), 2u);
        EXPECT_EQ(commands[commands.size() - 2], "SR");
        EXPECT_EQ(commands.back(), "JS");
        EXPECT_EQ(r.p().op.outcome, Outcome::Failed);
        r.ExpectIdleWindow();
    }
}

// After the version (15 bytes), three acknowledgements and the ID (4 bytes), the first register
// read "Mr F0F800" gets no answer. The mark and the release still follow it.
TEST(MecFaults, ASilentJigInTheCheckEndsWithTheMarkAndTheRelease) {
    MecRig r(kIdleMs);
    r.Mode();
    auto serial = r.s.jig->Serial();
    // The version (15 bytes), three acknowledgements and the ID pass; the
    // first register read is not answered.
    serial->StopAnsweringAfterDeviceBytes(serial->DeviceBytesSent() + 15 + 3 + 4);
    r.Check();
    EXPECT_NE(r.s.ui.LogText(colors::Red).find("The JIG did not answer"), std::string::npos)
        << r.s.ui.LogText(colors::Red);
    const auto cmds = MecCommands(r.Wire());
    EXPECT_EQ(std::vector<std::string>(cmds.end() - 4, cmds.end()),
              (std::vector<std::string>{"Mr F0F800", "O", "SR", "JS"}));
    EXPECT_EQ(r.p().op.outcome, Outcome::Failed);
    r.ExpectIdleWindow();
}

}  // namespace
}  // namespace zjig::test
