// Nuvoton JTAG end to end on the simulated JIG: the check with the
// preparation script, READ, erase and write, the window's states.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "tests/support/case_name.h"
#include "tests/support/nuvoton_jtag_helpers.h"

namespace zjig::test {
namespace {

using ::zjig::test::PrintTo;

// Without the i >> 8 term, i × 7 would repeat every 256 bytes, because 7 × 256 ≡ 0 mod 256. With
// it, each 256-byte block differs from the one before, so a block stored at the wrong place shows
// up in the comparison.
std::vector<uint8_t> Ramp(size_t n, uint8_t seed = 0) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 7 + seed + (i >> 8));
    return v;
}

// Drops every copy of f and keeps the rest in order.
std::vector<std::string> Without(const std::vector<std::string>& frames, const std::string& f) {
    std::vector<std::string> out;
    for (const auto& x : frames)
        if (x != f) out.push_back(x);
    return out;
}

TEST(NuvJtagCheck, IdentifiesRunsTheScriptAndEnablesReadAndWrite) {
    NuvRig r;
    r.Mode();
    r.Check();

    auto& ui = r.s.ui;
    EXPECT_TRUE(ui.HasEntry("Read NUVOTON ID ", colors::Blue));
    EXPECT_TRUE(ui.HasEntry("0FE2201F\n", colors::Red));
    const auto size = std::filesystem::file_size(r.s.dir / "NUVOTON.vss");
    EXPECT_TRUE(
        ui.HasEntry("File (vss) lenght bytes = " + std::to_string(size) + "\n", colors::Blue));
    // Like the gauge checked below, this reports 15, the number of lines in the preparation script
    // used here.
    EXPECT_TRUE(ui.HasEntry("Counter strings = 15\n", colors::Blue));
    EXPECT_TRUE(ui.Contains("Sending start: "));
    EXPECT_TRUE(ui.Contains("Sending end:   "));
    EXPECT_TRUE(ui.HasEntry("I`m ready to READ or WRITE.\n\n", colors::Black));
    EXPECT_EQ(ui.LogText(colors::Red), "0FE2201F\n");

    // "B" opens and "I" closes. In between come the identification (JX, J1, the 32-bit shift of
    // FFFFFFFF), then each script line's frames in file order, with pairs sent as "Jd" and "JD".
    // No "JS" or "O" appears; those mark the refused checks below.
    const std::vector<std::string> expected = {"B",
                                               "JX",
                                               "J1",
                                               "JD FFFFFFFF",
                                               "Ji 0A",
                                               "JT 00 0B 00FFF000",
                                               "Jd 0D",
                                               "JD A05F0003",
                                               "Jd 09",
                                               "JD 00000003",
                                               "JT 04 0B 00FF0030",
                                               "Jd 0D",
                                               "JD 0000005A",
                                               "Jd 09",
                                               "JD 00000003",
                                               "Jd 0D",
                                               "JD 000000A5",
                                               "Jd 09",
                                               "JD 00000003",
                                               "Jd 0B",
                                               "JD 00000000",
                                               "I"};
    EXPECT_EQ(NuvFrames(r.Wire()), expected);

    // The gauge counts script lines and ends full in yellow: 15 of 15.
    const auto gauge = ui.GaugeHistory();
    ASSERT_FALSE(gauge.empty());
    EXPECT_EQ(gauge.back().color, colors::Yellow);
    EXPECT_EQ(gauge.back().maximum, 15);
    EXPECT_EQ(gauge.back().progress, 15);

    EXPECT_TRUE(r.chip().Prepared());
    EXPECT_EQ(r.p().op.outcome, Outcome::Succeeded);
    EXPECT_TRUE(r.p().CurrentJob.Idle());
    // After a good check READ, WRITE and the selector are usable, while the check and settings
    // buttons stay disabled until an operation ends.
    EXPECT_TRUE(r.p().form.Enabled("BitBtn_READ"));
    EXPECT_TRUE(r.p().form.Enabled("BitBtn_WRITE"));
    EXPECT_FALSE(r.p().form.Enabled("BitBtn_CheckConn"));
    EXPECT_FALSE(r.p().form.Enabled("BitBtn_Settings"));
    EXPECT_TRUE(r.p().form.Enabled("CBox_Selector"));
    // The link is closed again at the end of the check, even though READ and WRITE were enabled.
    EXPECT_FALSE(r.p().link.isOpen);
}

