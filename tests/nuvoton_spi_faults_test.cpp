// The Nuvoton SPI fault matrix: every way a read, an erase, a blank check, a
// write or its verification can go wrong ends with its red line, the right
// closing bytes, "NONE", the controls usable, the link closed and a read file
// holding exactly the blocks received, soon after the fault.
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <memory>

#include "tests/support/case_name.h"
#include "tests/support/nuvoton_spi_helpers.h"
#include "tests/support/platform_files.h"

namespace zjig::test {
namespace {

using ::zjig::test::PrintTo;

constexpr uint32_t kIdleMs = 300;
constexpr uint32_t kLongMs = 600;
const std::string kCorrupted = "ERROR timeout. Corrupted data !?\n";
const std::string kWriteError = "** ERROR write or ERROR timeout **\n";
const std::string kLostContact = "** Lost contact with the chip or ERROR timeout **\n";
constexpr uint8_t kImageByte = 0x5A;

enum class Op { Read, Write };
// What the host sent last: the failure mark, nothing after the JIG vanished,
// 0x07 then 'O' after a refused block, 0x07 alone after a protocol error of
// the JIG, "SPI_ON" after a file error, or only the check before a dialog.
enum class Mark { O, None, EndDataThenO, EndDataOnly, SpiOn, CheckOnly };

struct FaultCase {
    std::string name;
    Op op;
    // Injects the fault; may script the dialog itself (then scripted is set)
    // and may return a guard that undoes a change of the process.
    std::function<std::shared_ptr<void>(NpceRig&)> arrange;
    bool scripted = false;
    std::string red;             // the whole red text of the log
    std::string detail;          // a fragment of the black text ("" for none)
    Mark mark = Mark::O;         // what the host sent last
    int fileBlocks = -1;         // read: 512-byte blocks the file holds; -1: no file is left
    bool writeStarted = true;    // write: whether 'N' 'w' was sent
    uint32_t limitMs = kIdleMs;  // the limit that bounds the end
};

std::function<std::shared_ptr<void>(NpceRig&)> Inject(std::function<void(sim::SimNpceFaults&)> f) {
    return [f](NpceRig& r) {
        r.Inject(f);
        return std::shared_ptr<void>();
    };
}

std::string Of256(int k) { return std::to_string(k + 1) + " of 256"; }
std::string Of512(int k) { return std::to_string(k + 1) + " of 512"; }

std::vector<FaultCase> Cases() {
    std::vector<FaultCase> cases;
    for (int k : {0, 1, 255, 511}) {
        const std::string n = std::to_string(k);
        cases.push_back(
            {"WriteUnpluggedAtBlock" + n, Op::Write,
             Inject([k](auto& f) { f.unplugInWriteBlock = k; }), false, kWriteError,
             " (JIG disconnected: answer to a 256-byte block (after block " + Of512(k) + "))\n",
             Mark::None});
        cases.push_back(
            {"WriteSilentAfterBlock" + n, Op::Write,
             Inject([k](auto& f) { f.silentAfterWriteBlock = k; }), false, kWriteError,
             " (no answer: answer to a 256-byte block (after block " + Of512(k) + "))\n", Mark::O});
    }
    for (int k : {0, 255}) {
        const std::string n = std::to_string(k);
        cases.push_back({"ReadUnpluggedAtBlock" + n, Op::Read,
                         Inject([k](auto& f) { f.unplugInReadBlock = k; }), false, kCorrupted,
                         " (JIG disconnected: data block (block " + Of256(k) + "))\n", Mark::None,
                         k});
        cases.push_back({"ReadSilentInBlock" + n, Op::Read,
                         Inject([k](auto& f) { f.silentInReadBlock = k; }), false, kCorrupted,
                         " (no answer: data block (block " + Of256(k) + "))\n", Mark::O, k});
        cases.push_back({"VerifyUnpluggedAtBlock" + n, Op::Write,
                         Inject([k](auto& f) { f.unplugInReadBlock = k; }), false, kCorrupted,
                         " (JIG disconnected: data block (verification block " + Of256(k) + "))\n",
                         Mark::None});
        cases.push_back({"VerifySilentInBlock" + n, Op::Write,
                         Inject([k](auto& f) { f.silentInReadBlock = k; }), false, kCorrupted,
                         " (no answer: data block (verification block " + Of256(k) + "))\n",
                         Mark::O});
    }
    cases.push_back({"ReadStatusNeverComes", Op::Read,
                     Inject([](auto& f) { f.silentReadStatus = true; }), false, kCorrupted,
                     " (no answer: status bytes after '-' (end of the read))\n", Mark::O, 256});
    cases.push_back({"ReadTwoBlocksQueued", Op::Read, Inject([](auto& f) { f.extraByteAt = 2; }),
                     false, kCorrupted,
                     " (protocol error: 513 bytes queued where a block of 512 bytes was expected "
                     "(data block (block 3 of 256)))\n",
                     Mark::O, 2});
    cases.push_back({"VerifyTwoBlocksQueued", Op::Write, Inject([](auto& f) { f.extraByteAt = 9; }),
                     false, kCorrupted,
                     " (protocol error: 513 bytes queued where a block of 512 bytes was expected "
                     "(data block (verification block 10 of 256)))\n",
                     Mark::O});
    cases.push_back({"VerifyStatusBad", Op::Write, Inject([](auto& f) { f.badReadStatus = true; }),
                     false, kCorrupted, "", Mark::O});
    cases.push_back({"EraseFails", Op::Write, Inject([](auto& f) { f.eraseFails = true; }), false,
                     kLostContact, " (the erase answered 00h)\n", Mark::O, -1, false});
    cases.push_back({"EraseNeverAnswers", Op::Write, Inject([](auto& f) { f.eraseSilent = true; }),
                     false, kLostContact, " (no answer: answer to the erase 'N' 'e' (erase))\n",
                     Mark::O, -1, false, kLongMs});
    cases.push_back({"BlankCheckNotClear", Op::Write, Inject([](auto& f) {
                         // A cell that cannot be erased.
                         f.stuckOffset = 70000;
                         f.stuckMask = 0x10;
                         f.stuckLevel = false;
                     }),
                     false, "** Data not clear !**\n", "", Mark::O, -1, false});
    cases.push_back({"EraseDoesNothing", Op::Write,
                     Inject([](auto& f) { f.eraseDoesNothing = true; }), false,
                     "** Data not clear !**\n", "", Mark::O, -1, false});
    for (int k : {0, 300})
        cases.push_back(
            {"BlockAnswerZeroAt" + std::to_string(k), Op::Write,
             Inject([k](auto& f) { f.failWriteBlock = k; }), false, kWriteError,
             " (the JIG answered 0 to block " + Of512(k) + "; the chip holds a partial image)\n",
             Mark::EndDataThenO});
    cases.push_back({"ReadyByteIsNotStar", Op::Write, Inject([](auto& f) { f.badReadyAt = 5; }),
                     false, "** HOST/M88 Protocol ERROR **\n",
                     " (the JIG sent 21h instead of '*' before block 6 of 512)\n",
                     Mark::EndDataOnly});
    cases.push_back({"ReadFileCannotBeCreated", Op::Read,
                     [](NpceRig& r) {
                         r.s.ui.AnswerSave((r.s.dir / "no such folder" / "chip.bin").string());
                         return std::shared_ptr<void>();
                     },
                     true, "Error create file.\n", "", Mark::SpiOn});
    // Where the platform can limit how far a file grows.
    if (CanLimitFileSize())
        cases.push_back({"ReadDiskFull", Op::Read,
                         [](NpceRig&) {
                             // The file may grow to three blocks and no further.
                             return LimitFileSize(3 * 512);
                         },
                         false, "Error write file.\n", "block 4 of 256 not saved)\n", Mark::O, 3});
    cases.push_back({"ReadSaveDialogCancelled", Op::Read,
                     [](NpceRig&) { return std::shared_ptr<void>(); }, true,
                     "Write to file is interrupted.\n", "", Mark::CheckOnly});
    cases.push_back({"WriteOpenDialogCancelled", Op::Write,
                     [](NpceRig&) { return std::shared_ptr<void>(); }, true,
                     "Write operation is interrupted.\n", "", Mark::CheckOnly, -1, false});
    cases.push_back({"WriteFileCannotBeOpened", Op::Write,
                     [](NpceRig& r) {
                         r.s.ui.AnswerOpen((r.s.dir / "missing.bin").string());
                         return std::shared_ptr<void>();
                     },
                     true, "Error open file!\n", "", Mark::SpiOn, -1, false});
    return cases;
}

class NpceFaults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(NpceFaults, EndsCleanlyWithItsMessage) {
    const FaultCase& c = GetParam();
    NpceRig r(kIdleMs, kLongMs);
    r.MotherboardMode();
    r.s.dir.Write("image.bin", std::vector<uint8_t>(131072, kImageByte));
    const auto original = r.chip().Flash();
    const auto outPath = r.s.dir / "out.bin";

