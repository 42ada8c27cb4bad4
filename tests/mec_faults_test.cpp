// The MEC fault matrix: every way a read, an erase, a write or its
// verification can go wrong ends with its red message, the failure mark, the
// JTAG port released, "NONE", the lists enabled, the link closed and a read
// file holding exactly the good blocks received.
#include <gtest/gtest.h>

#include <functional>

#include "tests/support/case_name.h"
#include "tests/support/mec_helpers.h"

namespace zjig::test {
namespace {

using ::zjig::test::PrintTo;

constexpr uint32_t kIdleMs = 300;
const std::string kLost = "*** Lost communication with MEC ! ***\n";
const std::string kError = "\n*** ERROR answer MEC ! ***\n";

enum class Op { Read, Write };

struct FaultCase {
    std::string name;
    Op op;
    int region;  // item of the region box
    std::function<void(MecRig&)> arrange;
    std::string redEnd;  // how the red text ends
    std::string detail;  // a fragment of the black text
    // The host's last commands ("O", "SR", "JS" when the JIG still answers;
    // nothing after a vanished JIG).
    std::vector<std::string> last;
    int fileBlocks = -1;  // read: blocks the file holds
};

std::function<void(MecRig&)> Inject(std::function<void(sim::SimMecFaults&)> f) {
    return [f](MecRig& r) {
        sim::SimMecFaults faults;
        f(faults);
        r.chip().SetFaults(faults);
    };
}

const std::vector<std::string> kMarkAndRelease{"O", "SR", "JS"};
// A failed wait ends through the one failure path: the failure mark, then
// the JTAG port released while the link is still open.
const std::vector<std::string> kFailurePathEnd = kMarkAndRelease;

std::vector<FaultCase> Cases() {
    std::vector<FaultCase> c;
    for (int k : {0, 100, 255}) {
        const std::string n = std::to_string(k + 1) + " of 256";
        c.push_back({"ReadUnpluggedAtBlock" + std::to_string(k),
                     Op::Read,
                     0,
                     Inject([k](auto& f) { f.unplugInReadBlock = k; }),
                     kLost,
                     "(JIG disconnected: data block (FLASH block " + n + "))",
                     {},
                     k});
        c.push_back({"ReadBadStatusAtBlock" + std::to_string(k),
                     Op::Read,
                     0,
                     Inject([k](auto& f) { f.badReadStatusAt = k; }),
                     kLost,
                     "FLASH block " + n,
                     {"X", "O", "Mw FF3908=100", "SR", "JS"},
                     k});
    }
    c.push_back({"ReadTwoBlocksQueued", Op::Read, 0, Inject([](auto& f) { f.extraByteAt = 4; }),
                 kLost, "1026 bytes queued where a block of 1025 bytes was expected",
                 kFailurePathEnd, 4});
    c.push_back({"ReadInfoBadStatusAfterTheFlash",
                 Op::Read,
                 1,
                 Inject([](auto& f) { f.badReadStatusAtAddress = 0x40800; }),
                 kLost,
                 "(INFO block 3 of 4 at 40800h came with status 0)",
                 {"X", "O", "Mw FF3908=100", "SR", "JS"},
                 256 + 2});
    c.push_back({"ReadJigFallsSilent", Op::Read, 0,
                 [](MecRig& r) {
                     auto serial = r.s.jig->Serial();
                     // Version (15), 4 acks and the ID (4), two acks of the
                     // mode writes, two blocks and 100 bytes of the third.
                     serial->StopAnsweringAfterDeviceBytes(serial->DeviceBytesSent() + 15 + 3 + 4 +
                                                           2 + 2 * 1025 + 100);
                 },
                 kLost, "(no answer: data block (FLASH block 3 of 256))", kFailurePathEnd, 2});

    c.push_back({"EraseStaysBusy", Op::Write, 0,
                 [](MecRig& r) {
                     r.p().limits.longOperationMs = 200;
                     sim::SimMecFaults f;
                     f.stuckBusy = true;
                     r.chip().SetFaults(f);
                 },
                 kError, "(the page at 00000h was still being erased after 0.2 s)",
                 kMarkAndRelease});
    c.push_back({"EraseModeRefused", Op::Write, 0, Inject([](auto& f) {
                     f.refuseWordWriteTo = 0xFF3908;
                     f.refuseWordValue = 0x107;
                 }),
                 kError, "(writing 00000107h to FF3908h was not confirmed)", kMarkAndRelease});
    c.push_back({"VerifyModeRefused", Op::Write, 0, Inject([](auto& f) {
                     f.refuseWordWriteTo = 0xFF3908;
                     f.refuseWordValue = 0x105;
                 }),
                 kError, "(writing 00000105h to FF3908h was not confirmed)", kMarkAndRelease});
    for (int k : {0, 511}) {
        const std::string n = std::to_string(k + 1) + " of 512";
        c.push_back({"WriteBadStatusAtBlock" + std::to_string(k),
                     Op::Write,
                     0,
                     Inject([k](auto& f) { f.badWriteStatusAt = k; }),
                     kError,
                     "(write FLASH block " + n + " came with status 0)",
                     {"X", "O", "SR", "JS"}});
        c.push_back(
            {"WriteUnpluggedAtBlock" + std::to_string(k),
             Op::Write,
             0,
             Inject([k](auto& f) { f.unplugInWriteBlock = k; }),
             kError,
             "(JIG disconnected: status byte after the block (write FLASH block " + n + "))",
             {}});
    }
    c.push_back({"VerifyBadStatus",
                 Op::Write,
                 0,
                 Inject([](auto& f) { f.badReadStatusAt = 7; }),
                 kError,
                 "(verification FLASH block 8 of 256 came with status 0)",
                 {"X", "O", "SR", "JS"}});
    c.push_back({"VerifyUnplugged",
                 Op::Write,
                 0,
                 Inject([](auto& f) { f.unplugInReadBlock = 255; }),
                 kError,
                 "(JIG disconnected: data block (verification FLASH block 256 of 256))",
                 {}});
    c.push_back({"VerifyTwoBlocksQueued", Op::Write, 0, Inject([](auto& f) { f.extraByteAt = 0; }),
                 kError, "1026 bytes queued where a block of 1025 bytes was expected",
                 kFailurePathEnd});
    c.push_back({"VerifyInfoWeakCell",
                 Op::Write,
                 1,
                 Inject([](auto& f) { f.weakCells = {0x40010}; }),
                 "ADR:40010h WR:40h RD:41h\nError bytes counter -> 1\n" + kError,
                 "(INFO differs from the file in 1 bytes)",
                 {"X", "O", "SR", "JS"}});
    return c;
}

class MecFaults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(MecFaults, EndsCleanlyWithItsMessage) {
    const FaultCase& c = GetParam();
    MecRig r(kIdleMs);
    r.Mode(1, c.region);
    r.s.dir.Write("in.bin", std::vector<uint8_t>(0x41000, 0x40));
    c.arrange(r);
    if (c.op == Op::Read)
        r.Read("out.bin");
    else
        r.Write("in.bin");