TEST(NuvJtagCheck, BeforeTheSettingsOnlyALineFeed) {
    NuvRig r;
    SelectMode(r.p(), "Nuvoton JTAG");
    r.ClearRecords();
    r.Check();
    // Before the settings exist only the opening "B" is sent, with no identification, and the log
    // ends with a bare line feed.
    EXPECT_EQ(NuvFrames(r.Wire()), std::vector<std::string>{"B"});
    const auto entries = r.s.ui.Entries();
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries.back().text, "\n");
    EXPECT_FALSE(r.p().form.Enabled("BitBtn_READ"));
}

const std::string kWrongIdText =
    "Wrong ID. Break.\n\n +++++++++++++++++++++++++++++++++\n Possible reasons: \n 1 No power is "
    "connected to the MB \n 2 No power on a chip EC \n 3 Defective chip EC \n 4 Invalid defined "
    "first contact\n 5 Invalid settings for MB\n +++++++++++++++++++++++++++++++++\n\n";

// arrange spoils one thing before the check. red is compared with the whole red log, so nothing
// else may be written in red.
struct RefusedCheck {
    const char* name;
    std::function<void(NuvRig&)> arrange;
    std::string red;  // the whole red text
};

class NuvJtagCheckRefused : public ::testing::TestWithParam<RefusedCheck> {};

