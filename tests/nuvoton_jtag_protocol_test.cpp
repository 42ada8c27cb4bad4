// Nuvoton JTAG frames byte for byte against a scripted driver, the batch
// layouts and check values, and the checking of the preparation script.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chips/nuvoton_jtag/protocol.h"
#include "tests/support/case_name.h"
#include "tests/support/script_driver.h"

namespace zjig::test {
namespace {

using ::zjig::test::PrintTo;

// Builds an open link whose driver is the scripted one: queued answers come back one per command
// in order, and every byte sent collects in driver.written. The link holds raw pointers to this
// object's own driver and limits, so a copied Wire would still point at the original's members.
struct Wire {
    ScriptDriver driver;
    WaitLimits limits;
    JigLink link;
    Wire() {
        limits.idleMs = 50;
        link.driver = &driver;
        link.limits = &limits;
        link.handle = 1;
        link.isOpen = true;
    }
};

// Each int is narrowed to a byte as it is copied, so the tests can mix characters and hex values
// in one list.
std::vector<uint8_t> B(std::initializer_list<int> v) { return {v.begin(), v.end()}; }

TEST(NuvJtagFrames, IdentificationSequenceAndItsText) {
    Wire w;
    // There is one answer per command: 'A' for "J" "X", 'A' for "J" "1", and four bytes for the
    // 32-bit shift.
    w.driver.answers = {{'A'}, {'A'}, {0x1F, 0x20, 0xE2, 0x0F}};
    const auto id = NuvReadJtagId(w.link);
    EXPECT_EQ(w.driver.written, B({'J', 'X', 'J', '1', 'J', 'D', 0xFF, 0xFF, 0xFF, 0xFF}));
    // The four answer bytes arrive least significant first, so 1F 20 E2 0F reads as 0x0FE2201F.
    EXPECT_EQ(NuvIdText(id), "0FE2201F");
    EXPECT_EQ(NuvIdValue(id), kNuvJtagId);
}

TEST(NuvJtagFrames, ShortThirtyTwoBitAnswerIsAFailedWaitNotAStaleValue) {
    Wire w;
    // The buffer is filled in advance, so a read that silently reused old bytes would return a
    // value here instead of throwing.
    w.link.buffer.fill(0x11);  // what an earlier answer left
    w.driver.answers = {{0x1F, 0x20, 0xE2}};
    EXPECT_THROW(NuvShift32(w.link, 0xFFFFFFFF), JigNoAnswer);
}

TEST(NuvJtagFrames, ThirtyTwoBitShiftSendsLeastSignificantFirstAndReturnsTheAnswer) {
    Wire w;
    w.driver.answers = {{0x78, 0x56, 0x34, 0x12}};
    // 0xA1B2C3D4 goes out as D4 C3 B2 A1 after 'J' 'D', and the answer 78 56 34 12 is assembled
    // back into 0x12345678.
    EXPECT_EQ(NuvShift32(w.link, 0xA1B2C3D4), 0x12345678u);
    EXPECT_EQ(w.driver.written, B({'J', 'D', 0xD4, 0xC3, 0xB2, 0xA1}));
}

TEST(NuvJtagFrames, DrPairAloneIsTwoAcknowledgedShifts) {
    Wire w;
    w.driver.answers = {{0x00}, {1, 2, 3, 4}};
    // The selector goes out as one byte after 'J' 'd' and its one-byte answer is consumed. The
    // value goes out as four bytes after 'J' 'D', and that shift's answer 01 02 03 04 becomes the
    // result 0x04030201.
    EXPECT_EQ(SendDrPair(w.link, {12, 1}), 0x04030201u);
    EXPECT_EQ(w.driver.written, B({'J', 'd', 12, 'J', 'D', 1, 0, 0, 0}));
}

TEST(NuvJtagFrames, BatchHeaderLengthAndEntries) {
    const auto f = BuildJtagBatch(0xFE, {{11, 0xFF0016}, {13, 6}});
    // The frame is 'J' 'W', then a two-byte length (low byte first), then the batch kind, then
    // five bytes per pair: the selector, then the value least significant first. Here that is 5 +
    // 2×5 = 15, and the length counts the whole frame, 'J' 'W' included.
    EXPECT_EQ(f, B({'J', 'W', 15, 0, 0xFE, 11, 0x16, 0x00, 0xFF, 0x00, 13, 6, 0, 0, 0}));
}

TEST(NuvJtagFrames, BatchSizesOfEraseSetUpDataAndCommit) {
    const std::vector<uint8_t> block(256, 0xFF);
    // Every size is 5 + 5 × pairs: 125 for the 24 erase pairs listed below, 40 for the 7 set-up
    // pairs, 335 for 66 data pairs and 35 for 6 commit pairs.
    EXPECT_EQ(BuildJtagBatch(kBatchErase, EraseBatchEntries(0)).size(), 125u);
    EXPECT_EQ(BuildJtagBatch(kBatchData, SetupBatchEntries()).size(), 40u);
    EXPECT_EQ(BuildJtagBatch(kBatchData, DataBatchEntries(0, block.data())).size(), 335u);
    EXPECT_EQ(BuildJtagBatch(kBatchCommit, CommitBatchEntries(0, 0xB4)).size(), 35u);
    const auto data = BuildJtagBatch(kBatchData, DataBatchEntries(0, block.data()));
    // Read low byte first, bytes 2 and 3 give the full frame length of 335, not the length of the
    // entries alone.
    EXPECT_EQ(data[2] | (data[3] << 8), 335);
}

TEST(NuvJtagFrames, EraseBlockSeventeenAddressesSector0x11000) {
    // The sector of block 17 is 17 × 0x1000 = 0x11000. Its address appears as 0 at position 13, as
    // 0x11000 >> 8 = 272 at position 16 and as 0x11000 >> 16 = 1 at position 19.
    const DrPairs e = EraseBatchEntries(17);
    const DrPairs expected = {{11, 0xFF0016}, {13, 6}, {9, 3},  {11, 0xFF001E}, {13, 0xA0}, {9, 3},
                              {11, 0xFF001E}, {9, 1},  {12, 1}, {11, 0xFF0016}, {13, 0x20}, {9, 3},
                              {11, 0xFF0017}, {13, 0}, {9, 3},  {11, 0xFF0018}, {13, 272},  {9, 3},
                              {11, 0xFF0019}, {13, 1}, {9, 3},  {11, 0xFF001E}, {13, 0xA8}, {9, 3}};
    EXPECT_EQ(e, expected);
    // Block 31 is at 0x1F000, and 0x1F000 >> 8 = 496.
    EXPECT_EQ(EraseBatchEntries(31)[16], (DrPair{13, 496}));
    // Block 15 is at 0xF000, which is below 0x10000, so its top address word is 0, where block 17
    // has 1.
    EXPECT_EQ(EraseBatchEntries(15)[19], (DrPair{13, 0}));
}

TEST(NuvJtagFrames, StatusPollAndSetUpSequences) {
    const DrPairs poll = {{11, 0xFF0016}, {13, 5}, {9, 3},  {11, 0xFF001E}, {13, 0x81}, {9, 3},
                          {11, 0xFF001E}, {9, 1},  {12, 1}, {11, 0xFF001A}, {9, 1},     {12, 1}};
    // The poll and set-up lists take no block number, so they are compared whole, pair for pair.
    EXPECT_EQ(StatusPollPairs(), poll);
    const DrPairs setup = {{11, 0x107F0}, {13, 0x10400}, {9, 3},   {1, 0x400},
                           {0, 0x400},    {2, 0x400},    {3, 0x10}};
    EXPECT_EQ(SetupBatchEntries(), setup);
}

TEST(NuvJtagFrames, Crc8MaximCheckValues) {
    const std::string nine = "123456789";
    // 0xA1 is the standard check value of CRC-8/MAXIM over "123456789".
    EXPECT_EQ(Crc8Maxim(reinterpret_cast<const uint8_t*>(nine.data()), 9), 0xA1);
    std::vector<uint8_t> ff(256, 0xFF), zero(256, 0), ramp(256);
    for (int i = 0; i < 256; ++i) ramp[i] = static_cast<uint8_t>(i);
    EXPECT_EQ(Crc8Maxim(ff.data(), 256), 0xB4);
    // The CRC starts from zero and zero bytes never change it, so a block of zeros gives 0.
    EXPECT_EQ(Crc8Maxim(zero.data(), 256), 0x00);
    EXPECT_EQ(Crc8Maxim(ramp.data(), 256), 0x18);
    // The CRC travels in the fourth commit pair, OR-ed with 0x10000: 0xB4 becomes 0x100B4.
    EXPECT_EQ(CommitBatchEntries(0, Crc8Maxim(ff.data(), 256))[3], (DrPair{13, 0x100B4}));
    EXPECT_EQ(CommitBatchEntries(0, Crc8Maxim(ramp.data(), 256))[3], (DrPair{13, 0x10018}));
}

// Holds the expected values for one block: the RAM buffer address, BufferSelectWord, and the last
// two commit values.
struct BufferCase {
    int block;
    uint32_t ram, select;
    uint32_t lowWord, highWord;
};

TEST(NuvJtagFrames, RamBuffersAlternateAndCommitCarriesTheBlockNumber) {
    // Even blocks use RAM 0x10800 with select word 0, and odd blocks use 0x10900 with 0x1000000.
    // In these cases lowWord is (block & 0xFF) << 24 | 0xFF and highWord is the select word |
    // block >> 8, so 511 = 0x1FF gives 0xFF0000FF and 0x1000001.
    for (const BufferCase& c : {BufferCase{0, 0x10800, 0, 0xFF, 0},
                                BufferCase{1, 0x10900, 0x1000000, 0x010000FF, 0x1000000},
                                BufferCase{256, 0x10800, 0, 0xFF, 1},
                                BufferCase{511, 0x10900, 0x1000000, 0xFF0000FF, 0x1000001}}) {
        SCOPED_TRACE(c.block);
        std::vector<uint8_t> bytes(256);
        for (int i = 0; i < 256; ++i) bytes[i] = static_cast<uint8_t>(i);
        const DrPairs d = DataBatchEntries(c.block, bytes.data());
        // The 66 pairs are the address, the first data word, a {9, 0x7EB} pair, and then the other
        // 63 words. 64 words × 4 bytes covers the 256-byte block.
        ASSERT_EQ(d.size(), 66u);
        EXPECT_EQ(d[0], (DrPair{11, c.ram}));
        // The bytes 00 01 02 03 are packed least significant first, as with every 32-bit value on
        // the wire.
        EXPECT_EQ(d[1], (DrPair{13, 0x03020100}));
        EXPECT_EQ(d[2], (DrPair{9, 0x7EB}));
        EXPECT_EQ(d[65], (DrPair{13, 0xFFFEFDFC}));
        // 0x18 is the CRC of this 0–255 ramp, as shown by the CRC test above.
        const DrPairs commit = CommitBatchEntries(c.block, 0x18);
        const DrPairs expected = {{11, 0x107F0}, {13, 0x10077},   {9, 0x6B},
                                  {13, 0x10018}, {13, c.lowWord}, {13, c.highWord}};
        EXPECT_EQ(commit, expected);
        EXPECT_EQ(BufferSelectWord(c.block), c.select);
    }
}

TEST(NuvJtagFrames, ReadBlockTakesExactly256Bytes) {
    Wire w;
    w.driver.answers = {std::vector<uint8_t>(256, 0x5A)};
    // A block is asked for with 'J' 'R' and answered with 256 bytes and no acknowledge byte.
    NuvReadBlock(w.link);
    EXPECT_EQ(w.driver.written, B({'J', 'R'}));
    EXPECT_EQ(w.link.buffer[255], 0x5A);

    Wire extra;
    extra.driver.answers = {std::vector<uint8_t>(257, 0x5A)};
    // One byte beyond 256 is a protocol fault of its own, distinct from a missing answer.
    EXPECT_THROW(NuvReadBlock(extra.link), JigBlockOverrun);

    Wire shortBlock;
    shortBlock.driver.answers = {std::vector<uint8_t>(200, 0x5A)};
    EXPECT_THROW(NuvReadBlock(shortBlock.link), JigNoAnswer);

    // A block queued before 'J' 'R' went out is not its answer.
    Wire early;
    // rx holds bytes already waiting before anything is written, unlike answers, which follow a
    // command.
    early.driver.rx.assign(256, 0x5A);
    EXPECT_THROW(NuvReadBlock(early.link), JigStrayBytes);
}

TEST(NuvJtagFrames, CombinedFrameIsEightBytesAndOneAnswer) {
    Wire w;
    w.driver.answers = {{'T'}};
    // The frame carries the trailing byte (0x05) before the selector (0x80), then the value least
    // significant first, and waits for the single 'T' answer.
    SendScriptFrame(w.link, {ScriptFrame::Combined, 0x05, 0x80, 0x12345678});
    EXPECT_EQ(w.driver.written, B({'J', 'T', 0x05, 0x80, 0x78, 0x56, 0x34, 0x12}));
}

// ---- the preparation script ----

ParsedScript Parse(const std::string& text) {
    // The parser takes raw bytes and a length, so the string's contents are passed as-is, line
    // ends included.
    return ParseNuvScript(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

using F = ScriptFrame;

// Describes one script line and the frames it must produce; an empty frame list means the line
// sends nothing.
struct LineCase {
    const char* name;
    std::string line;  // with its line end
    std::vector<ScriptFrame> frames;
};

class NuvScriptLines : public ::testing::TestWithParam<LineCase> {};

TEST_P(NuvScriptLines, SendsTheFramesOfTheFormat) {
    // Every case is a single line ending in CR LF, so exactly one parsed line is expected.
    const auto parsed = Parse(GetParam().line);
    ASSERT_FALSE(parsed.error) << parsed.error->reason;
    ASSERT_EQ(parsed.lines.size(), 1u);
    EXPECT_EQ(parsed.lines[0].frames, GetParam().frames);
}

// Columns count from 0. The hex selector of a "d" line sits at columns 2–3 and its value at 7–14.
// It becomes a combined frame only when column 15 is a space followed by a hex byte, which is sent
// first. A 15-byte line, any other character at column 15, or non-hex after the space gives two
// frames, and a 7-byte line gives the selector alone. Lines starting with ';', empty lines and
// lines starting with an upper-case 'I' send nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, NuvScriptLines,
    ::testing::Values(
        LineCase{"IrShift", "i 0A\r\n", {{F::IrShift, 0x0A}}},
        LineCase{"Dr32", "D 12345678\r\n", {{F::DrShift32, 0, 0, 0x12345678}}},
        LineCase{"ShortD", "d 1A\r\n", {{F::DrShift8, 0x1A}}},
        LineCase{"Combined", "d 80   12345678 05\r\n", {{F::Combined, 0x05, 0x80, 0x12345678}}},
        LineCase{"Length15IsAPair",
                 "d 80   12345678\r\n",
                 {{F::DrShift8, 0x80}, {F::DrShift32, 0, 0, 0x12345678}}},
        LineCase{"Length7IsTheSelectorOnly", "d 0B   \r\n", {{F::DrShift8, 0x0B}}},
        LineCase{"NoSpaceAtColumn15IsAPair",
                 "d 80   12345678x05\r\n",
                 {{F::DrShift8, 0x80}, {F::DrShift32, 0, 0, 0x12345678}}},
        LineCase{"NonHexAfterTheSpaceIsAPair",
                 "d 80   12345678 set\r\n",
                 {{F::DrShift8, 0x80}, {F::DrShift32, 0, 0, 0x12345678}}},
        LineCase{
            "LowerCaseDigits", "d 0b   a05f0003 0c\r\n", {{F::Combined, 0x0C, 0x0B, 0xA05F0003}}},
        LineCase{"CommentIsSkipped", "; d 0B 12345678\r\n", {}},
        LineCase{"EmptyLineIsSkipped", "\r\n", {}}, LineCase{"UpperIIsSkipped", "I 0A\r\n", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NuvScript, LinesAreCountedByLineFeedsAndTheTailIsNotRun) {
    // The trailing "D 00000001" has no line feed, so it is not counted as a line and is never run.
    const auto parsed = Parse("i 0A\r\n; note\r\nd 1A\r\nD 00000001");
    ASSERT_FALSE(parsed.error);
    ASSERT_EQ(parsed.lines.size(), 3u);
    EXPECT_EQ(parsed.lines[1].frames.size(), 0u);
    // Line numbers start at 1 and include comment lines.
    EXPECT_EQ(parsed.lines[2].number, 3);
}

// A line of 0 means the refusal is about the whole script, not one line.
struct RefusalCase {
    const char* name;
    std::string script;
    int line;
    std::string reasonHas;
};

class NuvScriptRefusals : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(NuvScriptRefusals, NamesTheLineAndTheReason) {
    const auto& c = GetParam();
    const auto parsed = Parse(c.script);
    ASSERT_TRUE(parsed.error);
    EXPECT_EQ(parsed.error->line, c.line);
    EXPECT_NE(parsed.error->reason.find(c.reasonHas), std::string::npos) << parsed.error->reason;
}

// The line limit counts CR LF: "; " plus 125 'x' plus CR LF is 129 bytes. Column messages count
// from 0 and give the column of the line end when a read runs past it. Refusals name the line by
// its 1-based number.
INSTANTIATE_TEST_SUITE_P(
    Cases, NuvScriptRefusals,
    ::testing::Values(RefusalCase{"LongerThanTheLineBuffer",
                                  "i 0A\r\n; " + std::string(125, 'x') + "\r\n", 2,
                                  "129 bytes long, more than the 128-byte line buffer"},
                      RefusalCase{"NoCarriageReturn", "i 0A\r\ni 0B\n", 2, "no carriage return"},
                      RefusalCase{"ShortDLineReadsBeyondItsEnd", "d 80   12345678\r\nd 81   12\r\n",
                                  2, "column 9 is read but the line ends at column 9"},
                      RefusalCase{"ShortILine", "i 0\r\n", 1, "column 3 is read but the line ends"},
                      RefusalCase{"ShortDr32Line", "D 1234\r\n", 1, "column 6 is read"},
                      RefusalCase{"NotAHexDigit", "i 0A\r\nD 1234G678\r\n", 2,
                                  "column 6: 'G' is not a hexadecimal digit"},
                      RefusalCase{"SpaceWhereADigitIsRead", "d 1 \r\n", 1, "column 3: ' ' is not"},
                      RefusalCase{"TooLongScript", std::string(131073, '\n'), 0,
                                  "131073 bytes long, more than 131072"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NuvScript, ExactlyTheLimitsAreAccepted) {
    // A line of exactly 128 bytes, CR LF included, and a script of 131072 bytes.
    const std::string line = "; " + std::string(124, 'x') + "\r\n";
    ASSERT_EQ(line.size(), 128u);
    EXPECT_FALSE(Parse(line).error);
    std::string big;
    while (big.size() + 128 <= 131072) big += line;
    big += std::string(131072 - big.size(), 'x');
    ASSERT_EQ(big.size(), 131072u);
    EXPECT_FALSE(Parse(big).error);
}

}  // namespace
}  // namespace zjig::test
