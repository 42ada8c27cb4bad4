// The ENE fault matrix: every way a read, a write or its verification can go
// wrong ends with its red message, the right end mark, idle, the mode
// selector enabled, the link closed and a read file holding exactly the
// blocks received, soon after the fault.
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <memory>
#include <optional>

#include "chips/ene/ene.h"
#include "tests/support/ene_helpers.h"
#include "tests/support/family_faults.h"
#include "tests/support/platform_files.h"

namespace zjig::test {
namespace {

using ::zjig::test::PrintTo;

// Every case gets 300 ms. It is the rig's limit and also the value WaitLimitMs returns, so each
// fault must bring the program back to idle within this time.
constexpr uint32_t kIdleMs = 300;
// The red text for every link fault and protocol fault. It keeps the space before the newline, and
// each character counts.
const std::string kLost = "Lost Communication with ENE or timeout! \n";
// The red text that only a verification mismatch gives. The case list pairs it with the two
// VerifyDiffers cases.
const std::string kWrong = "!!! Data is written incorrectly !!! \n";
// Every byte of the image file that Make writes has this value. That is why the verification
// details expect "written 0x5A, read 0x5B".
constexpr uint8_t kImageByte = 0x5A;

// What the host sent last: the failure mark, nothing after the JIG vanished,
// "SPI_ON" after a file error, or only the check (its 'I') before a dialog.
// O: the failure mark last. XThenO: the stream ended with 'X', then the
// failure mark, and the JIG saw no stray byte inside a stream.
enum class Mark { O, XThenO, None, SpiOn, CheckOnly };

// Plugs the ENE family into the shared fault suite. It says how to build a rig, what the chip
// holds, how long to wait, and how to check what the host sent last.
struct Ene {
    static constexpr const char* kId = "ene";
    using Rig = EneRig;
    // No case needs its own setup, so the setup is empty.
    struct Setup {};
    // Injects the fault; may script the dialog itself (then the case is
    // scripted) and may return a guard that undoes a change of the process.
    using Fault = std::function<std::shared_ptr<void>(EneRig&)>;
    using End = Mark;
    // Expectations that only some cases check. ExpectEnd skips each field that keeps its default.
    struct More {
        int verifyRequests = -1;  // write: 'R' sent in the verification; -1: not checked
    };
    // 256-byte blocks. The 131072-byte image is therefore 512 blocks, the "of 512" in every
    // detail.
    static constexpr size_t kBlockBytes = 256;