// The identification always goes out first, so file problems still show the ID that was read, in
// red, before their own message.
TEST_P(NuvJtagCheckRefused, SendsSpiOnAndTheFailureMarkAndNothingElse) {
    NuvRig r;
    r.Mode();
    GetParam().arrange(r);
    r.Check();
    EXPECT_EQ(r.s.ui.LogText(colors::Red), GetParam().red);
    const auto frames = NuvFrames(r.Wire());
    // There are four head frames and two tail frames; checking six first keeps both slices in
    // range.
    ASSERT_GE(frames.size(), 6u);
    const std::vector<std::string> head(frames.begin(), frames.begin() + 4);
    EXPECT_EQ(head, (std::vector<std::string>{"B", "JX", "J1", "JD FFFFFFFF"}));
    const std::vector<std::string> tail(frames.begin() + 4, frames.end());
    // After the ID only "JS" and "O" follow, so not a single script line is sent, even when the
    // first lines are good.
    EXPECT_EQ(tail, (std::vector<std::string>{"JS", "O"}));
    EXPECT_EQ(r.p().op.outcome, Outcome::Failed);
    EXPECT_TRUE(r.p().CurrentJob.Idle());
    EXPECT_FALSE(r.p().form.Enabled("BitBtn_READ"));
    EXPECT_TRUE(r.p().form.Enabled("BitBtn_CheckConn"));
    EXPECT_FALSE(r.p().link.isOpen);
    EXPECT_FALSE(r.chip().Prepared());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NuvJtagCheckRefused,
    ::testing::Values(
        RefusedCheck{"WrongId",
                     [](NuvRig& r) {
                         // An ID that differs from the expected one only in its lowest bit is
                         // already refused.
                         sim::SimNuvJtagFaults f;
                         f.wrongId = 0x0FE2201E;
                         r.chip().SetFaults(f);
                     },
                     "0FE2201E\n" + kWrongIdText},
        RefusedCheck{"NoController", [](NuvRig& r) { r.Unreachable(); },
                     "FFFFFFFF\n" + kWrongIdText},
        RefusedCheck{"ScriptMissing",
                     [](NuvRig& r) { std::filesystem::remove(r.s.dir / "NUVOTON.vss"); },
                     "0FE2201F\nNot found file/error: NUVOTON.vss\n"},
        RefusedCheck{"ScriptUnreadable",
                     [](NuvRig& r) {
                         // A directory at the script's path keeps the name present but makes
                         // reading fail, and this gives the same message as a missing file.
                         std::filesystem::remove(r.s.dir / "NUVOTON.vss");
                         std::filesystem::create_directory(r.s.dir / "NUVOTON.vss");
                     },
                     "0FE2201F\nNot found file/error: NUVOTON.vss\n"},
        // Refused whole: the good first line is not sent either.
        RefusedCheck{"ScriptWithABadLine",
                     [](NuvRig& r) { r.Script("i 0A\r\nd 0B   00FF0030 04\r\nD 0000005Z\r\n"); },
                     "0FE2201F\nNUVOTON.vss line 3: column 9: 'Z' is not a hexadecimal digit. "
                     "The script was not run.\n"},
        RefusedCheck{"ScriptTooLong", [](NuvRig& r) { r.Script(std::string(200000, ';')); },
                     "0FE2201F\nNUVOTON.vss: the script is 200000 bytes long, more than 131072. "
                     "The script was not run.\n"},
        RefusedCheck{"ScriptWithoutCarriageReturns", [](NuvRig& r) { r.Script("i 0A\nd 0B\n"); },
                     "0FE2201F\nNUVOTON.vss line 1: the line has no carriage return. The script "
                     "was not run.\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// 512 'J' 'R' blocks of 256 bytes make the whole 131072-byte flash, and the gauge counts those
// blocks.
TEST(NuvJtagRead, SavesTheWholeFlashAndEndsInTheDoneState) {
    NuvRig r;
    r.Ready();
    r.Read("chip.bin");

    EXPECT_EQ(r.s.dir.Read("chip.bin"), r.chip().Flash());
    const auto frames = NuvFrames(r.Wire());
    EXPECT_EQ(Count(frames, "JR"), 512u);
    // Apart from the blocks, only "B" and "I" are sent: the identification and the script from the
    // check are not repeated.
    EXPECT_EQ(Without(frames, "JR"), (std::vector<std::string>{"B", "I"}));
    auto& ui = r.s.ui;
    EXPECT_TRUE(ui.HasEntry("Reading Nuvoton ...\n", colors::Blue));
    EXPECT_TRUE(ui.HasEntry("Reading completed successfully.\n", colors::Blue));
    EXPECT_EQ(ui.LogText(colors::Red),
              " ++++++++++++++++++++++++++++++++++\n Please disconnect the power supply\n from "
              "the motherboard!\n ++++++++++++++++++++++++++++++++++\n");
    const auto dialogs = ui.Dialogs();
    ASSERT_EQ(dialogs.size(), 1u);
    // The dialog's suggested name is this prefix alone.
    EXPECT_EQ(dialogs[0].initialName, "NUVOTON_JTAG_");
    EXPECT_EQ(dialogs[0].filter, kNuvotonFilter);
    const auto gauge = ui.GaugeHistory();
    EXPECT_EQ(gauge.back().color, colors::Lime);
    EXPECT_EQ(gauge.back().maximum, 512);
    EXPECT_EQ(gauge.back().progress, 512);
    EXPECT_EQ(r.p().op.outcome, Outcome::Succeeded);
    r.ExpectDoneState();
}

// The script stops before the flash interface is unlocked, yet the check still succeeds, which is
// why Ready leaves the chip unprepared.
TEST(NuvJtagRead, AScriptMissingAStepLeavesTheControllerUnprepared) {
    NuvRig r;
    // The example without the unlocking of the flash interface.
    r.Script("i 0A\r\nd 0B   00FFF000 00\r\nd 0D   A05F0003\r\nd 09\r\nD 00000003\r\n");
    r.Ready();
    EXPECT_FALSE(r.chip().Prepared());
    r.Read("chip.bin");
    // An unprepared controller reads as zeros across all 131072 bytes, and the read still
    // completes and saves them.
    EXPECT_EQ(r.s.dir.Read("chip.bin"), std::vector<uint8_t>(131072, 0x00));
}

TEST(NuvJtagWrite, ErasesThenWritesEveryBlockAndSaysItWasNotReadBack) {
    NuvRig r;
    r.Ready();
    // 1000 bytes: four blocks of data (the fourth padded) and 508 of 0xFF.
    const auto file = Ramp(1000, 3);
    r.s.dir.Write("image.bin", file);
    r.Write("image.bin");

    // Everything past the file's 1000 bytes must read as FFh after the write.
    std::vector<uint8_t> expected(131072, 0xFF);
    std::copy(file.begin(), file.end(), expected.begin());
    EXPECT_EQ(r.chip().Flash(), expected);
    // The expected counts are 32 sectors × 4096 = 131072 bytes erased and 512 blocks × 256 bytes
    // programmed, including the 508 blocks that hold only FFh.
    std::vector<int> sectors(32), blocks(512);
    for (int i = 0; i < 32; ++i) sectors[i] = i;
    for (int i = 0; i < 512; ++i) blocks[i] = i;
    EXPECT_EQ(r.chip().ErasedSectors(), sectors);
    EXPECT_EQ(r.chip().ProgrammedBlocks(), blocks);

    const auto frames = NuvFrames(r.Wire());
    // These counts are the batch sizes from the frame tests: a 125-byte erase batch per sector,
    // one 40-byte set-up batch, and a 335-byte data batch plus a 35-byte commit batch (kind 22h)
    // per block.
    EXPECT_EQ(Count(frames, "JW FE 125"), 32u);
    EXPECT_EQ(Count(frames, "JW FF 40"), 1u);
    EXPECT_EQ(Count(frames, "JW FF 335"), 512u);
    EXPECT_EQ(Count(frames, "JW 22 35"), 512u);
    EXPECT_EQ(frames.back(), "I");

    auto& ui = r.s.ui;
    EXPECT_TRUE(ui.HasEntry("Write to Nuvoton file: " + (r.s.dir / "image.bin").string() + "\n",
                            colors::Black));
    EXPECT_TRUE(ui.HasEntry("Erase blocks... ", colors::Fuchsia));
    EXPECT_TRUE(ui.HasEntry("Erase complete! ", colors::Fuchsia));
    EXPECT_TRUE(ui.LogText(colors::Black).find("    status=00h\n") != std::string::npos);
    EXPECT_TRUE(ui.HasEntry("Write bytes ...\n", colors::Blue));
    EXPECT_TRUE(ui.HasEntry("Write complete! ", colors::Blue));
    // The three messages must appear in this order: the write completes, then the log says there
    // was no read-back, then the power warning.
    const std::string log = ui.LogText();
    const auto complete = log.find("Write complete! ");
    const auto notRead = log.find("The flash was not read back after writing");
    const auto powerOff = log.find(" Please disconnect the power supply");
    ASSERT_NE(notRead, std::string::npos);
    EXPECT_LT(complete, notRead);
    EXPECT_LT(notRead, powerOff);
    EXPECT_EQ(ui.LogText(colors::Red),
              " ++++++++++++++++++++++++++++++++++\n Please disconnect the power supply\n from "
              "the motherboard!\n ++++++++++++++++++++++++++++++++++\n\n");

    // The gauge: fuchsia over 32 erase blocks, then red over 512 blocks.
    const auto gauge = ui.GaugeHistory();
    // The flag latches once any gauge state reaches fuchsia 32 of 32, wherever it falls in the
    // history.
    bool erasePhase = false;
    for (const auto& g : gauge)
        erasePhase =
            erasePhase || (g.color == colors::Fuchsia && g.maximum == 32 && g.progress == 32);
    EXPECT_TRUE(erasePhase);
    EXPECT_EQ(gauge.back().color, colors::Red);
    EXPECT_EQ(gauge.back().maximum, 512);
    EXPECT_EQ(gauge.back().progress, 512);
    EXPECT_EQ(r.p().op.outcome, Outcome::Succeeded);
    r.ExpectDoneState();

    // READ after "Check connection" shows what was written.
    EXPECT_FALSE(r.p().form.Enabled("BitBtn_READ"));
    r.Check();
    ASSERT_TRUE(r.p().form.Enabled("BitBtn_READ"));
    r.Read("back.bin");
    EXPECT_EQ(r.s.dir.Read("back.bin"), expected);
}

// An empty refusal means the file must be accepted and written.
struct FileSizeCase {
    const char* name;
    size_t size;
    uint8_t tailByte;     // the bytes past the flash's size
    std::string refusal;  // empty: written
};

class NuvJtagFileSize : public ::testing::TestWithParam<FileSizeCase> {};

TEST_P(NuvJtagFileSize, TheWholeFileIsCheckedBeforeAnythingIsErased) {
    const FileSizeCase& c = GetParam();
    NuvRig r;
    r.Ready();
    const auto before = r.chip().Flash();
    // The ramp is capped at the flash size and then resized to c.size, so bytes beyond 131072 are
    // tailByte. A size of 0 gives an empty file.
    auto file = Ramp(std::min<size_t>(c.size, 131072), 9);
    file.resize(c.size, c.tailByte);
    r.s.dir.Write("file.bin", file);
    r.Write("file.bin");
    if (c.refusal.empty()) {
        // For the accepted case this drops the 5000-byte FFh tail, so the flash must equal the
        // first 131072 bytes.
        file.resize(131072, 0xFF);
        EXPECT_EQ(r.chip().Flash(), file);
        EXPECT_EQ(r.p().op.outcome, Outcome::Succeeded);
        r.ExpectDoneState();
    } else {
        EXPECT_EQ(r.chip().Flash(), before);
        EXPECT_TRUE(r.chip().ErasedSectors().empty());
        // A refused file sends only "B" and "O", with no identification, erase or data batch.
        EXPECT_EQ(NuvFrames(r.Wire()), (std::vector<std::string>{"B", "O"}));
        EXPECT_EQ(r.s.ui.LogText(colors::Red), c.refusal);
        // The refusal text already says nothing was erased, and the separate line must not repeat
        // it.
        EXPECT_FALSE(r.s.ui.Contains("Nothing was erased.\n")) << "said once, in the refusal";
        EXPECT_EQ(r.p().op.outcome, Outcome::Failed);
        EXPECT_TRUE(r.p().CurrentJob.Idle());
        EXPECT_FALSE(r.p().link.isOpen);
    }
}

// 131072 + 5000 = 136072, the size quoted in the refusal.
INSTANTIATE_TEST_SUITE_P(
    Cases, NuvJtagFileSize,
    ::testing::Values(
        FileSizeCase{"ErasedTail", 131072 + 5000, 0xFF, ""},
        FileSizeCase{"DataInTheTail", 131072 + 5000, 0x00,
                     "The file is 136072 bytes; this chip takes 131072 bytes and the rest of the "
                     "file is not empty (not FFh). Nothing was erased or written.\n"},
        FileSizeCase{"Empty", 0, 0xFF,
                     "The file is 0 bytes (empty); this chip takes 131072 bytes. Nothing was "
                     "erased or written.\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NuvJtagWrite, ABlockAlreadyErasedCountsEvenWhenTheLimitHasPassed) {
    NuvRig r;
    r.Ready();
    // No time at all for each erase block, and an erase that is done at once:
    // the first poll shows the status clear, after the limit.
    NuvJtagStateOf(r.p()).eraseLimitMs = 0;
    r.chip().SetEraseBusy(std::chrono::microseconds(0));
    r.s.dir.Write("image.bin", Ramp(4096));
    r.Write("image.bin");
    // Because the status is already clear at that poll, the block counts as erased rather than
    // timing out.
    EXPECT_FALSE(r.s.ui.Contains("ERASE timeout error"));
    EXPECT_EQ(r.p().op.outcome, Outcome::Succeeded);
    EXPECT_EQ(r.chip().ErasedSectors().size(), 32u);
}

TEST(NuvJtagWrite, TheEraseBatchAnswerIsNotExamined) {
    NuvRig r;
    r.Ready();
    sim::SimNuvJtagFaults f;
    // The fault changes an answer to an erase batch (kind FEh, as in the batch frames). The write
    // still succeeds and erases all 32 sectors, so that answer does not decide the outcome.
    f.badAnswer = sim::SimNuvJtagFaults::BadAnswer{0xFE, 3, 0x00};
    r.chip().SetFaults(f);
    r.s.dir.Write("image.bin", Ramp(300));
    r.Write("image.bin");
    EXPECT_EQ(r.p().op.outcome, Outcome::Succeeded) << r.s.ui.LogText();
    EXPECT_EQ(r.chip().ErasedSectors().size(), 32u);
}

}  // namespace
}  // namespace zjig::test
