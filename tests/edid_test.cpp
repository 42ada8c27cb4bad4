// The EDID EEPROM family: dump lines, the base-block summary, READ and WRITE
// from the main window on the simulated panel, chunked and oversized answers
// on a scripted driver (a JIG that stops answering: edid_faults_test.cpp).
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <mutex>

#include "app/fingerprint.h"
#include "app/main_form.h"
#include "app/program.h"
#include "compose/subsystems.h"
#include "chips/edid/edid.h"
#include "sim/bench.h"
#include "sim/edid/sim_edid.h"
#include "tests/support/fixture.h"
#include "tests/support/script_driver.h"

namespace zjig::test {
namespace {

using sim::SimEdidPanel;
using Line = std::pair<std::string, std::string>;  // text, colour name

// Turns the recorded log entries, from index "from" on, into text and colour-name pairs, so whole
// logs compare in one EXPECT_EQ. A "from" of 1 skips the timestamp entry.
std::vector<Line> Lines(const RecordingUi& ui, size_t from = 0) {
    std::vector<Line> out;
    auto entries = ui.Entries();
    for (size_t i = from; i < entries.size(); ++i)
        out.emplace_back(entries[i].text, ColorName(entries[i].color));
    return out;
}

// Builds the 16 green lines a 256-byte dump is expected to log, one per 16 bytes. bytes must hold
// at least 256 bytes.
std::vector<Line> DumpLines(const std::vector<uint8_t>& bytes) {
    std::vector<Line> out;
    for (size_t i = 0; i < 256; i += 16) out.emplace_back(EdidDumpLine(bytes.data() + i), "green");
    return out;
}

std::vector<Line> Concat(std::initializer_list<std::vector<Line>> parts) {
    std::vector<Line> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Formats one byte as "0x" and two upper-case hex digits, for example 10 gives "0x0A". This is the
// form the checksum detail of the summary uses.
std::string Hex(uint8_t b) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "0x%02X", b);
    return buf;
}

// ---- base blocks composed from the E-EDID layout, byte by byte ----

// 18-byte display descriptor with a text: tag, 13 text bytes, a line feed
// after a shorter text and spaces after that.
std::vector<uint8_t> TextDescriptor(uint8_t tag, const std::string& text) {
    // Three zero bytes, the tag and one zero make the 5-byte head, and the text follows. For
    // example, "AUO" gives 8 bytes, the LF makes 9, and nine spaces fill it to 18. A 13-character
    // text reaches 18 with no LF.
    std::vector<uint8_t> d = {0x00, 0x00, 0x00, tag, 0x00};
    for (char c : text) d.push_back(static_cast<uint8_t>(c));
    if (d.size() < 18) d.push_back(0x0A);
    while (d.size() < 18) d.push_back(0x20);
    return d;
}

// Joins the parts of a base block (127 bytes) and appends the checksum.
std::vector<uint8_t> Block(std::initializer_list<std::vector<uint8_t>> parts) {
    // Sums the 127 bytes and appends the byte that makes all 128 sum to 0 mod 256. For example, a
    // sum of 300 gives 300 % 256 = 44 and a checksum of 256 - 44 = 212. The outer % 256 turns a
    // sum already divisible by 256 into 0 rather than 256.
    std::vector<uint8_t> b;
    for (const auto& p : parts) b.insert(b.end(), p.begin(), p.end());
    // EXPECT rather than ASSERT, since the function returns a value. The resize keeps a wrongly
    // sized block at 127 bytes, so the checksum still lands at byte 127.
    EXPECT_EQ(b.size(), 127u) << "a base block is 127 bytes before its checksum";
    b.resize(127);
    unsigned sum = 0;
    for (uint8_t x : b) sum += x;
    b.push_back(static_cast<uint8_t>((256 - sum % 256) % 256));
    return b;
}

const std::vector<uint8_t> kHeader = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
const std::vector<uint8_t> kChroma = {0xEE, 0x91, 0xA3, 0x54, 0x4C, 0x99, 0x26, 0x0F, 0x50, 0x54};
// Sixteen 0x01 bytes mark all eight standard timing slots as unused.
const std::vector<uint8_t> kNoStandardTimings(16, 0x01);
// 1920x1080 at 60 Hz, 148.5 MHz (CEA-861 timing), 527 x 296 mm.
const std::vector<uint8_t> kDtd1080p = {0x02, 0x3A, 0x80, 0x18, 0x71, 0x38, 0x2D, 0x40, 0x58,
                                        0x2C, 0x45, 0x00, 0x0F, 0x28, 0x21, 0x00, 0x00, 0x1E};
// 1366x768, 76.0 MHz, 344 x 194 mm.
const std::vector<uint8_t> kDtd768 = {0xB0, 0x1D, 0x56, 0xE2, 0x50, 0x00, 0x1C, 0x30, 0x30,
                                      0x20, 0x36, 0x00, 0x58, 0xC2, 0x10, 0x00, 0x00, 0x18};
// Range limits 56-76 Hz, 30-83 kHz, 170 MHz.
const std::vector<uint8_t> kRangeLimits = {0x00, 0x00, 0x00, 0xFD, 0x00, 0x38, 0x4C, 0x1E, 0x53,
                                           0x11, 0x00, 0x0A, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20};
// A display descriptor with tag 0x10 and an all-zero payload, which fills descriptor slots that
// carry nothing.
const std::vector<uint8_t> kDummy = {0x00, 0x00, 0x00, 0x10, 0x00, 0, 0, 0, 0,
                                     0,    0,    0,    0,    0,    0, 0, 0, 0};

// A 24" desktop monitor, EDID 1.3, one extension block.
std::vector<uint8_t> DellMonitor() {
    // The manufacturer bytes pack three 5-bit letters: 0x10AC splits into 4, 5 and 12, which give
    // D, E and L. The serial is little-endian: 4C 34 50 30 reads as 0x3050344C = 810562636. The
    // year byte 0x19 gives 1990 + 25 = 2015. The last byte declares one extension block.
    return Block({kHeader,
                  {0x10, 0xAC},              // "DEL"
                  {0xA4, 0xA0},              // product 0xA0A4
                  {0x4C, 0x34, 0x50, 0x30},  // serial 0x3050344C
                  {0x14, 0x19},              // week 20 of 2015
                  {0x01, 0x03},              // EDID 1.3
                  {0x80, 0x35, 0x1E, 0x78, 0xEA},
                  kChroma,
                  {0xA5, 0x4B, 0x00},
                  {0x71, 0x4F, 0x81, 0x80, 0xA9, 0xC0, 0xD1, 0xC0, 0x01, 0x01, 0x01, 0x01, 0x01,
                   0x01, 0x01, 0x01},
                  kDtd1080p,
                  TextDescriptor(0xFF, "VJ1T45AL4P0L"),
                  TextDescriptor(0xFC, "DELL U2414H"),
                  kRangeLimits,
                  {0x01}});
}

// A 22" monitor, EDID 1.3, name in the last descriptor.
std::vector<uint8_t> SamsungMonitor() {
    // 0x4C2D splits into 19, 1 and 13, which give S, A and M. The range limits come before the
    // serial and name descriptors, so the name is found only in the fourth, last slot. The year
    // byte 0x12 gives 2008.
    return Block({kHeader,
                  {0x4C, 0x2D},              // "SAM"
                  {0xFE, 0x02},              // product 0x02FE
                  {0x33, 0x32, 0x56, 0x4D},  // serial 0x4D563233
                  {0x2F, 0x12},              // week 47 of 2008
                  {0x01, 0x03},
                  {0x80, 0x2F, 0x1E, 0x78, 0x2A},
                  kChroma,
                  {0xBF, 0xEF, 0x80},
                  kNoStandardTimings,
                  kDtd1080p,
                  kRangeLimits,
                  TextDescriptor(0xFF, "HS3Q900123"),
                  TextDescriptor(0xFC, "SyncMaster"),
                  {0x00}});
}

// A laptop panel, EDID 1.4: the part number only as text descriptors, no name.
std::vector<uint8_t> AuoPanel() {
    // Both text descriptors carry tag 0xFE, not the name tag 0xFC, so the summary shows no name.
    // Week 0 makes it print only "year 2014" (1990 + 0x18).
    return Block({kHeader,
                  {0x06, 0xAF},              // "AUO"
                  {0xEC, 0x21},              // product 0x21EC
                  {0x00, 0x00, 0x00, 0x00},  // no serial
                  {0x00, 0x18},              // no week, 2014
                  {0x01, 0x04},              // EDID 1.4
                  {0x95, 0x22, 0x13, 0x78, 0x02},
                  kChroma,
                  {0x00, 0x00, 0x00},
                  kNoStandardTimings,
                  kDtd768,
                  kDummy,
                  TextDescriptor(0xFE, "AUO"),
                  TextDescriptor(0xFE, "B156XW02 V2"),
                  {0x00}});
}

// A laptop panel, EDID 1.4 with a model year; a 13-character name without
// line feed.
std::vector<uint8_t> BoePanel() {
    // Week byte 0xFF marks the year byte as a model year: 1990 + 0x1E = 2020. The 13-character
    // name fills the descriptor with no LF, and the expected summary shows it without the trailing
    // space.
    return Block({kHeader,
                  {0x09, 0xE5},              // "BOE"
                  {0x8D, 0x07},              // product 0x078D
                  {0x01, 0x00, 0x00, 0x00},  // serial 1
                  {0xFF, 0x1E},              // model year 2020
                  {0x01, 0x04},
                  {0xA5, 0x22, 0x13, 0x78, 0x03},
                  kChroma,
                  {0x00, 0x00, 0x00},
                  kNoStandardTimings,
                  kDtd768,
                  TextDescriptor(0xFC, "NV156FHM-N48 "),
                  kDummy,
                  kDummy,
                  {0x00}});
}

// Odd fields: letter codes 0 and 27 are not letters, week 60 does not exist,
// the name holds an unprintable byte.
std::vector<uint8_t> OddBlock() {
    // The text starts at byte 5 of the descriptor, so name[7] is the "N" of "PANEL". It becomes
    // 0x07, which the summary prints as "?".
    auto name = TextDescriptor(0xFC, "PANEL");
    name[7] = 0x07;
    return Block({kHeader,
                  {0x00, 0x1B},  // codes 0, 0, 27
                  {0x34, 0x12},
                  {0xFF, 0xFF, 0xFF, 0xFF},
                  {0x3C, 0x00},  // week 60 of 1990
                  {0x02, 0x00},
                  {0x80, 0x00, 0x00, 0x78, 0x0A},
                  kChroma,
                  {0x00, 0x00, 0x00},
                  kNoStandardTimings,
                  kDtd768,
                  kDummy,
                  name,
                  kDummy,
                  {0x00}});
}

// Each line is a colon, 32 hex digits, a space, a 16-character column and LF.
TEST(EdidDumpLine, ShowsHexAndTheCharacterColumn) {
    struct Case {
        std::vector<uint8_t> bytes;
        std::string line;
    };
    const std::vector<Case> cases = {
        {Bytes({0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41,
                0x41, 0x41}),
         ":00FFFFFFFFFFFF004141414141414141 ........AAAAAAAA\n"},
        // Only digits, letters, '.' and '_' stand for themselves; the bytes
        // just outside those ranges, space and high bytes become '.'.
        {Bytes({'0', '9', 'A', 'Z', 'a', 'z', '.', '_', ' ', '/', ':', '@', '[', '`', '{', 0x80}),
         ":3039415A617A2E5F202F3A405B607B80 09AZaz._........\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(EdidDumpLine(c.bytes.data()), c.line);
}

// Every block must decode, give its exact summary line, and draw no write warning, since both the
// header and the checksum are right.
TEST(EdidSummary, DecodesBaseBlocks) {
    struct Case {
        const char* what;
        std::vector<uint8_t> block;
        std::string line;
    };
    const std::vector<Case> cases = {
        {"desktop monitor", DellMonitor(),
         "EDID: manufacturer DEL, product 0xA0A4, serial 810562636, week 20 of 2015, version 1.3, "
         "name \"DELL U2414H\", checksum OK\n"},
        {"name in the last descriptor", SamsungMonitor(),
         "EDID: manufacturer SAM, product 0x02FE, serial 1297494579, week 47 of 2008, version "
         "1.3, name \"SyncMaster\", checksum OK\n"},
        {"laptop panel without name", AuoPanel(),
         "EDID: manufacturer AUO, product 0x21EC, serial 0, year 2014, version 1.4, checksum OK\n"},
        {"model year, 13-character name", BoePanel(),
         "EDID: manufacturer BOE, product 0x078D, serial 1, model year 2020, version 1.4, name "
         "\"NV156FHM-N48\", checksum OK\n"},
        {"odd fields", OddBlock(),
         "EDID: manufacturer ???, product 0x1234, serial 4294967295, week 60 (invalid) of 1990, "
         "version 2.0, name \"PA?EL\", checksum OK\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(c.block.size(), 128u);
        auto info = DecodeEdidBase(c.block);
        ASSERT_TRUE(info);
        EXPECT_EQ(EdidSummaryLine(*info), c.line);
        EXPECT_EQ(EdidWriteWarning(c.block), "");
    }
}

// 0xA4 ^ 0x01 = 0xA5 raises the byte sum by one, so the fitting checksum is the stored one minus
// 1, wrapping in uint8_t. Both the summary and the write warning name the stored and the fitting
// value. Storing the fitting byte makes checksumOk true again.
TEST(EdidSummary, CorruptedChecksumNamesTheRightByte) {
    auto block = DellMonitor();
    const uint8_t good = block[127];
    block[10] ^= 0x01;  // product code 0xA0A5: the stored checksum no longer fits
    const uint8_t correct = static_cast<uint8_t>(good - 1);
    auto info = DecodeEdidBase(block);
    ASSERT_TRUE(info);
    EXPECT_FALSE(info->checksumOk);
    const std::string detail = "byte 127 is " + Hex(good) + ", should be " + Hex(correct);
    EXPECT_EQ(EdidSummaryLine(*info),
              "EDID: manufacturer DEL, product 0xA0A5, serial 810562636, week 20 of 2015, version "
              "1.3, name \"DELL U2414H\", checksum WRONG (" +
                  detail + ")\n");
    EXPECT_EQ(EdidWriteWarning(block), "Warning: the EDID checksum of the file is wrong (" +
                                           detail + "); it is written as it is.\n");
    block[127] = correct;
    EXPECT_TRUE(DecodeEdidBase(block)->checksumOk);
}

// A 127-byte span is too short to decode. A changed last header byte makes decoding fail, and the
// write warning quotes the expected header. A block of all 0xFF draws a warning as well.
TEST(EdidSummary, NeedsTheHeaderAndAWholeBaseBlock) {
    auto block = DellMonitor();
    EXPECT_FALSE(DecodeEdidBase(std::span<const uint8_t>(block.data(), 127)));
    block[7] = 0x01;
    EXPECT_FALSE(DecodeEdidBase(block));
    EXPECT_EQ(EdidWriteWarning(block),
              "Warning: the file has no EDID header (00 FF FF FF FF FF FF 00); it is written as it "
              "is.\n");
    EXPECT_NE(EdidWriteWarning(std::vector<uint8_t>(256, 0xFF)), "");
}

// ---- READ and WRITE on the simulated panel ----

class EdidSim : public ::testing::Test {
protected:
    // Selects the EDID mode, then clears the log and the host's wire record, so each test sees
    // only the traffic of its own operation.
    void SetUp() override {
        SelectMode(s.p(), "EDID (LCD)");
        ASSERT_TRUE(s.p().form.Enabled("BitBtn_READ"));
        s.ui.ClearRecords();
        s.jig->Serial()->ClearHostWrittenLog();
    }
    // Runs f on the simulated panel while holding the jig's state mutex, as every panel access in
    // these tests does.
    template <class F>
    void Panel(F&& f) {
        std::lock_guard lock(s.jig->StateMutex());
        f(sim::EdidPanel(*s.jig));
    }
    std::vector<uint8_t> PanelBytes() {
        std::vector<uint8_t> out;
        Panel([&](SimEdidPanel& panel) { out.assign(panel.bytes.begin(), panel.bytes.end()); });
        return out;
    }
    std::vector<uint8_t> Sent() { return s.jig->Serial()->HostWrittenLog(); }
    // The log without its first entry (the timestamp line, checked to be black).
    std::vector<Line> LogAfterTimestamp() {
        auto entries = s.ui.Entries();
        EXPECT_FALSE(entries.empty());
        if (entries.empty()) return {};
        EXPECT_EQ(entries[0].color, colors::Black);
        return Lines(s.ui, 1);
    }
    // After any operation the link must be closed, the job idle, READ and WRITE enabled again, and
    // no image file open (-1).
    void ExpectIdleAndClosed() {
        EXPECT_EQ(s.driver.OpenCount(), 0);
        EXPECT_TRUE(s.p().CurrentJob.Idle());
        EXPECT_TRUE(s.p().form.Enabled("BitBtn_READ"));
        EXPECT_TRUE(s.p().form.Enabled("BitBtn_WRITE"));
        EXPECT_EQ(s.p().files.ImageFile, -1);
    }
    SimProgram s;
};

// The wire shows the version request "B", the read "E" "r", and "I" at the end of a good read. The
// panel's used bytes end before 0x80, so the content line reports the rest as erased.
TEST_F(EdidSim, ReadSavesThe256BytesAndSummarises) {
    const std::string path = (s.dir / "panel.bin").string();
    s.ui.AnswerSave(path);
    StartRead(s.p());

    const auto expected = PanelBytes();
    EXPECT_EQ(s.dir.Read("panel.bin"), expected);
    EXPECT_EQ(
        LogAfterTimestamp(),
        Concat(
            {{{"Reading EEPROM EDID ...\n", "blue"}},
             DumpLines(expected),
             {{"EDID: manufacturer LGD, product 0x0469, serial 0, week 12 of 2012, version "
               "1.3, name \"LP156WH4-TLN2\", checksum OK\n",
               "black"},
              {"Reading from the EEPROM is completed successfully.\n", "blue"},
              {"Save the file: " + path + "\n", "black"},
              {"Save completed.\n", "blue"},
              {FingerprintLine(FingerprintOf(expected.data(), expected.size())), "black"},
              {"Content: 122 of 256 bytes used (not FFh); erased (FFh) from 00080h to the end.\n",
               "black"},
              {"\n", "black"}}}));
    EXPECT_EQ(Sent(), Bytes({'B', 'E', 'r', 'I'}));
    auto dialogs = s.ui.Dialogs();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].title, "Save file");
    EXPECT_EQ(dialogs[0].initialName, "Noname");
    EXPECT_EQ(dialogs[0].defaultExt, ".bin");
    EXPECT_EQ(dialogs[0].filter, "BIN file EDID (*.bin)|*.bin|other|*.*");
    EXPECT_EQ(s.p().op.outcome, Outcome::Succeeded);
    ExpectIdleAndClosed();
}

// A panel that does not acknowledge and a bench without any panel (the
// terminal front end's --sim-bench nothing) fail alike.
TEST(EdidMissingPanel, DumpsAndSavesNothing) {
    // Two ways to lose the panel, each applied after the EDID mode is selected: a panel that no
    // longer acknowledges, and the "nothing" bench attached in place of the panel.
    const struct {
        const char* name;
        void (*cut)(sim::SimJig&);
    } cases[] = {
        {"panel not acknowledging",
         [](sim::SimJig& jig) {
             std::lock_guard lock(jig.StateMutex());
             sim::EdidPanel(jig).connected = false;
         }},
        {"bench nothing",
         [](sim::SimJig& jig) { ASSERT_TRUE(sim::AttachSimBench(jig, "nothing")); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimProgram s;
        SelectMode(s.p(), "EDID (LCD)");
        c.cut(*s.jig);
        s.ui.ClearRecords();
        s.jig->Serial()->ClearHostWrittenLog();
        s.ui.AnswerSave((s.dir / "never.bin").string());
        StartRead(s.p());

        auto entries = s.ui.Entries();
        ASSERT_FALSE(entries.empty());
        // The failed read still dumps 256 bytes of 0xFF, then logs the red failure line. No save
        // dialog opens, no file is written, and the wire ends with "O" instead of "I".
        EXPECT_EQ(Lines(s.ui, 1), Concat({{{"Reading EEPROM EDID ...\n", "blue"}},
                                          DumpLines(std::vector<uint8_t>(256, 0xFF)),
                                          {{kEdidReadFailed, "red"}, {"\n", "black"}}}));
        EXPECT_EQ(s.jig->Serial()->HostWrittenLog(), Bytes({'B', 'E', 'r', 'O'}));
        EXPECT_TRUE(s.ui.Dialogs().empty());
        EXPECT_FALSE(std::filesystem::exists(s.dir / "never.bin"));
        EXPECT_EQ(s.p().op.outcome, Outcome::Failed);
        EXPECT_EQ(s.driver.OpenCount(), 0);
        EXPECT_TRUE(s.p().CurrentJob.Idle());
    }
}

// With no save answer queued, the dialog is cancelled. The read itself succeeds, the file write is
// logged as interrupted, the outcome is Failed and the folder stays empty.
TEST_F(EdidSim, CancelledSaveAfterAGoodReadKeepsNothingAndCountsAsFailure) {
    StartRead(s.p());  // no answer queued: the dialog is cancelled

    const auto lines = LogAfterTimestamp();
    // One heading, 16 dump lines, one summary and three closing lines.
    ASSERT_EQ(lines.size(), 1u + 16 + 1 + 3);
    EXPECT_EQ(std::vector<Line>(lines.begin() + 1, lines.begin() + 17), DumpLines(PanelBytes()));
    EXPECT_EQ(std::vector<Line>(lines.end() - 3, lines.end()),
              (std::vector<Line>{{"Reading from the EEPROM is completed successfully.\n", "blue"},
                                 {"Write to file is interrupted.\n", "red"},
                                 {"\n", "black"}}));
    EXPECT_EQ(Sent(), Bytes({'B', 'E', 'r', 'I'}));
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(s.dir.Path()))
        files.push_back(e.path());
    EXPECT_TRUE(files.empty());
    EXPECT_EQ(s.p().op.outcome, Outcome::Failed);
    ExpectIdleAndClosed();
}

// extraAnswerBytes makes the panel send more than the 258 bytes expected (256 data and 2 status),
// and the log names at least 258 + extra. The good read after the loop shows that the surplus did
// not spill into the next answer.
TEST_F(EdidSim, OversizedAnswerIsAFailedReadAndLeavesTheLinkClean) {
    for (uint32_t extra : {1u, 3u, 900u}) {
        SCOPED_TRACE(extra);
        s.ui.ClearRecords();
        s.jig->Serial()->ClearHostWrittenLog();
        Panel([&](SimEdidPanel& panel) { panel.extraAnswerBytes = extra; });
        StartRead(s.p());

        const auto lines = LogAfterTimestamp();
        // One heading, 16 dump lines, the summary, the red verdict and the blank line. No success
        // line appears.
        ASSERT_EQ(lines.size(), 1u + 16 + 1 + 2);
        EXPECT_EQ(std::vector<Line>(lines.begin() + 1, lines.begin() + 17),
                  DumpLines(PanelBytes()));
        EXPECT_EQ(lines[17].second, "black");  // the summary of the dumped block
        EXPECT_EQ(lines[18], Line("\n Answer too long: at least " + std::to_string(258 + extra) +
                                      " bytes instead of 258,\n the read is not valid !!!\n\n",
                                  "red"));
        EXPECT_EQ(lines[19], Line("\n", "black"));
        EXPECT_EQ(Sent(), Bytes({'B', 'E', 'r', 'O'}));
        EXPECT_EQ(s.p().op.outcome, Outcome::Failed);
        EXPECT_TRUE(s.ui.Dialogs().empty());
        ExpectIdleAndClosed();
    }
    // The panel answers properly again: the next read is good.
    Panel([](SimEdidPanel& panel) { panel.extraAnswerBytes = 0; });
    s.ui.ClearRecords();
    s.ui.AnswerSave((s.dir / "good.bin").string());
    StartRead(s.p());
    EXPECT_EQ(s.dir.Read("good.bin"), PanelBytes());
    EXPECT_EQ(s.p().op.outcome, Outcome::Succeeded);
}

TEST_F(EdidSim, WriteSendsTheFilePaddedOrCutTo256Bytes) {
    // Extends a file to 256 bytes with 0xFF, as the write is expected to do.
    auto padded = [](std::vector<uint8_t> v) {
        v.resize(256, 0xFF);
        return v;
    };
    std::vector<uint8_t> longFile = padded(SamsungMonitor());
    // Bytes 128 to 255 hold their own index, and the file on disk carries 10 more 0xFF bytes. The
    // write accepts that erased tail and sends only the first 256 bytes.
    for (int i = 128; i < 256; ++i) longFile[i] = static_cast<uint8_t>(i);
    // Past the 256 bytes written: only an erased tail (0xFF) is accepted.
    std::vector<uint8_t> longFileOnDisk = longFile;
    longFileOnDisk.insert(longFileOnDisk.end(), 10, 0xFF);
    auto badChecksum = DellMonitor();
    badChecksum[127] ^= 0xFF;
    const std::string fill128 = "The file is 128 bytes; 128 bytes are filled with FFh.\n";

    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        std::vector<uint8_t> stored;
        std::string padding;  // empty: the file fills the 256 bytes
        std::string summary;  // empty: no base block
        std::string warning;  // empty: none
    };
    const std::vector<Case> cases = {
        {"128-byte base block", DellMonitor(), padded(DellMonitor()), fill128,
         EdidSummaryLine(*DecodeEdidBase(DellMonitor())), ""},
        {"file longer than 256 bytes, erased tail", longFileOnDisk, longFile, "",
         EdidSummaryLine(*DecodeEdidBase(longFile)), ""},
        {"one byte, no header",
         {0x00},
         padded({0x00}),
         "The file is 1 byte; 255 bytes are filled with FFh.\n",
         "",
         "Warning: the file has no EDID header (00 FF FF FF FF FF FF 00); it is written as it "
         "is.\n"},
        {"wrong checksum", badChecksum, padded(badChecksum), fill128,
         EdidSummaryLine(*DecodeEdidBase(badChecksum)), EdidWriteWarning(badChecksum)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        s.ui.ClearRecords();
        s.jig->Serial()->ClearHostWrittenLog();
        const std::string path = (s.dir / "image.bin").string();
        s.dir.Write("image.bin", c.file);
        s.ui.AnswerOpen(path);
        StartWrite(s.p());

        EXPECT_EQ(PanelBytes(), c.stored);
        std::vector<Line> expected = {{"Writing EEPROM EDID ...\n", "blue"},
                                      {"Write to EEPROM EDID file: " + path + "\n", "black"}};
        // The padding line appears only for a file shorter than 256 bytes, the summary only when
        // the base block decodes, and the warning in red after the dump and summary.
        if (!c.padding.empty()) expected.emplace_back(c.padding, "black");
        expected = Concat({expected, DumpLines(c.stored)});
        if (!c.summary.empty()) expected.emplace_back(c.summary, "black");
        if (!c.warning.empty()) expected.emplace_back(c.warning, "red");
        expected.emplace_back("Writing data to EEPROM is completed successfully.\n\n", "blue");
        expected.emplace_back(FingerprintLine(FingerprintOf(c.stored.data(), c.stored.size())),
                              "black");
        EXPECT_EQ(LogAfterTimestamp(), expected);
        // The expected wire is "B", then "E" "w" followed by the 256 stored bytes, and "I" after
        // the success.
        std::vector<uint8_t> sent = Bytes({'B', 'E', 'w'});
        sent.insert(sent.end(), c.stored.begin(), c.stored.end());
        sent.push_back('I');
        EXPECT_EQ(Sent(), sent);
        EXPECT_EQ(s.p().op.outcome, Outcome::Succeeded);
        ExpectIdleAndClosed();
    }
    auto dialogs = s.ui.Dialogs();
    ASSERT_FALSE(dialogs.empty());
    EXPECT_EQ(dialogs.back().title, "Read file");
    EXPECT_EQ(dialogs.back().initialName, "");
    EXPECT_EQ(dialogs.back().defaultExt, ".bin");
    EXPECT_EQ(dialogs.back().filter, "BIN file EDID (*.bin)|*.bin|other|*.*");
}

// Both refusals happen before any write command, so the wire shows only the version request and
// the failure mark, and the panel is unchanged.
TEST_F(EdidSim, AnEmptyFileOrOneWithMoreThan256BytesIsRefusedBeforeTheWrite) {
    const std::vector<uint8_t> before = PanelBytes();
    std::vector<uint8_t> longFile(300, 0xFF);
    longFile[299] = 0x00;
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        std::string refusal;
    };
    const std::vector<Case> cases = {
        {"empty",
         {},
         "The file is 0 bytes (empty); this chip takes 256 bytes. Nothing was erased or "
         "written.\n"},
        {"300 bytes, the last not FFh", longFile,
         "The file is 300 bytes; this chip takes 256 bytes and the rest of the file is not empty "
         "(not FFh). Nothing was erased or written.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        s.ui.ClearRecords();
        s.jig->Serial()->ClearHostWrittenLog();
        const std::string path = (s.dir / "image.bin").string();
        s.dir.Write("image.bin", c.file);
        s.ui.AnswerOpen(path);
        StartWrite(s.p());

        const std::vector<Line> expected = {{"Writing EEPROM EDID ...\n", "blue"},
                                            {"Write to EEPROM EDID file: " + path + "\n", "black"},
                                            {c.refusal, "red"}};
        EXPECT_EQ(LogAfterTimestamp(), expected);
        EXPECT_EQ(Sent(), Bytes({'B', 'O'}));  // no 'E' 'w': nothing of the write
        EXPECT_EQ(PanelBytes(), before);
        EXPECT_EQ(s.p().op.outcome, Outcome::Failed);
        ExpectIdleAndClosed();
    }
}

// A write-protected panel and an absent panel both leave the panel unchanged. The last log line is
// the red write failure, the only blue line is the heading, and the wire ends with "O".
TEST_F(EdidSim, RefusedWriteStoresNothing) {
    struct Case {
        const char* what;
        bool connected, writeProtect;
    };
    for (const Case& c : {Case{"write-protected", true, true}, Case{"no panel", false, false}}) {
        SCOPED_TRACE(c.what);
        Panel([&](SimEdidPanel& panel) {
            panel.connected = c.connected;
            panel.writeProtect = c.writeProtect;
        });
        const auto before = PanelBytes();
        s.ui.ClearRecords();
        s.jig->Serial()->ClearHostWrittenLog();
        s.dir.Write("image.bin", DellMonitor());
        s.ui.AnswerOpen((s.dir / "image.bin").string());
        StartWrite(s.p());

        EXPECT_EQ(PanelBytes(), before);
        const auto lines = Lines(s.ui);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), Line(kEdidWriteFailed, "red"));
        EXPECT_EQ(s.ui.LogText(colors::Blue), "Writing EEPROM EDID ...\n");
        EXPECT_EQ(Sent().back(), 'O');
        EXPECT_EQ(s.p().op.outcome, Outcome::Failed);
        ExpectIdleAndClosed();
    }
}

// A cancelled open leaves only the version request on the wire. No "E" "w" is sent, and no "O"
// mark either.
TEST_F(EdidSim, CancelledOpenSendsNothingToTheJig) {
    StartWrite(s.p());
    EXPECT_EQ(LogAfterTimestamp(),
              (std::vector<Line>{{"Writing EEPROM EDID ...\n", "blue"},
                                 {"Write operation is interrupted.\n", "red"}}));
    EXPECT_EQ(Sent(), Bytes({'B'}));
    EXPECT_EQ(s.p().op.outcome, Outcome::Failed);
    ExpectIdleAndClosed();
}

// ---- the read answer in chunks, on a scripted driver ----

struct ScriptedEdid {
    // Short limits keep the waits brief. onWrite answers "B" with the firmware version, answers
    // "E" "r" with the first chunk, and echoes any other single byte, such as the "I" or "O" end
    // mark. onStarve queues the next chunk whenever the program reads with nothing waiting, so the
    // answer arrives piece by piece as it is read.
    ScriptedEdid() : program(ui, driver, dir.Path()) {
        program.limits.idleMs = 200;
        program.limits.failureMarkMs = 100;
        ComposeProgram(program);
        SelectMode(program, "EDID (LCD)");
        driver.onWrite = [this](ScriptDriver& d, const std::vector<uint8_t>& frame) {
            if (frame == Bytes({'B'})) {
                const std::string v = kExpectedFirmwareVersion;
                d.rx.insert(d.rx.end(), v.begin(), v.end());
            } else if (frame == Bytes({'E', 'r'})) {
                Next(d);
            } else if (frame.size() == 1) {
                d.Queue({frame[0]});  // end marks echo
            }
        };
        driver.onStarve = [this](ScriptDriver& d) { Next(d); };
    }
    // Queues the next chunk of the answer.
    void Next(ScriptDriver& d) {
        // Once the last chunk is out, nothing more arrives, and the next read finds silence.
        if (chunk >= chunks.size()) return;
        const size_t n = chunks[chunk++];
        // Chunks may add up to more than the answer. Bytes past its end are sent as 0xEE, which
        // makes an oversized answer without changing the first 258 bytes.
        for (size_t i = 0; i < n; ++i, ++sent)
            d.rx.push_back(sent < answer.size() ? answer[sent] : 0xEE);
    }
    TempDir dir;
    RecordingUi ui;
    ScriptDriver driver;
    Program program;
    std::vector<uint8_t> answer;
    std::vector<size_t> chunks;
    size_t chunk = 0, sent = 0;
};

// readSizes shows that the program asks only for what remains of 258 and then 1 more byte to
// detect surplus. With 100, 100 and 61 queued, it reads 100, 100, 58 and then 1, finds the surplus
// and reports at least 261. With 1000 queued at once, it reads 258 and 1 and reports at least
// 1000.
TEST(EdidChunkedRead, CollectsAtMostTheAnswerAndRejectsMore) {
    auto data = DellMonitor();
    data.resize(256, 0xFF);
    auto withStatus = [&](uint8_t a, uint8_t b) {
        auto v = data;
        v.push_back(a);
        v.push_back(b);
        return v;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> answer;
        std::vector<size_t> chunks;
        std::vector<uint32_t> readSizes;  // every Read after the version request
        std::string verdict;              // the line after the summary
        Rgb color;
    };
    const std::vector<Case> cases = {
        {"in one piece",
         withStatus('O', 'K'),
         {258},
         {258, 1},
         "Reading from the EEPROM is completed successfully.\n",
         colors::Blue},
        {"in three pieces",
         withStatus('O', 'K'),
         {1, 200, 57},
         {1, 200, 57, 1},
         "Reading from the EEPROM is completed successfully.\n",
         colors::Blue},
        {"too long in the last piece",
         withStatus('O', 'K'),
         {100, 100, 61},
         {100, 100, 58, 1},
         "\n Answer too long: at least 261 bytes instead of 258,\n the read is not valid !!!\n\n",
         colors::Red},
        {"too long at once",
         withStatus('O', 'K'),
         {1000},
         {258, 1},
         "\n Answer too long: at least 1000 bytes instead of 258,\n the read is not valid !!!\n\n",
         colors::Red},
        {"bad status", withStatus('N', 'O'), {258}, {258, 1}, kEdidReadFailed, colors::Red},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedEdid s;
        s.answer = c.answer;
        s.chunks = c.chunks;
        s.ui.AnswerSave((s.dir / "out.bin").string());
        s.ui.ClearRecords();
        StartRead(s.program);

        // The first recorded read is the version answer, so the comparison starts after it.
        ASSERT_GE(s.driver.readSizes.size(), 1u);
        EXPECT_EQ(std::vector<uint32_t>(s.driver.readSizes.begin() + 1, s.driver.readSizes.end()),
                  c.readSizes);
        const auto lines = Lines(s.ui);
        ASSERT_GE(lines.size(), 2u + 16 + 2);
        // The data bytes are dumped whatever the verdict.
        EXPECT_EQ(std::vector<Line>(lines.begin() + 2, lines.begin() + 18), DumpLines(data));
        EXPECT_EQ(lines[18], Line(EdidSummaryLine(*DecodeEdidBase(data)), "black"));
        EXPECT_EQ(lines[19], Line(c.verdict, ColorName(c.color)));
        const bool good = c.color == colors::Blue;
        // The host's last byte is "I" after a good read and "O" otherwise, and the file is saved
        // only for a good read.
        EXPECT_EQ(s.driver.written.back(), good ? 'I' : 'O');
        EXPECT_EQ(std::filesystem::exists(s.dir / "out.bin"), good);
        if (good) {
            EXPECT_EQ(s.dir.Read("out.bin"), data);
        }
        // The link must be closed after every case, whatever the verdict.
        EXPECT_FALSE(s.program.link.isOpen);
    }
}

}  // namespace
}  // namespace zjig::test