    const std::string red = r.s.ui.LogText(colors::Red);
    EXPECT_TRUE(red.ends_with(c.redEnd)) << red;
    EXPECT_NE(r.s.ui.LogText(colors::Black).find(c.detail), std::string::npos)
        << r.s.ui.LogText(colors::Black);
    EXPECT_EQ(r.p().op.outcome, Outcome::Failed);
    const auto cmds = MecCommands(r.Wire());
    ASSERT_GE(cmds.size(), c.last.size());
    if (!c.last.empty()) {
        EXPECT_EQ(
            std::vector<std::string>(cmds.end() - static_cast<long>(c.last.size()), cmds.end()),
            c.last)
            << ::testing::PrintToString(cmds);
    }
    if (c.op == Op::Read && c.fileBlocks >= 0) {
        const auto file = r.s.dir.Read("out.bin");
        ASSERT_EQ(file.size(), static_cast<size_t>(c.fileBlocks) * 1024);
        auto chip = r.chip().Flash();
        const auto info = r.chip().Info();
        chip.insert(chip.end(), info.begin(), info.end());
        EXPECT_TRUE(std::equal(file.begin(), file.end(), chip.begin()));
    }
    EXPECT_TRUE(r.p().form.Enabled("ComboBox_MEC_flash_info"));
    r.ExpectIdleWindow();
}

INSTANTIATE_TEST_SUITE_P(Matrix, MecFaults, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return info.param.name; });

TEST(MecFaults, OpenDialogCancelledReleasesTheJtagPort) {
    MecRig r;
    r.Mode();
    r.s.ui.AnswerOpen(std::nullopt);
    BitBtn_WRITEClick(r.p());
    EXPECT_TRUE(r.s.ui.HasEntry("Write operation is interrupted.\n", colors::Red));
    const auto commands = MecCommands(r.Wire());
    ASSERT_GE(commands.size(), 2u);
    EXPECT_EQ(commands[commands.size() - 2], "SR");
    EXPECT_EQ(commands.back(), "JS");
    r.ExpectIdleWindow();
}

TEST(MecFaults, SaveDialogCancelledOrFileNotCreatable) {
    {
        MecRig r;
        r.Mode();
        r.s.ui.AnswerSave(std::nullopt);
        BitBtn_READClick(r.p());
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
