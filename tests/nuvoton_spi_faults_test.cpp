// The Nuvoton SPI fault matrix: every way a read, an erase, a blank check, a
// write or its verification can go wrong ends with its red line, the right
// closing bytes, idle, the controls usable, the link closed and a read file
// holding exactly the blocks received, soon after the fault.
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <memory>

#include "tests/support/family_faults.h"
#include "tests/support/nuvoton_spi_helpers.h"
#include "tests/support/platform_files.h"

namespace zjig::test {
namespace {

using ::zjig::test::PrintTo;

// The rig is built with both limits. Each case is bounded by one of them through More::limitMs,
// and only the silent erase uses the long one.
constexpr uint32_t kIdleMs = 300;
constexpr uint32_t kLongMs = 600;
const std::string kCorrupted = "ERROR timeout. Corrupted data !?\n";
const std::string kWriteError = "** ERROR write or ERROR timeout **\n";
const std::string kLostContact = "** Lost contact with the chip or ERROR timeout **\n";
// Every write case writes the same 131072-byte image of this byte, built in Make.
constexpr uint8_t kImageByte = 0x5A;

// What the host sent last: the failure mark, nothing after the JIG vanished,
// 0x07 then 'O' after a refused block, 0x07 alone after a protocol error of
// the JIG, "SPI_ON" after a file error, or only the check before a dialog.
enum class Mark { O, None, EndDataThenO, EndDataOnly, SpiOn, CheckOnly };

// Gathers what FaultCase<Npce> and ZJIG_FAULT_SUITE take from this family: the rig, the fault and
// end types, the extra fields, and a read block size of 512 bytes, where 256 × 512 = 131072.
struct Npce {
    static constexpr const char* kId = "nuvoton-spi";
    using Rig = NpceRig;
    struct Setup {};
    // Injects the fault; may script the dialog itself (then the case is
    // scripted) and may return a guard that undoes a change of the process.
    using Fault = std::function<std::shared_ptr<void>(NpceRig&)>;
    using End = Mark;
    // The defaults suit most cases: a write that got as far as 'N' 'w', bounded by the idle limit.
    struct More {
        bool writeStarted = true;    // write: whether 'N' 'w' was sent
        uint32_t limitMs = kIdleMs;  // the limit that bounds the end
    };
    static constexpr size_t kBlockBytes = 512;

