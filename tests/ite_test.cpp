// ITE IT8xxx end to end on the simulated JIG: identification, read, erase,
// write and verification, for a generic 128 KiB chip, the 0x8386 with
// 192 KiB and the IT8580, on a motherboard and on the external ITE board.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

#include "chips/ite/ite.h"
#include "chips/ite/protocol.h"
#include "link/protocol.h"
#include "tests/support/case_name.h"
#include "tests/support/ite_helpers.h"
#include "tests/support/script_driver.h"
#include "wiring/pin_map.h"

namespace zjig::test {
namespace {

using ::zjig::test::PrintTo;

using sim::SimIteFault;

// The red text of a write after the FF count (which is red too).
std::string RedAfterCount(IteRig& r) {
    // When the FF count was logged, the red text starts with the count's own line, for example
    // "65536\n ERROR…". The first line is then dropped so that tests see only the write's
    // messages.
    const std::string red = r.s.ui.LogText(colors::Red);
    if (!r.s.ui.Contains("The number of bytes value of FFh -> ")) return red;
    return red.substr(red.find('\n') + 1);
}

// Counts frames equal to f as whole strings, not by prefix.
size_t Count(const std::vector<std::string>& frames, const std::string& f) {
    return static_cast<size_t>(std::count(frames.begin(), frames.end(), f));
}

// The frames of the identification.
const std::vector<std::string> kIdentify = {"TT", "TA 0", "TR", "TA 1", "TR", "TA 2", "TR"};

// Thirteen register/value pairs, each rendered the way IteFrames shows them, in decimal. For
// example {0x27, 0x01} becomes "TA 39" then "TD 1".
std::vector<std::string> ReadSetupFrames() {
    const int steps[13][2] = {{0x27, 0x01}, {0x27, 0x80}, {0x04, 0xFF}, {0x07, 0x7F}, {0x06, 0xFF},
                              {0x05, 0xFE}, {0x08, 0x00}, {0x05, 0xFD}, {0x08, 0x0B}, {0x08, 0x00},
                              {0x08, 0x00}, {0x08, 0x00}, {0x08, 0x00}};
    std::vector<std::string> out;
    for (const auto& s : steps) {
        out.push_back("TA " + std::to_string(s[0]));
        out.push_back("TD " + std::to_string(s[1]));
    }
    return out;
}

// The end is clamped to v.size(), so a slice running past the end comes back shorter. from itself
// must not exceed v.size().
std::vector<std::string> Slice(const std::vector<std::string>& v, size_t from, size_t n) {
    return std::vector<std::string>(v.begin() + static_cast<long>(from),
                                    v.begin() + static_cast<long>(std::min(v.size(), from + n)));
}

// ---- frames, byte for byte ----

TEST(IteProtocol, BatchFramesByteForByte) {
    // Comparing the two read batches shows where the address lands. For 0 the bytes after 0x06 and
    // 0x05 are 0x00 0x00; for 0x1FF they are 0x01 and 0xFF. The second argument follows 0x07.
    EXPECT_EQ(IteReadAddressBatch(0, 0x3F), Bytes({0x54, 0x38, 0x03, 0x0D, 0x07, 0x3F, 0x06, 0x00,
                                                   0x05, 0x00, 0x04, 0x00, 0x09}));
    EXPECT_EQ(IteReadAddressBatch(0x1FF, 0x7F), Bytes({0x54, 0x38, 0x03, 0x0D, 0x07, 0x7F, 0x06,
                                                       0x01, 0x05, 0xFF, 0x04, 0x00, 0x09}));
    EXPECT_EQ(IteWriteAddressBatch(0x1FF00),
              Bytes({0x54, 0x38, 0x01, 0x13, 0x06, 0x01, 0x05, 0x05, 0x04, 0xAA, 0xB0, 0xFF, 0x06,
                     0x01, 0x05, 0xFF, 0x04, 0x00, 0x0A}));
    EXPECT_EQ(IteWriteSetupBatch(),
              Bytes({0x54, 0x38, 0x02, 0x0C, 0x07, 0x3F, 0x06, 0xFF, 0x04, 0xFF, 0x3D, 0x01}));
}

// Each call must reach the driver as one write of 130 (2 + 128), 258 (2 + 256) and 5 bytes. The
// chunk carries only the first 128 bytes of the buffer. The argument 1000 to IteAddressZero does
// not appear in its frame, which ends in three zeros.
TEST(IteProtocol, DataFramesGoOutInOneWrite) {
    ScriptLink s;
    std::vector<size_t> writes;
    s.driver.onWrite = [&](ScriptDriver& d, const std::vector<uint8_t>& f) {
        writes.push_back(f.size());
        // Frames whose second byte is '9' get 0x7F; every other frame gets 'o'.
        d.Queue({f[1] == '9' ? uint8_t{0x7F} : uint8_t{'o'}});
    };
    std::vector<uint8_t> data(256);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i);
    EXPECT_EQ(IteWriteChunk(s.link, data.data(), "chunk"), 'o');
    EXPECT_EQ(IteWriteBlock8580(s.link, data.data(), "block"), 0x7F);
    EXPECT_EQ(IteAddressZero(s.link, 1000), 'o');
    EXPECT_EQ(writes, (std::vector<size_t>{130, 258, 5}));
    std::vector<uint8_t> want = {'T', 'w'};
    want.insert(want.end(), data.begin(), data.begin() + 128);
    want.push_back('T');
    want.push_back('9');
    want.insert(want.end(), data.begin(), data.end());
    for (int b : {int{'T'}, int{'Y'}, 0, 0, 0}) want.push_back(static_cast<uint8_t>(b));
    EXPECT_EQ(s.driver.written, want);
}

// The answer is 256 data bytes plus one status byte, 257 in all. An empty rx afterwards shows the
// read took exactly that many and no more.
TEST(IteProtocol, BlockReadTakesExactly257Bytes) {
    ScriptLink s;
    s.driver.onWrite = [](ScriptDriver& d, const std::vector<uint8_t>&) {
        for (int i = 0; i < 256; ++i) d.rx.push_back(static_cast<uint8_t>(i));
        d.rx.push_back('o');
    };
    EXPECT_EQ(IteReadBlock(s.link, "block"), 'o');
    EXPECT_EQ(s.driver.written, Bytes({'T', 'r'}));
    EXPECT_EQ(s.link.buffer[255], 255);
    EXPECT_TRUE(s.driver.rx.empty());
}

// One byte beyond the 257 expected is treated as a protocol error rather than ignored.
TEST(IteProtocol, ABlockWithAByteTooManyIsAProtocolError) {
    ScriptLink s;
    s.driver.onWrite = [](ScriptDriver& d, const std::vector<uint8_t>&) {
        d.rx.insert(d.rx.end(), 258, 0x00);
    };
    EXPECT_THROW(IteReadBlock(s.link, "block"), JigProtocolError);
}

// A byte already waiting before the request raises the error before anything is written.
TEST(IteProtocol, BytesLeftFromAnEarlierAnswerAreAProtocolError) {
    ScriptLink s;
    s.driver.Queue({'o'});
    EXPECT_THROW(IteReadBlock(s.link, "block"), JigProtocolError);
    EXPECT_TRUE(s.driver.written.empty());
}

// 200 of 257 bytes produce JigNoAnswer rather than a protocol error, and it reports both counts.
// DeviceGone stays false because the device still answered.
TEST(IteProtocol, AShortBlockRunsOutAtTheLimit) {
    ScriptLink s;
    s.driver.onWrite = [](ScriptDriver& d, const std::vector<uint8_t>&) {
        d.rx.insert(d.rx.end(), 200, 0x00);
    };
    try {
        IteReadBlock(s.link, "block");
        ADD_FAILURE() << "no exception";
    } catch (const JigNoAnswer& e) {
        EXPECT_FALSE(e.DeviceGone());
        EXPECT_EQ(e.Received(), 200u);
        EXPECT_EQ(e.Expected(), 257u);
    }
}

// ---- identification ----

struct IdCase {
    const char* name;
    void (*make)(sim::SimIteChip&);
    int line;  // list line: 2 carries "FLASH=192"
    std::string id, rev;
    // Whether the blue 192 KB info line is expected.
    bool info;
    // Expected number of 256-byte blocks read, which sets the file size, the "Tr" count and the
    // gauge maximum.
    int blocks;
};

class IteIdentify : public ::testing::TestWithParam<IdCase> {};

// The generic 8519 reads 512 blocks (128 KiB). The 8386 reads 768 whatever the flag says, but logs
// the info line only with the flag down. An unknown ID with the flag up also reads 768.
TEST_P(IteIdentify, ReadsAsManyBlocksAsTheSizeSays) {
    const IdCase& c = GetParam();
    IteRig r;
    c.make(r.chip());
    r.MotherboardMode(c.line);
    r.Read("chip.bin");
    r.ExpectIdleWindow();
    EXPECT_EQ(r.p().op.outcome, Outcome::Succeeded) << r.s.ui.LogText();

    EXPECT_TRUE(r.s.ui.HasEntry("Received ITE ID  -> ", colors::Blue));
    EXPECT_TRUE(r.s.ui.HasEntry(c.id, colors::Fuchsia));
    EXPECT_TRUE(r.s.ui.HasEntry(" rev -> ", colors::Blue));
    EXPECT_TRUE(r.s.ui.HasEntry(c.rev + "\n", colors::Fuchsia));
    EXPECT_EQ(r.s.ui.HasEntry("INFO. Size embedded FLASH EC 192KB!\n", colors::Blue), c.info);

    const auto file = r.s.dir.Read("chip.bin");
    ASSERT_EQ(file.size(), static_cast<size_t>(c.blocks) * 256);
    const auto flash = r.chip().Flash();
    // Reads wrap at the chip's own size.
    for (size_t i = 0; i < file.size(); i += 4099) EXPECT_EQ(file[i], flash[i % flash.size()]) << i;
    const auto frames = IteFrames(r.Wire());
    EXPECT_EQ(Count(frames, "Tr"), static_cast<size_t>(c.blocks));
    const auto g = r.s.ui.GaugeHistory().back();
    EXPECT_EQ(g.maximum, c.blocks);
    EXPECT_EQ(g.progress, c.blocks);
    EXPECT_EQ(g.color, colors::Lime);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, IteIdentify,
    ::testing::Values(IdCase{"Generic128", [](sim::SimIteChip& c) { c.MakeGeneric(0x8519, 0x01); },
                             1, "8519", "01", false, 512},
                      IdCase{"Id8386FlagDown", [](sim::SimIteChip& c) { c.Make8386(); }, 1, "8386",
                             "02", true, 768},
                      IdCase{"Id8386FlagUp", [](sim::SimIteChip& c) { c.Make8386(); }, 2, "8386",
                             "02", false, 768},
                      IdCase{"OtherIdFlagUp",
                             [](sim::SimIteChip& c) { c.MakeGeneric(0x8226, 0xA0); }, 2, "8226",
                             "A0", false, 768}),
    [](const auto& info) { return std::string(info.param.name); });

// The check's frames are one "B", the identification, then "I".
TEST(Ite, CheckConnectionIdentifiesAndEndsWithI) {
    IteRig r;
    r.MotherboardMode();
    r.Check();
    r.ExpectIdleWindow();
    EXPECT_EQ(r.p().op.outcome, Outcome::Succeeded);
    auto expected = kIdentify;
    expected.insert(expected.begin(), "B");
    expected.push_back("I");
    EXPECT_EQ(IteFrames(r.Wire()), expected);
    EXPECT_TRUE(r.s.ui.HasEntry(" Now, as soon as possible,\n connect the adapter (5 sec)!\n",
                                colors::Red));
    EXPECT_TRUE(r.s.ui.HasEntry("Check connection ...\n", colors::Blue));
    EXPECT_TRUE(r.s.ui.HasEntry("8519", colors::Fuchsia));
}

// With nothing attached, the failure text ends with code (00). The read file is still created, but
// it is empty, and the last frame is "O".
TEST(Ite, ChipThatDoesNotAnswerFailsAtStep00AndLeavesAnEmptyReadFile) {
    IteRig r;
    r.MotherboardMode();
    sim::SimBench nothing = sim::DefaultBench();
    nothing.attached = sim::SimBench::Attached::Nothing;
    sim::SetBench(*r.s.jig, nothing);
    r.Read("chip.bin");
    r.ExpectIdleWindow();
    EXPECT_EQ(r.p().op.outcome, Outcome::Failed);
    EXPECT_EQ(
        r.s.ui.LogText(colors::Red),
        "\n ITE we do not respond!\n Check the connection and settings.\n MB powered? (00)\n\n");
    EXPECT_TRUE(std::filesystem::exists(r.s.dir / "chip.bin"));
    EXPECT_TRUE(r.s.dir.Read("chip.bin").empty());
    const auto frames = IteFrames(r.Wire());
    EXPECT_EQ(frames.back(), "O");
}

// The example list is copied and the mode selected without MotherboardMode. The log is cleared so
// that only this check's frames count: no "TT" is sent and the link stays closed.
TEST(Ite, CheckWithoutSettingsDoesNotIdentify) {
    IteRig r;
    r.CopyExampleList();
    SelectMode(r.p(), "ITE  (IT8XXX)");
    r.s.jig->Serial()->ClearHostWrittenLog();
    r.Check();
    EXPECT_EQ(Count(IteFrames(r.Wire()), "TT"), 0u);
    EXPECT_FALSE(r.p().link.isOpen);
}

// ---- read ----

TEST(Ite, It8580ReadSetsTheAddressBeforeEveryBlock) {
    // The 8580 read sends one address batch per block, 512 in all. The frames begin with the
    // identification, so an "Tr" is never at index 0 and frames[i - 1] exists.
    IteRig r;
    r.chip().Make8580();
    r.MotherboardMode();
    r.Read("chip.bin");
    EXPECT_EQ(r.p().op.outcome, Outcome::Succeeded) << r.s.ui.LogText();
    EXPECT_EQ(r.s.dir.Read("chip.bin"), r.chip().Flash());
    const auto wire = r.Wire();
    const auto frames = IteFrames(wire);
    EXPECT_EQ(Count(frames, "T8 3 13"), 512u);
    // Every 'T' 'r' comes right after its batch.
    for (size_t i = 0; i < frames.size(); ++i)
        if (frames[i] == "Tr") {
            ASSERT_EQ(frames[i - 1], "T8 3 13") << i;
        }
    // The batch of block 0x1FF.
    const auto last = Bytes(
        {0x54, 0x38, 0x03, 0x0D, 0x07, 0x7F, 0x06, 0x01, 0x05, 0xFF, 0x04, 0x00, 0x09, 'T', 'r'});
    EXPECT_NE(std::search(wire.begin(), wire.end(), last.begin(), last.end()), wire.end());
    EXPECT_TRUE(r.s.ui.HasEntry("Init ITE ...            ", colors::Blue));
}

// Slice starts at 1 to skip the frame before the identification. The setup follows the
// identification directly. The blue text is the concatenation of the blue entries.
TEST(Ite, ReadSendsTheReadSetupAfterTheIdentification) {
    IteRig r;
    r.MotherboardMode();
    r.Read("chip.bin");
    const auto frames = IteFrames(r.Wire());
    auto expected = kIdentify;
    const auto setup = ReadSetupFrames();
    expected.insert(expected.end(), setup.begin(), setup.end());
    EXPECT_EQ(Slice(frames, 1, expected.size()), expected);
    EXPECT_EQ(frames.back(), "I");
    EXPECT_EQ(r.s.ui.LogText(colors::Blue),
              "Check connection ...\nReceived ITE ID  ->  rev -> Init ITE ...             "
              "complete.\nReading, please wait ... complete.\n");
}

// ---- the names the jobs show ----

// The job name each log line of an operation was written under (the window
// and the terminal front end show it), each name once as it comes.
struct NamesCase {
    const char* name;
    void (*make)(sim::SimIteChip&);
    // Selects which rig call the test makes; any other letter runs nothing.
    char op;  // 'C' check, 'R' read, 'W' write
    bool backup;
    bool chipAnswers;
    std::vector<std::string> names;
};

// Lets gtest print a case by its name instead of its raw bytes.
void PrintTo(const NamesCase& c, std::ostream* os) { *os << c.name; }

class IteJobNames : public ::testing::TestWithParam<NamesCase> {};

// Each log append records the current job, or "idle" when there is none, and skips repeats of the
// last recorded name. The result is the sequence of jobs in the order they logged.
TEST_P(IteJobNames, FollowTheStepsInOrder) {
    const NamesCase& c = GetParam();
    IteRig r;
    c.make(r.chip());
    r.MotherboardMode();
    if (c.backup) {
        r.p().backup.enabled = true;
        r.p().backup.folder = r.s.dir / "backups";
    }
    if (!c.chipAnswers) {
        sim::SimBench nothing = sim::DefaultBench();
        nothing.attached = sim::SimBench::Attached::Nothing;
        sim::SetBench(*r.s.jig, nothing);
    }
    std::mutex m;
    std::vector<std::string> names;
    r.s.ui.OnAppend([&](const std::string&) {
        const std::string job = r.p().CurrentJob.Get().value_or("idle");
        std::lock_guard lock(m);
        // names is updated under the mutex m, which guards it.
        if (names.empty() || names.back() != job) names.push_back(job);
    });
    // Written for every case but read only by the write cases.
    r.s.dir.Write("img.bin", Pattern(100000, 4));
    if (c.op == 'C') r.Check();
    if (c.op == 'R') r.Read("chip.bin");
    if (c.op == 'W') r.Write("img.bin");
    // Removing the hook before the idle check keeps later log lines from changing names.
    r.s.ui.OnAppend(nullptr);
    r.ExpectIdleWindow();
    EXPECT_EQ(r.p().op.outcome, c.chipAnswers ? Outcome::Succeeded : Outcome::Failed)
        << r.s.ui.LogText();
    EXPECT_EQ(names, c.names);
}

INSTANTIATE_TEST_SUITE_P(
    Operations, IteJobNames,
    ::testing::Values(NamesCase{"Check",
                                [](sim::SimIteChip& c) { c.MakeGeneric(); },
                                'C',
                                false,
                                true,
                                {"idle", "CheckConToITE_only"}},
                      NamesCase{"Read",
                                [](sim::SimIteChip& c) { c.MakeGeneric(); },
                                'R',
                                false,
                                true,
                                {"idle", "CheckConToITE_READ", "ITE_INIT", "ITE_READ"}},
                      NamesCase{"ReadOfASilentChip",
                                [](sim::SimIteChip& c) { c.MakeGeneric(); },
                                'R',
                                false,
                                false,
                                {"idle", "CheckConToITE_READ"}},
                      NamesCase{"Write",
                                [](sim::SimIteChip& c) { c.MakeGeneric(); },
                                'W',
                                false,
                                true,
                                {"idle", "CheckConToITE_WRITE", "ITE_WRITE"}},
                      NamesCase{"WriteIt8580",
                                [](sim::SimIteChip& c) { c.Make8580(); },
                                'W',
                                false,
                                true,
                                {"idle", "CheckConToITE_WRITE", "ITE_WRITE_8580"}},
                      NamesCase{"WriteAfterABackup",
                                [](sim::SimIteChip& c) { c.MakeGeneric(); },
                                'W',
                                true,
                                true,
                                {"idle", "CheckConToITE_WRITE", "idle", "ITE_INIT", "ITE_READ",
                                 "idle", "ITE_WRITE"}},
                      NamesCase{"WriteIt8580AfterABackup",
                                [](sim::SimIteChip& c) { c.Make8580(); },
                                'W',
                                true,
                                true,
                                {"idle", "CheckConToITE_WRITE", "idle", "ITE_INIT", "ITE_READ",
                                 "idle", "ITE_WRITE_8580"}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- write ----

TEST(Ite, WriteOfAHalfFilePadsWithFFAndVerifies) {
    // A 65536-byte file is written as 131072 bytes padded with 0xFF. 10000h is 65536. The FF count
    // is at least the 65536 padding bytes. 1024 "Tw" chunks of 128 bytes cover 131072 bytes, and
    // the verify reads 512 blocks of 256.
    IteRig r;
    r.MotherboardMode();
    const auto data = Pattern(65536, 7);
    r.s.dir.Write("half.bin", data);
    r.Write("half.bin");
    r.ExpectIdleWindow();
    EXPECT_EQ(r.p().op.outcome, Outcome::Succeeded) << r.s.ui.LogText();
    auto expected = data;
    expected.resize(131072, 0xFF);
    EXPECT_EQ(r.chip().Flash(), expected);

    EXPECT_TRUE(r.s.ui.HasEntry("Loaded from file to buffer 10000h bytes.\n", colors::Black));
    EXPECT_TRUE(r.s.ui.HasEntry("The number of bytes value of FFh -> ", colors::Black));
    const size_t ff = static_cast<size_t>(std::count(expected.begin(), expected.end(), 0xFF));
    EXPECT_GE(ff, 65536u);
    EXPECT_TRUE(r.s.ui.HasEntry(std::to_string(ff) + "\n", colors::Red));
    EXPECT_EQ(r.s.ui.LogText(colors::Blue),
              "Check connection ...\nReceived ITE ID  ->  rev -> INIT complete.\nERASE complete.\n"
              "Writing, please wait ... complete.\nVerify ... complete.\nThe data is the same!\n");

    const auto wire = r.Wire();
    const auto frames = IteFrames(wire);
    EXPECT_EQ(Count(frames, "Tw"), 1024u);
    EXPECT_EQ(Count(frames, "TY"), 1u);
    EXPECT_EQ(Count(frames, "Tr"), 512u);
    // The chunk after the file's end carries 0xFF.
    const auto tail = std::vector<uint8_t>(128, 0xFF);
    auto chunk = Bytes({'T', 'w'});
    chunk.insert(chunk.end(), tail.begin(), tail.end());
    EXPECT_NE(std::search(wire.begin(), wire.end(), chunk.begin(), chunk.end()), wire.end());
    // The gauge: red for writing (512 steps of 256 bytes), yellow for verifying.
    bool sawRed = false;
    for (const auto& g : r.s.ui.GaugeHistory())
        if (g.color == colors::Red && g.maximum == 512 && g.progress == 512) sawRed = true;
    EXPECT_TRUE(sawRed);
    // The last gauge state is the verify's, so yellow stays on screen after success.
    EXPECT_EQ(r.s.ui.GaugeHistory().back().color, colors::Yellow);
}

TEST(Ite, Write192KiBToThe8386) {
    IteRig r;
    r.chip().Make8386();
    r.MotherboardMode();
    const auto data = Pattern(196608, 11);
    r.s.dir.Write("full.bin", data);
    r.Write("full.bin");
    EXPECT_EQ(r.p().op.outcome, Outcome::Succeeded) << r.s.ui.LogText();
    EXPECT_EQ(r.chip().Flash(), data);
    // 196608 / 128 gives 1536 chunks.
    EXPECT_EQ(Count(IteFrames(r.Wire()), "Tw"), 1536u);
}

TEST(Ite, MissingEraseIsCaughtByTheVerification) {
    IteRig r;
    r.MotherboardMode();
    sim::SimIteFaults f;
    f.eraseIgnored = true;
    r.chip().SetFaults(f);
    r.s.dir.Write("img.bin", Pattern(131072, 3));
    r.Write("img.bin");
    EXPECT_EQ(r.p().op.outcome, Outcome::Failed);
    // rfind(…, 0) == 0 checks that the red text after the count starts with the error.
    EXPECT_EQ(RedAfterCount(r).rfind(" ERROR.\nADR ", 0), 0u) << r.s.ui.LogText();
}

// The bit stuck at 0x1F00A turns the written 5Ah into 5B. That byte lies in block 0x1F00A / 256 =
// 0x1F0, so blocks 0 to 0x1F0 are read (0x1F1 "Tr" frames). The gauge stops at 0x1F0 and the
// verification ends with "O".
TEST(Ite, DifferenceAt1F00AIsReportedThereAndStopsTheVerification) {
    IteRig r;
    r.MotherboardMode();
    sim::SimIteFaults f;
    f.stuckBitOffset = 0x1F00A;
    r.chip().SetFaults(f);
    auto data = std::vector<uint8_t>(131072, 0x5A);
    r.s.dir.Write("img.bin", data);
    r.Write("img.bin");
    r.ExpectIdleWindow();
    EXPECT_EQ(r.p().op.outcome, Outcome::Failed);
    EXPECT_EQ(RedAfterCount(r), " ERROR.\nADR 1F00Ah source data=5Ah\ndestination=5B\n");
    const auto g = r.s.ui.GaugeHistory().back();
    EXPECT_EQ(g.color, colors::Yellow);
    EXPECT_EQ(g.progress, 0x1F0);
    const auto frames = IteFrames(r.Wire());
    EXPECT_EQ(Count(frames, "Tr"), 0x1F1u);
    EXPECT_EQ(frames.back(), "O");
}

// ---- no silent truncation ----

struct FitCase {
    const char* name;
    void (*make)(sim::SimIteChip&);
    int line;
    size_t fileSize;
    bool dataInTail;
    bool accepted;
    std::string chipBytes;
};

class IteFileFit : public ::testing::TestWithParam<FitCase> {};

// kept is the size the chip accepts. When the tail should be blank, every byte past kept becomes
// 0xFF, and such a file is accepted. A refusal must come before any erase or data frame, leave the
// flash unchanged and end with "O".
TEST_P(IteFileFit, RefusesBeforeErasingWhenTheTailWouldBeLost) {
    const FitCase& c = GetParam();
    IteRig r;
    c.make(r.chip());
    r.MotherboardMode(c.line);
    auto data = Pattern(c.fileSize, 5);
    const size_t kept = c.chipBytes == "131072" ? 131072 : 196608;
    if (!c.dataInTail)
        std::fill(data.begin() + static_cast<long>(std::min(kept, data.size())), data.end(), 0xFF);
    r.s.dir.Write("img.bin", data);
    const auto before = r.chip().Flash();
    r.Write("img.bin");
    r.ExpectIdleWindow();
    if (c.accepted) {
        EXPECT_EQ(r.p().op.outcome, Outcome::Succeeded) << r.s.ui.LogText();
        return;
    }
    EXPECT_EQ(r.p().op.outcome, Outcome::Failed);
    EXPECT_EQ(r.s.ui.LogText(colors::Red),
              "The file is " + std::to_string(c.fileSize) + " bytes; this chip takes " +
                  c.chipBytes +
                  " bytes and the rest of the file is not empty (not FFh). Nothing was erased or "
                  "written.\n");
    EXPECT_EQ(r.chip().Erases(), 0);
    EXPECT_EQ(r.chip().Flash(), before);
    const auto frames = IteFrames(r.Wire());
    EXPECT_EQ(frames.back(), "O");
    EXPECT_EQ(Count(frames, "Tw") + Count(frames, "T9"), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, IteFileFit,
    ::testing::Values(FitCase{"Generic128With192KiBFile",
                              [](sim::SimIteChip& c) { c.MakeGeneric(); }, 1, 196608, true, false,
                              "131072"},
                      FitCase{"Generic128With192KiBFileBlankTail",
                              [](sim::SimIteChip& c) { c.MakeGeneric(); }, 1, 196608, false, true,
                              "131072"},
                      FitCase{"Id8386WithOversizedFile", [](sim::SimIteChip& c) { c.Make8386(); },
                              1, 200000, true, false, "196608"},
                      FitCase{"It8580With192KiBFile", [](sim::SimIteChip& c) { c.Make8580(); }, 1,
                              150000, true, false, "131072"},
                      FitCase{"It8580FlagUpBlankTail", [](sim::SimIteChip& c) { c.Make8580(); }, 2,
                              196608, false, true, "131072"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- IT8580 write ----

// A file no ITE chip takes (empty, or data past the largest ITE image) is
// refused as soon as it is chosen: no timestamp, no line naming it, nothing
// of the identification or the write sent, the failure mark and the link
// closed.
TEST(Ite, AnEmptyOrTooLongFileIsRefusedBeforeTheIdentification) {
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        std::string refusal;
    };
    // A 1 MiB image, blank except for one byte, is still refused because that byte is not 0xFF.
    std::vector<uint8_t> big(1048576, 0xFF);
    big[196608] = 0x00;  // the first byte past the largest ITE image
    const std::vector<Case> cases = {
        {"empty",
         {},
         "The file is 0 bytes (empty); this chip takes 196608 bytes. Nothing was erased or "
         "written.\n"},
        {"1 MiB", big,
         "The file is 1048576 bytes; this chip takes 196608 bytes and the rest of the file is "
         "not empty (not FFh). Nothing was erased or written.\n"},
    };
    // A fresh rig for each case, so the counts and log apply to that file alone.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        IteRig r;
        r.MotherboardMode(1);
        const auto before = r.chip().Flash();
        r.s.dir.Write("img.bin", c.file);
        r.Write("img.bin");
        r.ExpectIdleWindow();
        EXPECT_EQ(r.s.ui.LogText(colors::Red), c.refusal);
        EXPECT_EQ(r.s.ui.LogText().find("Write to ITE file"), std::string::npos);
        EXPECT_EQ(r.p().op.outcome, Outcome::Failed);
        EXPECT_FALSE(r.p().link.isOpen);
        EXPECT_EQ(r.chip().Erases(), 0);
        EXPECT_EQ(r.chip().Flash(), before);
        const auto frames = IteFrames(r.Wire());
        EXPECT_EQ(frames.back(), "O");
        // No "TT" shows that the refusal comes before the identification starts.
        EXPECT_EQ(Count(frames, "TT"), 0u);
    }
}

// 100000 bytes are written as 131072 with 0xFF padding, even with the 192 KiB flag set. There are
// 512 data blocks, each after its own address batch, and one setup. The 1024 read batches and "Tr"
// frames are two passes of 512: the blank check and the verify.
TEST(Ite, It8580WriteErasesChecksWritesAndVerifies) {
    IteRig r;
    r.chip().Make8580();
    r.MotherboardMode(2);  // the 192 KiB flag does not widen the write
    const auto data = Pattern(100000, 9);
    r.s.dir.Write("img.bin", data);
    r.Write("img.bin");
    r.ExpectIdleWindow();
    EXPECT_EQ(r.p().op.outcome, Outcome::Succeeded) << r.s.ui.LogText();
    auto expected = data;
    expected.resize(131072, 0xFF);
    EXPECT_EQ(r.chip().Flash(), expected);
    EXPECT_EQ(r.s.ui.LogText(colors::Blue),
              "Check connection ...\nReceived ITE ID  ->  rev -> Erase 8580 ...          "
              "complete.\nCheck, please wait ... all clear.\nWrite bytes...          complete.\n"
              "Verify, please wait ... complete.\n");
    const auto frames = IteFrames(r.Wire());
    EXPECT_EQ(Count(frames, "T9"), 512u);
    EXPECT_EQ(Count(frames, "T8 1 19"), 512u);
    EXPECT_EQ(Count(frames, "T8 2 12"), 1u);
    EXPECT_EQ(Count(frames, "T8 3 13"), 1024u);
    EXPECT_EQ(Count(frames, "Tr"), 1024u);
    EXPECT_EQ(frames.back(), "I");
}

// With no erase time, the first poll finds the erase done. That gives the identification's three
// "TR" plus one.
TEST(Ite, It8580EraseFinishedAtTheFirstPollGoesOnAfterOnePoll) {
    IteRig r;
    r.chip().Make8580();
    r.chip().SetEraseTime(std::chrono::milliseconds(0));
    r.MotherboardMode();
    r.s.dir.Write("img.bin", Pattern(131072, 1));
    r.Write("img.bin");
    EXPECT_EQ(r.p().op.outcome, Outcome::Succeeded) << r.s.ui.LogText();
    const auto frames = IteFrames(r.Wire());
    // The identification's three 'T' 'R', then one poll.
    EXPECT_EQ(Count(frames, "TR"), 4u);
}

// The erase never ends, so after eleven polls the write fails. The last frame sent is "O".
TEST(Ite, It8580EraseNotFinishedAfterElevenPollsFails) {
    IteRig r;
    r.chip().Make8580();
    r.chip().SetEraseTime(std::chrono::hours(1));  // still busy at every poll
    r.MotherboardMode();
    r.s.dir.Write("img.bin", Pattern(131072, 1));
    r.Write("img.bin");
    r.ExpectIdleWindow();
    EXPECT_EQ(r.p().op.outcome, Outcome::Failed);
    EXPECT_EQ(r.s.ui.LogText(colors::Red), " Error answer! 3Eh\n");
    const auto frames = IteFrames(r.Wire());
    EXPECT_EQ(Count(frames, "TR"), 3u + 11u);
    EXPECT_EQ(frames.back(), "O");
}

// The fifth block's answer 'o' instead of 0x7F is reported at its address, 5 × 256 = 0x500.
TEST(Ite, It8580DataBlockAnsweredOInsteadOf7FNamesTheBlock) {
    IteRig r;
    r.chip().Make8580();
    r.MotherboardMode();
    sim::SimIteFaults f;
    f.writeAt = 5;
    f.writeFault = SimIteFault::Wrong;
    f.wrongAnswer = 'o';
    r.chip().SetFaults(f);
    r.s.dir.Write("img.bin", Pattern(131072, 1));
    r.Write("img.bin");
    r.ExpectIdleWindow();
    EXPECT_EQ(r.p().op.outcome, Outcome::Failed);
    EXPECT_TRUE(r.s.ui.HasEntry("\nADR 0x00500 ", colors::Blue));
    EXPECT_EQ(r.s.ui.LogText(colors::Red), "Error Write_Bytes!\n");
}

// ---- external board ----

TEST(Ite, ExternalBoardReadAndWriteSwitchTheSupplyAroundTheJob) {
    // FoldIteSupply shows the supply frames as "ON" and "OFF". The supply goes on before the
    // identification and off just before "I", for both jobs. The log is cleared between the jobs
    // so that the write's frames are checked alone.
    IteRig r;
    r.ExternalMode();
    r.Read("chip.bin");
    EXPECT_EQ(r.p().op.outcome, Outcome::Succeeded) << r.s.ui.LogText();
    EXPECT_EQ(r.s.dir.Read("chip.bin"), r.chip().Flash());
    auto frames = FoldIteSupply(IteFrames(r.Wire()));
    EXPECT_EQ(frames[1], "ON");
    EXPECT_EQ(frames[2], "TT");
    EXPECT_EQ(Slice(frames, frames.size() - 2, 2), (std::vector<std::string>{"OFF", "I"}));
    EXPECT_FALSE(sim::IteFirmwareState(*r.s.jig).supplyOn);

    r.s.jig->Serial()->ClearHostWrittenLog();
    const auto data = Pattern(131072, 21);
    r.s.dir.Write("img.bin", data);
    r.Write("img.bin");
    r.ExpectIdleWindow();
    EXPECT_EQ(r.p().op.outcome, Outcome::Succeeded) << r.s.ui.LogText();
    EXPECT_EQ(r.chip().Flash(), data);
    frames = FoldIteSupply(IteFrames(r.Wire()));
    EXPECT_EQ(frames[1], "ON");
    EXPECT_EQ(Slice(frames, frames.size() - 2, 2), (std::vector<std::string>{"OFF", "I"}));
}

// A wrong answer to the identification's register frame fails with code (02). The supply is
// switched off before the final "O" and ends off.
TEST(Ite, ExternalBoardFailureSwitchesTheSupplyOffBeforeTheMark) {
    IteRig r;
    r.ExternalMode();
    sim::SimIteFaults f;
    f.frameAt = 3;  // 'T' 'A' 0x01
    f.frameFault = SimIteFault::Wrong;
    r.chip().SetFaults(f);
    r.Check();
    r.ExpectIdleWindow();
    EXPECT_EQ(r.p().op.outcome, Outcome::Failed);
    EXPECT_EQ(r.s.ui.LogText(colors::Red), std::string(kIteNotRespond) + "(02)\n\n");
    const auto frames = FoldIteSupply(IteFrames(r.Wire()));
    EXPECT_EQ(Slice(frames, frames.size() - 2, 2), (std::vector<std::string>{"OFF", "O"}));
    EXPECT_FALSE(sim::IteFirmwareState(*r.s.jig).supplyOn);
}

// A wrong answer to chunk 100 stops the write after 101 chunks (0 to 100). Exactly one "O" is
// sent, and it is the last frame.
TEST(Ite, ChunkFailureSendsOBeforeItsMessageAndRecordsAFailure) {
    IteRig r;
    r.MotherboardMode();
    sim::SimIteFaults f;
    f.writeAt = 100;
    f.writeFault = SimIteFault::Wrong;
    r.chip().SetFaults(f);
    r.s.dir.Write("img.bin", Pattern(131072, 1));
    r.Write("img.bin");
    r.ExpectIdleWindow();
    EXPECT_EQ(r.p().op.outcome, Outcome::Failed);
    EXPECT_EQ(RedAfterCount(r), "\nError writing to flash or lost contact with ITE\n");
    const auto frames = IteFrames(r.Wire());
    EXPECT_EQ(Count(frames, "Tw"), 101u);
    EXPECT_EQ(frames.back(), "O");
    EXPECT_EQ(Count(frames, "O"), 1u);
}

}  // namespace
}  // namespace zjig::test

namespace zjig::test {
namespace {

// The simulated chip answers from its own model: frames out of order or of
// the other chip kind are refused, erases need their commands, programming
// only clears bits.
TEST(SimIte, GenericChipAnswersFromItsModel) {
    // The link is opened directly, without a job. After identification every data frame is refused
    // until its setup has been sent. The fast read takes its address from the three bytes after
    // 0x0B (0, 1, 0), so the block equals flash 0x100 to 0x1FF. Writing 0xFF without an erase
    // leaves the first 128 bytes as they were.
    IteRig r;
    r.MotherboardMode();
    ASSERT_TRUE(OpenJigLink(r.p(), false));
    JigLink& l = r.p().link;
    const auto flash = r.chip().Flash();
    std::vector<uint8_t> zeros(256, 0x00), ones(256, 0xFF);

    EXPECT_EQ(TCommand(l, 1), 'o');
    EXPECT_EQ(IteReadBlock(l, "block"), 'e');  // no read setup yet
    EXPECT_EQ(SendIteFrame(l, IteReadAddressBatch(0, 0x7F), "batch"), 'e');
    EXPECT_EQ(IteWriteBlock8580(l, zeros.data(), "block"), 'e');
    EXPECT_EQ(IteWriteChunk(l, zeros.data(), "chunk"), 'e');  // no write address yet

    // A chip erase without a write enable erases nothing.
    for (auto [reg, v] : std::vector<std::pair<int, int>>{{5, 0xFD}, {8, 0x60}, {5, 0xFE}})
        EXPECT_TRUE(TWriteReg(l, static_cast<uint8_t>(reg), static_cast<uint8_t>(v)));
    EXPECT_EQ(r.chip().Erases(), 0);

    // Fast read from 0x000100.
    for (auto [reg, v] :
         std::vector<std::pair<int, int>>{{5, 0xFD}, {8, 0x0B}, {8, 0}, {8, 1}, {8, 0}, {8, 0}})
        EXPECT_TRUE(TWriteReg(l, static_cast<uint8_t>(reg), static_cast<uint8_t>(v)));
    EXPECT_EQ(IteReadBlock(l, "block"), 'o');
    EXPECT_TRUE(std::equal(flash.begin() + 0x100, flash.begin() + 0x200, l.buffer.begin()));

    // Programming without an erase keeps the zeros it finds.
    EXPECT_EQ(IteAddressZero(l, 1000), 'o');
    EXPECT_EQ(IteWriteChunk(l, ones.data(), "chunk"), 'o');
    EXPECT_TRUE(std::equal(flash.begin(), flash.begin() + 128, r.chip().Flash().begin()));
    CloseJigLink(r.p());
}

// Each frame sent before its batch or setup is refused. A batch whose last byte is changed from
// 0x09 to 0x0A is refused. So is one with byte 3 lowered from 0x0D to 12 and its last byte
// dropped.
TEST(SimIte, It8580RefusesOutOfOrderFrames) {
    IteRig r;
    r.chip().Make8580();
    r.MotherboardMode();
    ASSERT_TRUE(OpenJigLink(r.p(), false));
    JigLink& l = r.p().link;
    std::vector<uint8_t> zeros(256, 0x00);

    EXPECT_EQ(TCommand(l, 1), 'o');
    EXPECT_EQ(IteReadBlock(l, "block"), 'e');  // no address batch yet
    EXPECT_EQ(IteWriteChunk(l, zeros.data(), "chunk"), 'e');
    EXPECT_EQ(IteAddressZero(l, 1000), 'e');
    auto badTail = IteReadAddressBatch(0, 0x7F);
    badTail.back() = 0x0A;
    EXPECT_EQ(SendIteFrame(l, badTail, "batch"), 'e');
    auto badLength = IteReadAddressBatch(0, 0x7F);
    badLength[3] = 12;
    badLength.pop_back();
    EXPECT_EQ(SendIteFrame(l, badLength, "batch"), 'e');
    // A write address before the write setup.
    EXPECT_EQ(SendIteFrame(l, IteWriteAddressBatch(0), "batch"), 'e');
    // No erase was asked for: register 4 reads what was written to it.
    EXPECT_TRUE(TWriteReg(l, 0x04, 0x12));
    // With no erase asked for, register 4 returns the 0x12 written to it.
    EXPECT_EQ(TCommand(l, 4), 0x12);
    EXPECT_EQ(r.chip().Erases(), 0);
    // A data block before its address batch.
    EXPECT_EQ(IteWriteBlock8580(l, zeros.data(), "block"), 'e');
    CloseJigLink(r.p());
}

}  // namespace
}  // namespace zjig::test
