// The MEC family end to end on the simulated chip: "Check connection", READ
// of each region into a file, WRITE (erase, write, verify) of each region,
// the refusals before anything is erased, and the verification's report.
#include <gtest/gtest.h>

#include "chips/mec/protocol.h"
#include "link/protocol.h"
#include "tests/support/case_name.h"
#include "tests/support/mec_helpers.h"

namespace zjig::test {
namespace {

using ::zjig::test::PrintTo;

using Cmds = std::vector<std::string>;

// The chip record logged in blue for chip item 1: FLASH is 40000h bytes at 0 and INFO is 1000h
// bytes at 40000h, so a whole image is 41000h = 266240 bytes, the size the refusal texts below
// quote.
const std::string kChipBlue =
    "FLASH_start      00000h\nFLASH_size_bytes 40000h\nINFO_start       40000h\n"
    "INFO_size_bytes  01000h\n";

// Takes the first vector by value, so the caller's copy stays as it was, and returns it with b
// appended; it builds the FLASH then INFO file that a region 1 READ saves.
std::vector<uint8_t> Concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Byte i is seed + 7i + i/512, kept to 8 bits. For seed 21h, byte 0 is 21h, byte 1 is 28h and byte
// 512 is 22h. Without the i >> 9 term the bytes would repeat every 256, because 7 * 256 is a
// multiple of 256; the term adds one for each 512 bytes.
std::vector<uint8_t> Image(size_t size, uint8_t seed) {
    std::vector<uint8_t> v(size);
    for (size_t i = 0; i < size; ++i) v[i] = static_cast<uint8_t>(seed + i * 7 + (i >> 9));
    return v;
}

// ---- Check connection ----

struct CheckCase {
    // Also names the instantiated test through the lambda passed to INSTANTIATE_TEST_SUITE_P.
    const char* name;
    // Set on the simulated chip before the check, so they show up in the FF390Ch value and in the
    // protection lines.
    bool fwp, bootLock;
    std::string protection;  // the two protection lines, red or blue
    std::string red;         // the whole red text
};

// Holds no state of its own; each instance gets one CheckCase through GetParam.
class MecCheck : public ::testing::TestWithParam<CheckCase> {};

TEST_P(MecCheck, ReportsIdRegistersAndProtection) {
    const CheckCase& c = GetParam();
    MecRig r;
    r.Mode();
    // Has to come before Check, because the protection register is read during the check.
    r.chip().SetProtection(c.fwp, c.bootLock);
    r.Check();
    EXPECT_EQ(r.s.ui.LogText(colors::Red), c.red);
    // The FF390Ch value expected in the blue log: 10h with FWP, 08h with the boot lock, else 0.
    // FWP is tested first, but no case sets both.
    const std::string status = c.fwp ? "00000010" : c.bootLock ? "00000008" : "00000000";
    const std::string blue = r.s.ui.LogText(colors::Blue);
    // Uses find rather than equality, because the blue log can hold other text around the ID and
    // register lines.
    EXPECT_NE(blue.find("ID from MEC -> Boundary Scan JTAG ID -> 0217F05Fh\n"
                        "REG FFFD00h -> 00070025h\nREG FF3908h -> 00000100h\n"
                        "REG FF3910h -> 00000000h\nREG FF390Ch -> " +
                        status + "h\n"),
              std::string::npos)
        << blue;
    // Searched in the whole log, because the "allowed" lines are not in the red text and only the
    // protection warnings are.
    EXPECT_NE(r.s.ui.LogText().find(c.protection), std::string::npos);
    // After the ID read come the F0F800 read and the four register reads, then "I", where the
    // failing runs show "O", and the SR JS release.
    EXPECT_EQ(MecCommands(r.Wire()),
              (Cmds{"B", "SR", "JX", "J1", "Mj", "Mr F0F800", "Mr FFFD00", "Mr FF3908", "Mr FF3910",
                    "Mr FF390C", "I", "SR", "JS"}));
    // A successful check leaves the link closed and no job running.
    EXPECT_EQ(r.p().op.outcome, Outcome::Succeeded);
    EXPECT_FALSE(r.p().link.isOpen);
    EXPECT_TRUE(r.p().CurrentJob.Idle());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MecCheck,
    ::testing::Values(
        CheckCase{"Unprotected", false, false,
                  "--> Erase and Write allowed (FWP pin).\n--> Erase and Write boot allowed.\n",
                  "0217F05Fh\n"},
        CheckCase{"Fwp", true, false,
                  "--> FW write protect! (FWP ножка)\n--> Erase and Write boot allowed.\n",
                  "0217F05Fh\n--> FW write protect! (FWP ножка)\n"},
        CheckCase{"BootLock", false, true,
                  "--> Erase and Write allowed (FWP pin).\n--> Boot_Lock!\n",
                  "0217F05Fh\n--> Boot_Lock!\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// An all-ones ID is refused. The run reads no register, sends "O" and still releases the JTAG port
// with SR JS.
TEST(MecCheck, NoChipGivesTheInvalidIdAndReadsNoRegister) {
    MecRig r;
    r.Mode();
    r.NoChip();
    r.Check();
    EXPECT_EQ(r.s.ui.LogText(colors::Red), "FFFFFFFFh\n*** Invalid JTAG ID MEC ! ***\n");
    EXPECT_EQ(MecCommands(r.Wire()), (Cmds{"B", "SR", "JX", "J1", "Mj", "O", "SR", "JS"}));
    EXPECT_EQ(r.p().op.outcome, Outcome::Failed);
}

// Together with the test above, this shows that only the all-ones ID is invalid: an ID of zero
// still goes on to the register reads and succeeds.
TEST(MecCheck, IdZeroIsNotInvalid) {
    MecRig r;
    r.Mode();
    r.chip().SetJtagId(0);
    r.Check();
    EXPECT_TRUE(r.s.ui.HasEntry("00000000h\n", colors::Red));
    EXPECT_TRUE(r.s.ui.Contains("REG FF390Ch -> "));
    EXPECT_EQ(r.p().op.outcome, Outcome::Succeeded);
}

// Drives the link frame by frame instead of through a job, to show when the simulated chip
// answers.
TEST(MecCheck, TheChipAnswersOnlyWithTheCpldInResetAndTheJtagPortSetUp) {
    MecRig r;
    r.Mode();
    // Routing written to the CPLD cuts the soldering cable off.
    r.s.jig->SetCpldRegister(16, 0x01);
    ASSERT_TRUE(OpenJigLink(r.p(), false));
    SendJigCommand(r.p().link, Frame::TwoBytesSend, 'J', 'X');
    SendJigCommand(r.p().link, Frame::TwoBytesSend, 'J', '1');
    SendJigCommand(r.p().link, Frame::TwoBytesSendNoReadByte, 'M', 'j');
    // With CPLD register 16 set, the raw four-byte answer to Mj starts with FFh rather than with
    // the ID.
    r.p().link.ReadExactly(4, "id");
    EXPECT_EQ(r.p().link.buffer[0], 0xFF);
    // After the release the words read as all ones with a bad status.
    EXPECT_EQ(MecReadJtagId(r.p().link), sim::kSimMecJtagId);
    MecReleaseJtag(r.p().link);
    const MecWord w = MecReadWordFull(r.p().link, 0xFF390C);
    EXPECT_EQ(w.value, 0xFFFFFFFFu);
    EXPECT_EQ(w.status, 0);
    CloseJigLink(r.p());
}

// ---- READ ----

struct ReadCase {
    // Region index as given to Mode: 0 is FLASH only, 1 is FLASH + INFO and 2 is INFO only, as the
    // blue texts in the instances show.
    const char* name;
    int region;
    std::string blue;  // the job's blue text after the chip record
    // The expected bulk-read frames; INFO streams start at MR 40000, its INFO_start.
    Cmds streams;      // the bulk reads
};

class MecRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(MecRead, SavesTheRegionsInFileOrder) {
    const ReadCase& c = GetParam();
    MecRig r;
    // Chip item 1 is the chip of kChipBlue.
    r.Mode(1, c.region);
    r.Read("out.bin");
    // Taken after the READ, which leaves the simulated arrays unchanged.
    const auto flash = r.chip().Flash(), info = r.chip().Info();
    const std::vector<uint8_t> expected = c.region == 0   ? flash
                                          : c.region == 1 ? Concat(flash, info)
                                                          : info;
    EXPECT_EQ(r.s.dir.Read("out.bin"), expected);
    EXPECT_EQ(r.p().op.outcome, Outcome::Succeeded) << r.s.ui.LogText();
    EXPECT_EQ(r.s.ui.LogText(colors::Red), "0217F05Fh\n");
    EXPECT_TRUE(r.s.ui.HasEntry("NAME_EC          EXAMPLE-MEC-A256\n", colors::Green));
    const std::string blue = r.s.ui.LogText(colors::Blue);
    EXPECT_NE(blue.find(kChipBlue + c.blue), std::string::npos) << blue;

    // "N" is dropped because it repeats for each block, so its count depends on the region size.
    Cmds streams;
    for (const auto& cmd : MecCommands(r.Wire()))
        if (cmd != "N") streams.push_back(cmd);
    // A READ does no register reads; it only writes FF3910 and FF3908 before the streams and
    // writes FF3908 again after them.
    Cmds expectedCmds{"B", "SR", "JX", "J1", "Mj", "Mw FF3910=1", "Mw FF3908=105"};
    expectedCmds.insert(expectedCmds.end(), c.streams.begin(), c.streams.end());
    for (const char* tail : {"I", "Mw FF3908=100", "SR", "JS"}) expectedCmds.push_back(tail);
    EXPECT_EQ(streams, expectedCmds);
    // A finished READ leaves the gauge lime and full.
    const auto gauge = r.p().gauge.Get();
    EXPECT_EQ(gauge.color, colors::Lime);
    EXPECT_EQ(gauge.progress, gauge.maximum);
    r.ExpectIdleWindow();
}

INSTANTIATE_TEST_SUITE_P(
    Regions, MecRead,
    ::testing::Values(
        ReadCase{
            "FlashOnly", 0, "Reading MEC FLASH only\nReading FLASH complete.\n", {"MR 0", "X"}},
        ReadCase{"FlashAndInfo",
                 1,
                 "Reading MEC FLASH + INFO\nReading FLASH complete.\nReading INFO complete.\n",
                 {"MR 0", "X", "MR 40000", "X"}},
        ReadCase{
            "InfoOnly", 2, "Reading MEC INFO only\nReading INFO  complete.\n", {"MR 40000", "X"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Chip item 0 stands for no chip selected; chip 2 with region index 2 stands for a region that
// does not exist. Both are refused after "B" with only "O", before any JTAG frame and before the
// file dialog.
TEST(MecRead, WithoutAChipOrRegionNothingIsAsked) {
    for (int chipItem : {0, 2}) {
        MecRig r;
        r.Mode(chipItem, chipItem == 2 ? 2 : -1);  // chip 2 has no INFO: index 2 is no region
        r.Read("out.bin");
        EXPECT_EQ(r.s.ui.LogText(colors::Red),
                  chipItem == 0 ? "\n Please select chip MEC!\n\n"
                                : "\n Please select the memory region of the MEC chip!\n\n");
        EXPECT_EQ(MecCommands(r.Wire()), (Cmds{"B", "O"}));
        EXPECT_TRUE(r.s.ui.Dialogs().empty());
        r.ExpectIdleWindow();
    }
}

// The ID check comes before the save dialog, so a missing chip never asks for a file.
TEST(MecRead, InvalidIdStopsBeforeTheDialog) {
    MecRig r;
    r.Mode();
    r.NoChip();
    r.Read("out.bin");
    EXPECT_EQ(MecCommands(r.Wire()), (Cmds{"B", "SR", "JX", "J1", "Mj", "O", "SR", "JS"}));
    EXPECT_TRUE(r.s.ui.Dialogs().empty());
    EXPECT_EQ(r.p().op.outcome, Outcome::Failed);
    r.ExpectIdleWindow();
}

// ---- WRITE ----

struct WriteCase {
    const char* name;
    int region;
    // Size of the Image written to in.bin, with seed 21h.
    size_t fileSize;
    // What the chip holds afterwards, from the file and the chip before.
    std::function<void(const std::vector<uint8_t>& file, std::vector<uint8_t>& flash,
                       std::vector<uint8_t>& info)>
        expect;
    // Counted by the simulated chip. 128 pages for the 256 KiB FLASH makes 2048-byte pages, and
    // INFO's 4096 bytes make 2 more.
    int pagesErased;
    std::string blue;
};

class MecWrite : public ::testing::TestWithParam<WriteCase> {};

TEST_P(MecWrite, ErasesWritesAndVerifies) {
    const WriteCase& c = GetParam();
    MecRig r;
    r.Mode(1, c.region);
    const auto file = Image(c.fileSize, 0x21);
    r.s.dir.Write("in.bin", file);
    // Read before the write, so that the padding cases keep the chip's other array as it was.
    auto flash = r.chip().Flash(), info = r.chip().Info();
    c.expect(file, flash, info);
    r.Write("in.bin");
    EXPECT_EQ(r.s.ui.LogText(colors::Red), "0217F05Fh\n");
    EXPECT_EQ(r.p().op.outcome, Outcome::Succeeded) << r.s.ui.LogText();
    // EXPECT_TRUE with == keeps a failure from printing both arrays of 256 KiB.
    EXPECT_TRUE(r.chip().Flash() == flash);
    EXPECT_TRUE(r.chip().Info() == info);
    EXPECT_EQ(r.chip().PagesErased(), c.pagesErased);
    const std::string blue = r.s.ui.LogText(colors::Blue);
    EXPECT_NE(blue.find(c.blue), std::string::npos) << blue;
    // The JTAG release is the last frame after a write.
    EXPECT_EQ(MecCommands(r.Wire()).back(), "JS");
    r.ExpectIdleWindow();
}

const std::string kFlashPass = "WRITE FLASH ... complete.\nVerify data ...\ncomplete.\n";
const std::string kInfoPass = "WRITE INFO ... complete.\nVerify data ...\ncomplete.\n";

INSTANTIATE_TEST_SUITE_P(
    Regions, MecWrite,
    ::testing::Values(
        WriteCase{"FlashOnly", 0, 0x40000, [](const auto& f, auto& flash, auto&) { flash = f; },
                  128, "ERASE FLASH  complete.\n" + kFlashPass},
        // A file shorter than the flash array: the rest is written as 0xFF.
        WriteCase{"ShortFilePadded", 0, 1000,
                  [](const auto& f, auto& flash, auto&) {
                      // The whole array is filled with FFh first; the file's 1000 bytes then
                      // overwrite the start, so every byte from 1000 on is expected as FFh.
                      std::fill(flash.begin(), flash.end(), uint8_t{0xFF});
                      std::copy(f.begin(), f.end(), flash.begin());
                  },
                  128, "ERASE FLASH  complete.\n" + kFlashPass},
        // Both regions are written and verified from the "FLASH + INFO" layout.
        WriteCase{"FlashAndInfo", 1, 0x41000,
                  [](const auto& f, auto& flash, auto& info) {
                      // The first 40000h bytes of the 41000h file go to FLASH and the 1000h after
                      // them go to INFO.
                      flash.assign(f.begin(), f.begin() + 0x40000);
                      info.assign(f.begin() + 0x40000, f.end());
                  },
                  130, "ERASE FLASH  complete.\nERASE INFO  complete.\n" + kFlashPass + kInfoPass},
        // "INFO only" from a whole image takes the block at FLASH_size_bytes.
        WriteCase{
            "InfoOnlyFromAWholeImage", 2, 0x41000,
            [](const auto& f, auto&, auto& info) { info.assign(f.begin() + 0x40000, f.end()); }, 2,
            "ERASE INFO only  complete.\n" + kInfoPass},
        // ... and from a file of the block alone (what an "INFO only" READ saves).
        WriteCase{"InfoOnlyFromTheBlockAlone", 2, 0x1000,
                  [](const auto& f, auto&, auto& info) { info = f; }, 2,
                  "ERASE INFO only  complete.\n" + kInfoPass},
        WriteCase{"InfoOnlyFromAShorterBlock", 2, 100,
                  [](const auto& f, auto&, auto& info) {
                      // Same as ShortFilePadded but for INFO: 100 file bytes, then FFh up to 4096.
                      std::fill(info.begin(), info.end(), uint8_t{0xFF});
                      std::copy(f.begin(), f.end(), info.begin());
                  },
                  2, "ERASE INFO only  complete.\n" + kInfoPass}),
    [](const auto& info) { return std::string(info.param.name); });

// A region 1 WRITE followed by a region 1 READ must give back the file byte for byte.
TEST(MecWrite, ReadBackOfAWrittenChipGivesTheFile) {
    MecRig r;
    r.Mode(1, 1);
    const auto file = Image(0x41000, 0x77);
    r.s.dir.Write("in.bin", file);
    r.Write("in.bin");
    ASSERT_EQ(r.p().op.outcome, Outcome::Succeeded) << r.s.ui.LogText();
    // The second job runs under an operation begun here.
    BeginOperation(r.p());
    r.Read("back.bin");
    EXPECT_TRUE(r.s.dir.Read("back.bin") == file);
}

TEST(MecWrite, TheWireOfAFlashWrite) {
    MecRig r;
    // 128 KiB of FLASH makes 64 pages of 2048 bytes.
    r.Mode(2, 0);  // 128 KiB, no INFO
    r.s.dir.Write("in.bin", Image(0x20000, 3));
    r.Write("in.bin");
    Cmds cmds;
    for (const auto& c : MecCommands(r.Wire()))
        if (c != "N" && c != "Mr FF390C" && c.rfind("Mw FF3904=", 0) != 0) cmds.push_back(c);
    // (the protection read and the erase's busy polls left out)
    EXPECT_EQ(cmds, (Cmds{"B", "SR", "JX", "J1", "Mj", "Mw FF3910=1", "Mw FF3908=107",
                          "Mw FF3908=100", "Mw FF3908=106", "MW", "X", "Mw FF3908=100",
                          "Mw FF3908=105", "MR 0", "X", "Mw FF3908=100", "I", "SR", "JS"}))
        << ::testing::PrintToString(MecCommands(r.Wire()));
    const auto all = MecCommands(r.Wire());
    // Index 5 is the first frame after B, SR, JX, J1 and Mj, so protection is read before anything
    // is erased.
    EXPECT_EQ(all[5], "Mr FF390C");
    // One protection read plus at least one busy poll for each of the 64 pages.
    EXPECT_GE(MecCount(all, "Mr FF390C"), 1u + 64u);
    // 800h is the second page; 1F800h = 20000h - 800h is the last one.
    EXPECT_EQ(MecCount(all, "Mw FF3904=800"), 1u);  // one page of the 64 erased
    EXPECT_EQ(MecCount(all, "Mw FF3904=1F800"), 1u);
    // Address 0 is written for the first page's erase and again to start the write.
    EXPECT_EQ(MecCount(all, "Mw FF3904=0"), 2u);  // the first page, then the write's start
}

TEST(MecWrite, RefusalsEraseNothing) {
    struct Case {
        const char* name;
        std::function<void(MecRig&)> arrange;
        int region;
        size_t fileSize;
        std::string redEnd;
        bool dialog;
    };
    // The protection and status refusals come before the file dialog (dialog false). The size
    // refusals come after the file is picked, so one dialog is shown.
    const std::vector<Case> cases = {
        {"Fwp", [](MecRig& r) { r.chip().SetProtection(true, false); }, 0, 0x40000,
         "--> FW write protect! (FWP ножка)\n*** Erasing and Writing canceled! ***\n", false},
        {"BootLock", [](MecRig& r) { r.chip().SetProtection(false, true); }, 0, 0x40000,
         "--> Boot_Lock!\n*** Erasing and Writing canceled! ***\n", false},
        {"UnreadableStatus",
         [](MecRig& r) {
             sim::SimMecFaults f;
             f.badStatusRegister = true;
             r.chip().SetFaults(f);
         },
         0, 0x40000,
         "*** FF390Ch came with status 0: the protection state is unknown ***\n"
         "*** Erasing and Writing canceled! ***\n",
         false},
        // The one rule for image sizes: a longer file whose surplus is not
        // erased, and an empty file, are refused before anything is erased.
        {"FileLongerThanTheImage", [](MecRig&) {}, 1, 0x41001,
         "The file is 266241 bytes; this chip takes 266240 bytes and the rest of the file is not "
         "empty (not FFh). Nothing was erased or written.\n",
         true},
        {"EmptyFile", [](MecRig&) {}, 0, 0,
         "The file is 0 bytes (empty); this chip takes 266240 bytes. Nothing was erased or "
         "written.\n",
         true},
        {"InfoOnlyFileOfNeitherSize", [](MecRig&) {}, 2, 0x1001,
         "The file holds 4097 bytes: neither an information block (at most 4096 bytes) nor a "
         "FLASH + INFO image (at least 266240 bytes). Nothing was erased or written.\n",
         true},
    };
    // Each case gets a new rig, so no fault or file carries over from one case to the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MecRig r;
        r.Mode(1, c.region);
        c.arrange(r);
        r.s.dir.Write("in.bin", Image(c.fileSize, 1));
        const auto flash = r.chip().Flash();
        r.Write("in.bin");
        const std::string red = r.s.ui.LogText(colors::Red);
        EXPECT_TRUE(red.ends_with(c.redEnd)) << red;
        // Nothing was erased and FLASH kept its content.
        EXPECT_EQ(r.chip().PagesErased(), 0);
        EXPECT_TRUE(r.chip().Flash() == flash);
        EXPECT_EQ(r.s.ui.Dialogs().size(), c.dialog ? 1u : 0u);
        const auto cmds = MecCommands(r.Wire());
        // Every refusal ends with the failure mark "O" and the JTAG release.
        EXPECT_EQ(Cmds(cmds.end() - 3, cmds.end()), (Cmds{"O", "SR", "JS"}));
        EXPECT_EQ(r.p().op.outcome, Outcome::Failed);
        r.ExpectIdleWindow();
    }
}

TEST(MecWrite, DifferencesAreAFailureAndTheirLinesAreBounded) {
    struct Case {
        size_t weak;
        size_t lines;
    };
    // 3 differing bytes give 3 lines; 100 give 64 lines followed by the "more differing bytes"
    // note.
    for (const Case c : {Case{3, 3}, Case{100, 64}}) {
        MecRig r;
        r.Mode(2, 0);
        // Even bytes, so that a weak cell (bit 0 stuck at 1) always differs.
        std::vector<uint8_t> file(0x20000, 0x40);
        r.s.dir.Write("in.bin", file);
        sim::SimMecFaults f;
        for (size_t i = 0; i < c.weak; ++i)
            f.weakCells.push_back(static_cast<uint32_t>(0x100 + i * 3));
        r.chip().SetFaults(f);
        r.Write("in.bin");
        const std::string red = r.s.ui.LogText(colors::Red);
        // The file wrote 40h and the stuck bit 0 makes it read back as 41h.
        EXPECT_NE(red.find("ADR:00100h WR:40h RD:41h\n"), std::string::npos) << red;
        size_t lines = 0;
        // Counts each "ADR:" line in the red text.
        for (size_t at = red.find("ADR:"); at != std::string::npos; at = red.find("ADR:", at + 1))
            ++lines;
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(red.find("more differing bytes") != std::string::npos, c.weak > 64);
        // The counter reports every differing byte, even when the listed lines stop at 64.
        EXPECT_NE(red.find("Error bytes counter -> " + std::to_string(c.weak) +
                           "\n\n*** ERROR answer MEC ! ***\n"),
                  std::string::npos)
            << red;
        // Verify's "complete." must not follow "Verify data ..." once bytes differ.
        EXPECT_FALSE(r.s.ui.Contains("complete.\n") &&
                     r.s.ui.Contains("Verify data ...\ncomplete"));
        const auto cmds = MecCommands(r.Wire());
        EXPECT_EQ(Cmds(cmds.end() - 3, cmds.end()), (Cmds{"O", "SR", "JS"}));
        EXPECT_EQ(r.p().op.outcome, Outcome::Failed);
        r.ExpectIdleWindow();
    }
}

}  // namespace
}  // namespace zjig::test