    static std::unique_ptr<NpceRig> Make(const Setup&) {
        // Each case gets a new rig, so faults injected in one case never reach another.
        auto r = std::make_unique<NpceRig>(kIdleMs, kLongMs);
        r->MotherboardMode();
        r->s.dir.Write("image.bin", std::vector<uint8_t>(131072, kImageByte));
        return r;
    }
    static std::vector<uint8_t> Content(NpceRig& r) { return r.chip().Flash(); }
    // The time a case may take is the limit that ends its wait, which differs between the erase
    // and the other steps.
    static uint32_t WaitLimitMs(const FaultCase<Npce>& c) { return c.more.limitMs; }
    static void ExpectEnd(NpceRig& r, const FaultCase<Npce>& c);
};

// Wraps a change to the simulated faults in a Fault. It returns an empty guard because such a
// fault changes nothing in the process that would need undoing.
std::function<std::shared_ptr<void>(NpceRig&)> Inject(std::function<void(sim::SimNpceFaults&)> f) {
    return [f](NpceRig& r) {
        r.Inject(f);
        return std::shared_ptr<void>();
    };
}

// Cases count blocks from 0 and messages from 1, so k = 255 reads "256 of 256".
std::string Of256(int k) { return std::to_string(k + 1) + " of 256"; }
std::string Of512(int k) { return std::to_string(k + 1) + " of 512"; }

std::vector<FaultCase<Npce>> Cases() {
    std::vector<FaultCase<Npce>> cases;
    // These are the first, second, middle and last of the 512 write blocks of 256 bytes.
    for (int k : {0, 1, 255, 511}) {
        const std::string n = std::to_string(k);
        // An unplugged JIG gets nothing more after the fault, while a silent one still gets the
        // closing 'O'.
        cases.push_back({.name = "WriteUnpluggedAtBlock" + n,
                         .op = Op::Write,
                         .arrange = Inject([k](auto& f) { f.unplugInWriteBlock = k; }),
                         .red = kWriteError,
                         .end = Mark::None,
                         .detail = " (JIG disconnected: answer to a 256-byte block (after block " +
                                   Of512(k) + "))\n"});
        cases.push_back({.name = "WriteSilentAfterBlock" + n,
                         .op = Op::Write,
                         .arrange = Inject([k](auto& f) { f.silentAfterWriteBlock = k; }),
                         .red = kWriteError,
                         .end = Mark::O,
                         .detail = " (no answer: answer to a 256-byte block (after block " +
                                   Of512(k) + "))\n"});
    }
    // Reads use 256 blocks of 512 bytes. fileBlocks = k requires the saved file to hold exactly
    // the blocks before the failing one.
    for (int k : {0, 255}) {
        const std::string n = std::to_string(k);
        cases.push_back({.name = "ReadUnpluggedAtBlock" + n,
                         .op = Op::Read,
                         .arrange = Inject([k](auto& f) { f.unplugInReadBlock = k; }),
                         .red = kCorrupted,
                         .end = Mark::None,
                         .fileBlocks = k,
                         .detail = " (JIG disconnected: data block (block " + Of256(k) + "))\n"});
        cases.push_back({.name = "ReadSilentInBlock" + n,
                         .op = Op::Read,
                         .arrange = Inject([k](auto& f) { f.silentInReadBlock = k; }),
                         .red = kCorrupted,
                         .end = Mark::O,
                         .fileBlocks = k,
                         .detail = " (no answer: data block (block " + Of256(k) + "))\n"});
        // The same read faults on a write hit the verification read that follows writing. No file
        // is saved there, so fileBlocks is left unset.
        cases.push_back(
            {.name = "VerifyUnpluggedAtBlock" + n,
             .op = Op::Write,
             .arrange = Inject([k](auto& f) { f.unplugInReadBlock = k; }),
             .red = kCorrupted,
             .end = Mark::None,
             .detail = " (JIG disconnected: data block (verification block " + Of256(k) + "))\n"});
        cases.push_back(
            {.name = "VerifySilentInBlock" + n,
             .op = Op::Write,
             .arrange = Inject([k](auto& f) { f.silentInReadBlock = k; }),
             .red = kCorrupted,
             .end = Mark::O,
             .detail = " (no answer: data block (verification block " + Of256(k) + "))\n"});
    }
    // All 256 blocks arrived before the status went missing, so the file keeps them all.
    cases.push_back({.name = "ReadStatusNeverComes",
                     .op = Op::Read,
                     .arrange = Inject([](auto& f) { f.silentReadStatus = true; }),
                     .red = kCorrupted,
                     .end = Mark::O,
                     .fileBlocks = 256,
                     .detail = " (no answer: status bytes after '-' (end of the read))\n"});
    // The extra byte comes at index 2, reported as block 3, and the two blocks before it are
    // saved.
    cases.push_back({.name = "ReadTwoBlocksQueued",
                     .op = Op::Read,
                     .arrange = Inject([](auto& f) { f.extraByteAt = 2; }),
                     .red = kCorrupted,
                     .end = Mark::O,
                     .fileBlocks = 2,
                     .detail = " (protocol error: 513 bytes queued where a block "
                               "of 512 bytes was expected "
                               "(data block (block 3 of 256)))\n"});
    cases.push_back({.name = "VerifyTwoBlocksQueued",
                     .op = Op::Write,
                     .arrange = Inject([](auto& f) { f.extraByteAt = 9; }),
                     .red = kCorrupted,
                     .end = Mark::O,
                     .detail = " (protocol error: 513 bytes queued where a block "
                               "of 512 bytes was expected "
                               "(data block (verification block 10 of 256)))\n"});
    cases.push_back({.name = "VerifyStatusBad",
                     .op = Op::Write,
                     .arrange = Inject([](auto& f) { f.badReadStatus = true; }),
                     .red = kCorrupted,
                     .end = Mark::O});
    // The erase fails before 'N' 'w' is sent, so no write stream may be counted.
    cases.push_back({.name = "EraseFails",
                     .op = Op::Write,
                     .arrange = Inject([](auto& f) { f.eraseFails = true; }),
                     .red = kLostContact,
                     .end = Mark::O,
                     .more = {.writeStarted = false},
                     .detail = " (the erase answered 00h)\n"});
    // The wait for an erase answer is bounded by the long limit, not the idle one.
    cases.push_back({.name = "EraseNeverAnswers",
                     .op = Op::Write,
                     .arrange = Inject([](auto& f) { f.eraseSilent = true; }),
                     .red = kLostContact,
                     .end = Mark::O,
                     .more = {.writeStarted = false, .limitMs = kLongMs},
                     .detail = " (no answer: answer to the erase 'N' 'e' (erase))\n"});
    // The blank check catches the cell before any block is written, which is why writeStarted is
    // false.
    cases.push_back({.name = "BlankCheckNotClear",
                     .op = Op::Write,
                     .arrange = Inject([](auto& f) {
                         // A cell that cannot be erased.
                         f.stuckOffset = 70000;
                         f.stuckMask = 0x10;
                         f.stuckLevel = false;
                     }),
                     .red = "** Data not clear !**\n",
                     .end = Mark::O,
                     .more = {.writeStarted = false}});
    cases.push_back({.name = "EraseDoesNothing",
                     .op = Op::Write,
                     .arrange = Inject([](auto& f) { f.eraseDoesNothing = true; }),
                     .red = "** Data not clear !**\n",
                     .end = Mark::O,
                     .more = {.writeStarted = false}});
    // A zero answer to a block is followed by 0x07 and then 'O'; block 300 tests the same failure
    // well into the image.
    for (int k : {0, 300})
        cases.push_back({.name = "BlockAnswerZeroAt" + std::to_string(k),
                         .op = Op::Write,
                         .arrange = Inject([k](auto& f) { f.failWriteBlock = k; }),
                         .red = kWriteError,
                         .end = Mark::EndDataThenO,
                         .detail = " (the JIG answered 0 to block " + Of512(k) +
                                   "; the chip holds a partial image)\n"});
    // The ready byte is checked before block index 5, hence "block 6". This protocol error ends
    // with 0x07 alone and no 'O'.
    cases.push_back({.name = "ReadyByteIsNotStar",
                     .op = Op::Write,
                     .arrange = Inject([](auto& f) { f.badReadyAt = 5; }),
                     .red = "** HOST/M88 Protocol ERROR **\n",
                     .end = Mark::EndDataOnly,
                     .detail = " (the JIG sent 21h instead of '*' before block 6 of 512)\n"});
    // The save goes to a folder that does not exist, so the file cannot be created. The case is
    // scripted because arrange answers the dialog itself.
    cases.push_back({.name = "ReadFileCannotBeCreated",
                     .op = Op::Read,
                     .arrange =
                         [](NpceRig& r) {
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
                             [](NpceRig&) {
                                 // The file may grow to three blocks and no further.
                                 return LimitFileSize(3 * 512);
                             },
                         .red = "Error write file.\n",
                         .end = Mark::O,
                         .fileBlocks = 3,
                         .detail = "block 4 of 256 not saved)\n"});
    // Marked scripted but answering no dialog, so the save dialog goes unanswered and the red line
    // reports the read as interrupted after only the check frames.
    cases.push_back({.name = "ReadSaveDialogCancelled",
                     .op = Op::Read,
                     .arrange = [](NpceRig&) { return std::shared_ptr<void>(); },
                     .red = "Write to file is interrupted.\n",
                     .end = Mark::CheckOnly,
                     .scripted = true});
    cases.push_back({.name = "WriteOpenDialogCancelled",
                     .op = Op::Write,
                     .arrange = [](NpceRig&) { return std::shared_ptr<void>(); },
                     .red = "Write operation is interrupted.\n",
                     .end = Mark::CheckOnly,
                     .more = {.writeStarted = false},
                     .scripted = true});
    // The chosen file does not exist, so opening fails before any erase and the end is "JS", as
    // for the other file errors.
    cases.push_back({.name = "WriteFileCannotBeOpened",
                     .op = Op::Write,
                     .arrange =
                         [](NpceRig& r) {
                             r.s.ui.AnswerOpen((r.s.dir / "missing.bin").string());
                             return std::shared_ptr<void>();
                         },
                     .red = "Error open file!\n",
                     .end = Mark::SpiOn,
                     .more = {.writeStarted = false},
                     .scripted = true});
    return cases;
}

// Looks only at the tail of what was sent, decoded to commands where a mark is a whole command.
void Npce::ExpectEnd(NpceRig& r, const FaultCase<Npce>& c) {
    const auto wire = r.Wire();
    ASSERT_FALSE(wire.empty());
    switch (c.end) {
        case Mark::O: EXPECT_EQ(wire.back(), 'O'); break;
        case Mark::EndDataThenO:
            ASSERT_GE(wire.size(), 2u);
            EXPECT_EQ(wire[wire.size() - 2], 0x07);
            EXPECT_EQ(wire.back(), 'O');
            break;
        case Mark::EndDataOnly: EXPECT_EQ(wire.back(), 0x07); break;
        case Mark::SpiOn: EXPECT_EQ(NpceCommands(wire).back(), "JS"); break;
        case Mark::CheckOnly:
            // The whole command list must be the check alone, which shows nothing went out after
            // the dialog.
            EXPECT_EQ(NpceCommands(wire), (std::vector<std::string>{"B", "SR", "NZ", "I"}));
            break;
        // The JIG vanished, so neither the closing 'O' nor the 'I' may be the last byte.
        case Mark::None:
            EXPECT_NE(wire.back(), 'O');
            EXPECT_NE(wire.back(), 'I');
            break;
    }
    if (c.op == Op::Write) {
        // The chip counts write streams, so exactly one means 'N' 'w' was sent and zero means it
        // never was.
        EXPECT_EQ(r.chip().WriteStreams(), c.more.writeStarted ? 1 : 0);
    }
    // Nothing was started that could still run.
    EXPECT_LE(r.p().jobs.ThreadsStarted(), 1);
}

ZJIG_FAULT_SUITE(NpceFaults, Npce, Cases());

}  // namespace
}  // namespace zjig::test