    // Each rig starts in motherboard mode with a full 131072-byte image (512 × 256) on disk, so a
    // write case always has a file to open.
    static std::unique_ptr<EneRig> Make(const Setup&) {
        auto r = std::make_unique<EneRig>(kIdleMs);
        r->MotherboardMode();
        r->s.dir.Write("image.bin", std::vector<uint8_t>(131072, kImageByte));
        return r;
    }
    // The simulated chip's flash is the content this family holds.
    static std::vector<uint8_t> Content(EneRig& r) { return r.chip().Flash(); }
    // The wait limit is the same for every case, whatever the case.
    static uint32_t WaitLimitMs(const FaultCase<Ene>&) { return kIdleMs; }
    static void ExpectEnd(EneRig& r, const FaultCase<Ene>& c);
};

// Starts from a default SimEneFaults and lets f set only the fields it needs. Every case therefore
// has exactly one fault armed.
sim::SimEneFaults Faults(std::function<void(sim::SimEneFaults&)> f) {
    sim::SimEneFaults faults;
    f(faults);
    return faults;
}

// Turns a field setter into a Fault that installs the faults on the chip when the case is
// arranged. It returns an empty guard because no process state changes.
std::function<std::shared_ptr<void>(EneRig&)> Inject(std::function<void(sim::SimEneFaults&)> f) {
    return [f](EneRig& r) {
        r.chip().SetFaults(Faults(f));
        return std::shared_ptr<void>();
    };
}

std::vector<FaultCase<Ene>> Cases() {
    std::vector<FaultCase<Ene>> cases;
    // k is zero-based: the first, second, a middle and the last of 512 blocks. The details print k
    // + 1, so k = 0 reads "1 of 512" and k = 511 reads "512 of 512".
    for (int k : {0, 1, 255, 511}) {
        const std::string n = std::to_string(k + 1) + " of 512";
        // The JIG goes away in block k, so the file must hold exactly the k blocks before it. For
        // k = 0 that means an empty file.
        cases.push_back({.name = "ReadUnpluggedAtBlock" + std::to_string(k),
                         .op = Op::Read,
                         .arrange = Inject([k](auto& f) { f.unplugInReadBlock = k; }),
                         .red = kLost,
                         .end = Mark::None,
                         .fileBlocks = k,
                         .detail = " (JIG disconnected: data block (block " + n + "))\n"});
        // A write produces no file, so fileBlocks is not set here.
        cases.push_back({.name = "WriteUnpluggedAtBlock" + std::to_string(k),
                         .op = Op::Write,
                         .arrange = Inject([k](auto& f) { f.unplugInWriteBlock = k; }),
                         .red = kLost,
                         .end = Mark::None,
                         .detail = " (JIG disconnected: status byte (after block " + n + "))\n"});
        // The same read-block fault, but under a write. The verification reads the chip back, so
        // the fault hits verification block k + 1.
        cases.push_back(
            {.name = "VerifyUnpluggedAtBlock" + std::to_string(k),
             .op = Op::Write,
             .arrange = Inject([k](auto& f) { f.unplugInReadBlock = k; }),
             .red = kLost,
             .end = Mark::None,
             .detail = " (JIG disconnected: data block (verification block " + n + "))\n"});
    }
    // The zero-based index 5 is the '?' after the sixth block. Six blocks arrived before the
    // silence, and the JIG is still there, so the host can still send 'O'.
    cases.push_back({.name = "ReadNoAnswerToQuestion",
                     .op = Op::Read,
                     .arrange = Inject([](auto& f) { f.silentQuestionAt = 5; }),
                     .red = kLost,
                     .end = Mark::O,
                     .fileBlocks = 6,
                     .detail = " (no answer: answer to '?' (after block 6 of 512))\n"});
    // '?' answered 'E' after block 4 (index 3). The link stays up, so the host closes the stream
    // with 'X' before sending the failure mark.
    cases.push_back(
        {.name = "ReadQuestionAnsweredE",
         .op = Op::Read,
         .arrange = Inject([](auto& f) { f.badQuestionAt = 3; }),
         .red = kLost,
         .end = Mark::XThenO,
         .fileBlocks = 4,
         .detail = " (answer to '?' after block 4 of 512 was 'E' (0x45) instead of 'G')\n"});
    // The third block (index 2) arrives with one extra byte, 257 in all. Only the two blocks
    // before it reach the file.
    cases.push_back({.name = "ReadTwoBlocksQueued",
                     .op = Op::Read,
                     .arrange = Inject([](auto& f) { f.extraByteAt = 2; }),
                     .red = kLost,
                     .end = Mark::XThenO,
                     .fileBlocks = 2,
                     .detail = " (protocol error: 257 bytes queued where one 256-byte "
                               "block was expected, "
                               "block 3 of 512)\n"});
    // Each block counts 257 device bytes, 256 of data and its 'G'. The sum is 15 + 2 + 514 + 100 =
    // 631 bytes past the current count. The JIG stops 100 bytes into the third block, leaving two
    // blocks in the file and an 'O' at the end.
    cases.push_back({.name = "ReadJigFallsSilentInABlock",
                     .op = Op::Read,
                     .arrange =
                         [](EneRig& r) {
                             // Version text (15), 'K' 'V' answer, 'I' answer, two
                             // blocks with their 'G', then 100 bytes of the third
                             // block.
                             r.s.jig->Serial()->StopAnsweringAfterDeviceBytes(
                                 r.s.jig->Serial()->DeviceBytesSent() + 15 + 2 + 2 * 257 + 100);
                             return std::shared_ptr<void>();
                         },
                     .red = kLost,
                     .end = Mark::O,
                     .fileBlocks = 2,
                     .detail = " (no answer: data block (block 3 of 512))\n"});
    cases.push_back({.name = "ReadJigUnpluggedDuringTheCheck",
                     .op = Op::Read,
                     .arrange =
                         [](EneRig& r) {
                             // 15 device bytes cover the version text. The JIG then disappears
                             // before it answers 'K' 'V', so nothing was read and no mark follows.
                             r.s.jig->Serial()->UnplugAfterDeviceBytes(
                                 r.s.jig->Serial()->DeviceBytesSent() + 15);
                             return std::shared_ptr<void>();
                         },
                     .red = kLost,
                     .end = Mark::None,
                     .detail = " (JIG disconnected: answer to 'K' 'V' (connection check))\n"});
    // A failure at the first block and at a block in the middle. Both leave the stream open for
    // 'X' and then 'O'.
    for (int k : {0, 300})
        cases.push_back({.name = "WriteErrorAfterBlock" + std::to_string(k),
                         .op = Op::Write,
                         .arrange = Inject([k](auto& f) { f.errorStatusAt = k; }),
                         .red = kLost,
                         .end = Mark::XThenO,
                         .detail = " (the JIG reported 'E' for block " + std::to_string(k + 1) +
                                   " of 512; the chip holds a partial image)\n"});
    // The difference is at offset 0, in the first block of the verification. The host stops before
    // any 'R' after 'K' 'R', so verifyRequests is 0.
    cases.push_back({.name = "VerifyDiffersInTheFirstBlock",
                     .op = Op::Write,
                     .arrange = Inject([](auto& f) { f.corruptOffset = 0; }),
                     .red = kWrong,
                     .end = Mark::XThenO,
                     .more = {.verifyRequests = 0},
                     .detail = " (first difference at offset 0x00000, block 1 of 512: "
                               "written 0x5A, read 0x5B)\n"});
    // Offset 131071 (0x1FFFF) is the last byte, in block 131071 / 256 = 511, printed as 512. All
    // 511 'R' requests were sent before it.
    cases.push_back({.name = "VerifyDiffersInTheLastBlock",
                     .op = Op::Write,
                     .arrange = Inject([](auto& f) { f.corruptOffset = 131071; }),
                     .red = kWrong,
                     .end = Mark::XThenO,
                     .more = {.verifyRequests = 511},
                     .detail = " (first difference at offset 0x1FFFF, block 512 of 512: "
                               "written 0x5A, read "
                               "0x5B)\n"});
    // Index 9 in a write hits verification block 10. The 9 'R' requests for blocks 2 to 10 come
    // before it.
    cases.push_back({.name = "VerifyTwoBlocksQueued",
                     .op = Op::Write,
                     .arrange = Inject([](auto& f) { f.extraByteAt = 9; }),
                     .red = kLost,
                     .end = Mark::XThenO,
                     .more = {.verifyRequests = 9},
                     .detail = " (protocol error: 257 bytes queued where one 256-byte "
                               "block was expected, "
                               "verification block 10 of 512)\n"});
    // The save answer points into a folder that does not exist, so the file cannot be created. The
    // case answers the dialog itself, which is why scripted is set.
    cases.push_back({.name = "ReadFileCannotBeCreated",
                     .op = Op::Read,
                     .arrange =
                         [](EneRig& r) {
                             r.s.ui.AnswerSave((r.s.dir / "no such folder" / "chip.bin").string());
                             return std::shared_ptr<void>();
                         },
                     .red = "Error create file.\n",
                     .end = Mark::SpiOn,
                     .scripted = true});
    // Where the platform can limit how far a file grows.
    if (CanLimitFileSize())
        cases.push_back({.name = "ReadDiskFull",
                         .op = Op::Read,
                         .arrange =
                             [](EneRig& r) {
                                 // The file may grow to three blocks and no further.
                                 return LimitFileSize(3 * 256);
                             },
                         .red = "Error write file.\n",
                         .end = Mark::XThenO,
                         .fileBlocks = 3,
                         .detail = "block 4 of 512 not saved)\n"});
    // The arrange step queues no save answer. The case expects the cancel message and a wire that
    // holds only the check.
    cases.push_back({.name = "ReadSaveDialogCancelled",
                     .op = Op::Read,
                     .arrange = [](EneRig&) { return std::shared_ptr<void>(); },
                     .red = "Write to file is interrupted.\n",
                     .end = Mark::CheckOnly,
                     .scripted = true});
    // The same with the open dialog of a write.
    cases.push_back({.name = "WriteOpenDialogCancelled",
                     .op = Op::Write,
                     .arrange = [](EneRig&) { return std::shared_ptr<void>(); },
                     .red = "Write operation is interrupted.\n",
                     .end = Mark::CheckOnly,
                     .scripted = true});
    cases.push_back({.name = "WriteFileCannotBeOpened",
                     .op = Op::Write,
                     .arrange =
                         [](EneRig& r) {
                             // missing.bin is never written to the directory, so the chosen file
                             // fails to open.
                             r.s.ui.AnswerOpen((r.s.dir / "missing.bin").string());
                             return std::shared_ptr<void>();
                         },
                     .red = "Error open file!\n",
                     .end = Mark::SpiOn,
                     .scripted = true});
    return cases;
}

// Checks the tail of the wire against the case's mark. Where asked, it counts the verification's
// 'R' requests. It then checks that no job thread beyond one was started.
void Ene::ExpectEnd(EneRig& r, const FaultCase<Ene>& c) {
    const auto wire = r.Wire();
    // Asserted, so that back() below is never taken on an empty wire.
    ASSERT_FALSE(wire.empty());
    switch (c.end) {
        case Mark::O: EXPECT_EQ(wire.back(), 'O'); break;
        case Mark::XThenO:
            // Guards wire.size() - 2 against underflow.
            ASSERT_GE(wire.size(), 2u);
            EXPECT_EQ(wire[wire.size() - 2], 'X');
            EXPECT_EQ(wire.back(), 'O');
            // The simulated JIG records any byte sent inside a stream that is not one of its
            // commands. An empty record means the 'O' came after the 'X', not inside the stream.
            EXPECT_TRUE(r.chip().StrayBytes().empty());
            break;
        // "JS" is the SPI_ON command that follows a file error.
        case Mark::SpiOn: EXPECT_EQ(Commands(wire).back(), "JS"); break;
        case Mark::CheckOnly:
            // The check ran, sent its success mark and nothing more, so no transfer began.
            EXPECT_EQ(Commands(wire), (std::vector<std::string>{"B", "KV", "I"}));
            break;
        case Mark::None:
            // The JIG vanished, so neither the failure mark nor the success mark may be the last
            // byte.
            EXPECT_NE(wire.back(), 'O');
            EXPECT_NE(wire.back(), 'I');
            break;
    }
    if (c.more.verifyRequests >= 0) {
        const std::vector<uint8_t> kr = {'K', 'R'};
        // find_end takes the last 'K' 'R', the start of the verification. Only the 'R' after it
        // are counted: verifyRequests 9 means nine of them.
        auto at = std::find_end(wire.begin(), wire.end(), kr.begin(), kr.end());
        ASSERT_NE(at, wire.end());
        EXPECT_EQ(std::count(at + 2, wire.end(), 'R'), c.more.verifyRequests);
    }
    // Nothing was started that could still run.
    EXPECT_LE(r.p().jobs.ThreadsStarted(), 1);
}

ZJIG_FAULT_SUITE(EneFaults, Ene, Cases());

}  // namespace
}  // namespace zjig::test