    auto guard = c.arrange(r);
    if (!c.scripted) {
        if (c.op == Op::Read)
            r.s.ui.AnswerSave(outPath.string());
        else
            r.s.ui.AnswerOpen((r.s.dir / "image.bin").string());
    }
    const auto clicked = sim::Clock::now();
    c.op == Op::Read ? BitBtn_READClick(r.p()) : BitBtn_WRITEClick(r.p());
    ASSERT_TRUE(r.s.WaitIdle());
    guard.reset();

    EXPECT_EQ(r.s.ui.LogText(colors::Red), c.red);
    if (!c.detail.empty()) {
        EXPECT_NE(r.s.ui.LogText(colors::Black).find(c.detail), std::string::npos)
            << r.s.ui.LogText(colors::Black);
    }
    EXPECT_EQ(r.p().op.outcome, Outcome::Failed);
    r.ExpectIdleWindow();

    const auto wire = r.Wire();
    ASSERT_FALSE(wire.empty());
    switch (c.mark) {
        case Mark::O: EXPECT_EQ(wire.back(), 'O'); break;
        case Mark::EndDataThenO:
            ASSERT_GE(wire.size(), 2u);
            EXPECT_EQ(wire[wire.size() - 2], 0x07);
            EXPECT_EQ(wire.back(), 'O');
            break;
        case Mark::EndDataOnly: EXPECT_EQ(wire.back(), 0x07); break;
        case Mark::SpiOn: EXPECT_EQ(NpceCommands(wire).back(), "JS"); break;
        case Mark::CheckOnly:
            EXPECT_EQ(NpceCommands(wire), (std::vector<std::string>{"B", "SR", "NZ", "I"}));
            break;
        case Mark::None:
            EXPECT_NE(wire.back(), 'O');
            EXPECT_NE(wire.back(), 'I');
            break;
    }
    if (c.op == Op::Read) {
        if (c.fileBlocks < 0) {
            EXPECT_TRUE(!std::filesystem::exists(outPath) ||
                        std::filesystem::file_size(outPath) == 0);
        } else {
            EXPECT_EQ(
                r.s.dir.Read("out.bin"),
                std::vector<uint8_t>(original.begin(), original.begin() + c.fileBlocks * 512));
        }
    } else {
        EXPECT_EQ(r.chip().WriteStreams(), c.writeStarted ? 1 : 0);
    }
    // What was waited for a JIG that did not answer, counted in the limits
    // the program gave its waits (not on the clock): one wait at the case's
    // limit and the failure tail.
    EXPECT_LE(RanOutAfterTheFault(r.s, r.chip().FaultFiredAt(), clicked),
              c.limitMs + r.p().limits.failureMarkMs.load())
        << RanOutWaits(r.s, clicked);
    EXPECT_LE(r.p().jobs.ThreadsStarted(), 1);
}

INSTANTIATE_TEST_SUITE_P(Matrix, NpceFaults, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace zjig::test
