// The Nuvoton SPI family: connection check, read into a file, erase, blank
// check, write and verification, the frames on the wire, the gauge phases and
// the external board's supply around them.
#include <gtest/gtest.h>

#include "tests/support/case_name.h"
#include "tests/support/nuvoton_spi_helpers.h"

namespace zjig::test {
namespace {

using ::zjig::test::PrintTo;

using Cmds = std::vector<std::string>;

// The red text for an unreachable chip, whose first three ID bytes all read FFh.
const std::string kNoConnFFFFFF =
    "\n No connection to the NPCE!\n Reading ID -> FFFFFF\n Check ground, soldering NPCE or "
    "chip damaged.\n\n";

struct CheckCase {
    const char* name;
    bool external;
    bool reachable;
    // Any value passes, since only the first three ID bytes are compared.
    uint8_t fourthIdByte;
    bool ok;
    // The exact red log text, empty when the check passes.
    std::string red;
    // Commands after folding. They end in 'I' on success and 'O' on failure, and external cases
    // add ON before the ID read and OFF at the end.
    Cmds wire;
};

class NpceCheck : public ::testing::TestWithParam<CheckCase> {};

TEST_P(NpceCheck, IdentifiesTheFlashAndSendsTheMark) {
    const CheckCase& c = GetParam();
    NpceRig r;
    c.external ? r.ExternalMode() : r.MotherboardMode();
    if (!c.reachable) r.Unreachable();
    r.chip().SetIdLastByte(c.fourthIdByte);

    StartCheck(r.p());

    EXPECT_EQ(r.s.ui.LogText(colors::Red), c.red);
    EXPECT_EQ(
        r.s.ui.HasEntry("Communication with NPCE installed.\nID FLASH EFh 4012h\n", colors::Blue),
        c.ok);
    EXPECT_EQ(r.p().op.outcome, c.ok ? Outcome::Succeeded : Outcome::Failed);
    // In external mode the supply shows as ON and OFF around the check. In motherboard mode SR
    // takes the place of ON and no OFF follows.
    EXPECT_EQ(FoldNpceSupply(NpceCommands(r.Wire())), c.wire);
    r.ExpectIdleWindow();
}

// Each instance is named from its name field, so a failure names its case.
INSTANTIATE_TEST_SUITE_P(
    Cases, NpceCheck,
    ::testing::Values(
        CheckCase{"Motherboard", false, true, 0x00, true, "", {"B", "SR", "NZ", "I"}},
        CheckCase{"AnyFourthByte", false, true, 0xA7, true, "", {"B", "SR", "NZ", "I"}},
        CheckCase{"FourthByteFF", false, true, 0xFF, true, "", {"B", "SR", "NZ", "I"}},
        CheckCase{
            "MotherboardNoChip", false, false, 0x00, false, kNoConnFFFFFF, {"B", "SR", "NZ", "O"}},
        CheckCase{"External", true, true, 0x14, true, "", {"B", "ON", "NZ", "I", "OFF"}},
        CheckCase{"ExternalNoChip",
                  true,
                  false,
                  0x14,
                  false,
                  kNoConnFFFFFF,
                  {"B", "ON", "NZ", "O", "OFF"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NpceCheck, FewerThanFourIdBytesIsNoConnectionWithinTheLimit) {
    NpceRig r;
    r.MotherboardMode();
    // The version text (15 bytes), the acknowledgement of "RESET_ALTERA",
    // then two of the four ID bytes.
    r.s.jig->Serial()->StopAnsweringAfterDeviceBytes(r.s.jig->Serial()->DeviceBytesSent() + 15 + 1 +
                                                     2);
    StartCheck(r.p());
    EXPECT_EQ(r.s.ui.LogText(colors::Red),
              "\n No connection to the NPCE!\n Reading ID -> EF40\n Check ground, soldering "
              "NPCE or chip damaged.\n\n");
    // The log names the answer that never came and the operation it belonged to.
    EXPECT_TRUE(r.s.ui.Contains("no answer: ID bytes (connection check)"));
    EXPECT_EQ(r.p().op.outcome, Outcome::Failed);
    // 'O' is the failure mark the check sends last, as in the unreachable cases above.
    EXPECT_EQ(r.Wire().back(), 'O');
    r.ExpectIdleWindow();
}

TEST(NpceCheck, ReadAndWriteStopAtAFailedCheck) {
    NpceRig r;
    r.MotherboardMode();
    r.Unreachable();
    // Dialog answers are queued anyway, so a file dialog that did open would show up in Dialogs().
    r.s.ui.AnswerSave((r.s.dir / "x.bin").string());
    StartRead(r.p());
    r.s.ui.AnswerOpen((r.s.dir / "x.bin").string());
    StartWrite(r.p());
    EXPECT_TRUE(r.s.ui.Dialogs().empty());
    // Both operations run the check first. With the chip unreachable, neither opens a dialog nor
    // starts a job thread, and the wire holds two failed checks and no erase.
    EXPECT_EQ(r.p().jobs.ThreadsStarted(), 0);
    EXPECT_EQ(NpceCommands(r.Wire()), (Cmds{"B", "SR", "NZ", "O", "B", "SR", "NZ", "O"}));
    EXPECT_EQ(r.chip().Erases(), 0);
    r.ExpectIdleWindow();
}

// The progress values a gauge colour went through, without repeats.
std::vector<int> ProgressIn(const std::vector<GaugeState>& history, Rgb color, int maximum) {
    std::vector<int> out;
    // Filters on both colour and maximum so one phase's gauge is not mixed with another's. Only
    // changes are kept: 0, 0, 1, 1, 2 becomes 0, 1, 2.
    for (const auto& g : history)
        if (g.color == color && g.maximum == maximum && (out.empty() || out.back() != g.progress))
            out.push_back(g.progress);
    return out;
}

std::vector<int> Steps(int step, int last) {
    std::vector<int> v;
    // Steps(2, 4) gives 0, 2, 4. last is included only when it is a multiple of step.
    for (int i = 0; i <= last; i += step) v.push_back(i);
    return v;
}

TEST(NpceRead, FileHoldsTheFlashAndTheWireFollowsTheProtocol) {
    NpceRig r;
    r.MotherboardMode();
    r.Read("chip.bin");

    EXPECT_EQ(r.s.dir.Read("chip.bin"), r.chip().Flash());
    const auto dialogs = r.s.ui.Dialogs();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].title, "Save file");
    EXPECT_EQ(dialogs[0].initialName, "NUVOTON_SPI_");
    EXPECT_EQ(dialogs[0].defaultExt, ".bin");
    EXPECT_EQ(dialogs[0].filter, "BIN file NUVOTON (*.bin)|*.bin|other|*.*");
    EXPECT_TRUE(
        r.s.ui.HasEntry("Save the file: " + (r.s.dir / "chip.bin").string() + "\n", colors::Black));
    EXPECT_TRUE(r.s.ui.HasEntry("Reading Nuvoton ...\n", colors::Blue));
    EXPECT_TRUE(r.s.ui.HasEntry("Reading completed successfully.\n", colors::Blue));
    EXPECT_EQ(r.s.ui.LogText(colors::Red), "");

    // 'N' 'r' starts the stream and brings the first block, and 255 'r' requests fetch the rest.
    // That makes 256 blocks of 512 bytes, the 131072-byte flash. '-' ends the stream and 'I' marks
    // success.
    EXPECT_EQ(FoldRuns(NpceCommands(r.Wire())),
              (Cmds{"B", "SR", "NZ", "I", "Nr", "r x255", "-", "I"}));
    EXPECT_EQ(r.p().op.outcome, Outcome::Succeeded);
    // The gauge runs lime to 512 in steps of two.
    EXPECT_EQ(ProgressIn(r.s.ui.GaugeHistory(), colors::Lime, 512), Steps(2, 512));
    r.ExpectIdleWindow();
}

TEST(NpceRead, FinalStatusZeroReportsCompletionThenCorruptedData) {
    NpceRig r;
    r.MotherboardMode();
    // The final status after '-' is forced to 0. The file is still written in full, but the
    // completion line is then directly followed by a red timeout line.
    r.Inject([](auto& f) { f.badReadStatus = true; });
    r.Read("chip.bin");

    EXPECT_EQ(r.s.dir.Read("chip.bin"), r.chip().Flash());
    const auto entries = r.s.ui.Entries();
    auto done = std::find_if(entries.begin(), entries.end(), [](const LogEntry& e) {
        return e.text == "Reading completed successfully.\n" && e.color == colors::Blue;
    });
    ASSERT_NE(done, entries.end());
    ASSERT_NE(done + 1, entries.end());
    EXPECT_EQ((done + 1)->text, "ERROR timeout. Corrupted data !?\n");
    EXPECT_EQ((done + 1)->color, colors::Red);
    // The failure mark 'O' is the last host byte, after the whole read.
    EXPECT_EQ(r.Wire().back(), 'O');
    EXPECT_EQ(r.p().op.outcome, Outcome::Failed);
    r.ExpectIdleWindow();
}

std::vector<uint8_t> Pattern(size_t n) {
    std::vector<uint8_t> v(n);
    // i*7 repeats every 256 bytes, and i>>9 adds one more for each 512-byte block, so neighbouring
    // read blocks differ in every byte. For example, byte 0 is 1, byte 1 is 8 and byte 512 is 2.
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 7 + (i >> 9) + 1);
    return v;
}

// The host's bytes from the 'N' 'w' on: 512 blocks of the image, each but the
// last followed by 'w', then 0x07.
void ExpectWriteStream(const std::vector<uint8_t>& wire, const std::vector<uint8_t>& image) {
    const std::vector<uint8_t> nw = {'N', 'w'};
    auto at = std::search(wire.begin(), wire.end(), nw.begin(), nw.end());
    ASSERT_NE(at, wire.end());
    // Blocks start right after 'N' 'w'. Each takes 257 wire bytes, its 256 image bytes plus the
    // 'w' or 0x07 that follows, hence the step of 257.
    size_t pos = static_cast<size_t>(at - wire.begin()) + 2;
    for (int n = 0; n < 512; ++n) {
        // Stops the helper before indexing past the wire when fewer than 512 blocks were sent.
        ASSERT_LE(pos + 257, wire.size());
        ASSERT_TRUE(std::equal(image.begin() + n * 256, image.begin() + n * 256 + 256,
                               wire.begin() + static_cast<long>(pos)))
            << "block " << n;
        ASSERT_EQ(wire[pos + 256], n < 511 ? 'w' : 0x07) << "after block " << n;
        pos += 257;
    }
}

TEST(NpceWrite, ShortFileIsPaddedWrittenAndVerified) {
    NpceRig r;
    r.MotherboardMode();
    const auto file = Pattern(100000);
    r.s.dir.Write("image.bin", file);
    r.Write("image.bin");

    // The chip holds 131072 bytes, so the 31072 bytes after the 100000-byte file must read FFh,
    // matching the padding message below.
    std::vector<uint8_t> expected(131072, 0xFF);
    std::copy(file.begin(), file.end(), expected.begin());
    EXPECT_EQ(r.chip().Flash(), expected);
    EXPECT_EQ(r.s.ui.LogText(colors::Red), "");
    EXPECT_EQ(r.p().op.outcome, Outcome::Succeeded);
    const auto dialogs = r.s.ui.Dialogs();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].title, "Read file");
    EXPECT_EQ(dialogs[0].initialName, "");
    EXPECT_EQ(dialogs[0].filter, "BIN file NUVOTON (*.bin)|*.bin|other|*.*");

    // The lines in their order (timestamps and the driver lines aside).
    std::vector<std::string> lines;
    for (const auto& e : r.s.ui.Entries())
        if (e.color == colors::Blue) lines.push_back(e.text);
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "Communication with NPCE installed.\nID FLASH EFh 4012h\n", "Erase ...\n",
                         "Check clear data ...\n", "All data is clear!\n", "Write ...\n",
                         "Verify ...\n", "Nuvoton chip is programmed succesfully!\n"}));
    EXPECT_TRUE(r.s.ui.HasEntry("Write to Nuvoton file: " + (r.s.dir / "image.bin").string() + "\n",
                                colors::Black));
    EXPECT_TRUE(r.s.ui.HasEntry("The file is 100000 bytes; 31072 bytes are filled with FFh.\n",
                                colors::Black));

    const auto wire = r.Wire();
    // Ne erases, Nx runs the blank check, then 'N' 'w' streams 512 blocks of 256 bytes ended by
    // 0x07. A full read stream follows for the verification.
    EXPECT_EQ(FoldRuns(NpceCommands(wire)), (Cmds{"B", "SR", "NZ", "I", "Ne", "Nx", "Nw",
                                                  "blocks x512", "07", "Nr", "r x255", "-", "I"}));
    ExpectWriteStream(wire, expected);

    // The write's gauge runs red to 512 in steps of one, the verification's
    // yellow to 256.
    const auto history = r.s.ui.GaugeHistory();
    auto red = Steps(1, 512);
    red.push_back(0);  // the verification resets the progress before it turns yellow
    EXPECT_EQ(ProgressIn(history, colors::Red, 512), red);
    auto yellow = ProgressIn(history, colors::Yellow, 256);
    // The verification's yellow gauge moves one step per 512-byte read block, 256 in all.
    EXPECT_EQ(yellow, Steps(1, 256));
    r.ExpectIdleWindow();
}

struct SizeCase {
    const char* name;
    std::vector<uint8_t> file;
    std::string red;  // empty: written
};

// The one rule for image sizes: a longer file is written only when its
// surplus is erased (FFh); an empty file is refused. A refused file ends the
// operation before the erase.
TEST(NpceWrite, FileSizeRule) {
    // The exact chip size with 3000 FFh bytes appended. It must be written as if it were
    // Pattern(131072).
    auto longerErased = Pattern(131072);
    longerErased.resize(131072 + 3000, 0xFF);
    // The same length, but the surplus continues the pattern and so holds non-FFh bytes.
    auto longerWithData = Pattern(131072 + 3000);
    const std::vector<SizeCase> cases = {
        {"LongerWithErasedSurplus", longerErased, ""},
        {"LongerWithData", longerWithData,
         "The file is 134072 bytes; this chip takes 131072 bytes and the rest of the file is not "
         "empty (not FFh). Nothing was erased or written.\n"},
        {"Empty",
         {},
         "The file is 0 bytes (empty); this chip takes 131072 bytes. Nothing was erased or "
         "written.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NpceRig r;
        r.MotherboardMode();
        const auto before = r.chip().Flash();
        r.s.dir.Write("image.bin", c.file);
        r.Write("image.bin");
        EXPECT_EQ(r.s.ui.LogText(colors::Red), c.red);
        if (c.red.empty()) {
            EXPECT_EQ(r.chip().Flash(), Pattern(131072));
            EXPECT_EQ(r.p().op.outcome, Outcome::Succeeded);
        } else {
            EXPECT_EQ(r.chip().Flash(), before);
            EXPECT_EQ(r.chip().Erases(), 0);
            EXPECT_EQ(NpceCommands(r.Wire()), (Cmds{"B", "SR", "NZ", "I", "O"}));
            EXPECT_EQ(r.p().op.outcome, Outcome::Failed);
            EXPECT_EQ(r.p().jobs.ThreadsStarted(), 0);
        }
        r.ExpectIdleWindow();
    }
}

TEST(NpceWrite, MismatchInTheThirdVerificationBlockStopsThere) {
    NpceRig r;
    r.MotherboardMode();
    // A cell of the third 512-byte block whose bit 0 cannot be programmed.
    auto image = std::vector<uint8_t>(131072, 0x00);
    r.s.dir.Write("image.bin", image);
    r.Inject([](auto& f) {
        // Offset 2*512+17 = 1041 = 0x411, inside the third 512-byte block. Bit 0 is stuck at 1
        // there, so the 0x00 written reads back as 0x01.
        f.stuckOffset = 2 * 512 + 17;
        f.stuckMask = 0x01;
        f.stuckLevel = true;
    });
    r.Write("image.bin");

    EXPECT_EQ(r.s.ui.LogText(colors::Red), "*** Data is written incorrectly ***\n");
    EXPECT_TRUE(r.s.ui.Contains(
        "first difference at offset 0x00411, block 3 of 256: written 0x00, read 0x01"));
    const auto cmds = FoldRuns(NpceCommands(r.Wire()));
    // The verification stopped after two 'r' requests, i.e. at the third block, then ended the
    // stream with '-' and sent 'O'.
    const Cmds tail(cmds.end() - 5, cmds.end());
    EXPECT_EQ(tail, (Cmds{"07", "Nr", "r x2", "-", "O"}));
    // Yellow reaches 3 at the failing block and goes no further.
    EXPECT_EQ(ProgressIn(r.s.ui.GaugeHistory(), colors::Yellow, 256),
              (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(r.p().op.outcome, Outcome::Failed);
    r.ExpectIdleWindow();
}

TEST(NpceWrite, BlankCheckWaitsForBothAnswerBytes) {
    NpceRig r;
    r.MotherboardMode();
    r.s.dir.Write("image.bin", Pattern(131072));
    // The second byte of the blank check comes well after the first.
    r.Inject([](auto& f) { f.blankCheckSecondByteDelay = std::chrono::milliseconds(150); });
    // The write must still succeed, so the blank check has to hold out for the late byte instead
    // of failing or leaving it in the queue.
    r.Write("image.bin");
    EXPECT_EQ(r.s.ui.LogText(colors::Red), "");
    EXPECT_EQ(r.chip().Flash(), Pattern(131072));
    EXPECT_EQ(r.p().op.outcome, Outcome::Succeeded);
    r.ExpectIdleWindow();
}

TEST(NpceWrite, EraseRunsInTheJobAndTheWindowThreadReturnsAtOnce) {
    // Limits no loaded run reaches: the job is held by the silent erase until
    // the JIG is unplugged below.
    NpceRig r(kFarLimit.count() * 1000, kFarLimit.count() * 1000);
    r.MotherboardMode();
    r.s.dir.Write("image.bin", Pattern(131072));
    // The chip never answers the erase, so the job blocks there until the unplug below.
    r.Inject([](auto& f) { f.eraseSilent = true; });
    r.s.ui.AnswerOpen((r.s.dir / "image.bin").string());
    StartWrite(r.p());
    // Back from the click while the chip has not answered the erase: the job
    // waits for it, not the window thread.
    EXPECT_TRUE(r.p().CurrentJob.Is("WRITE_NUVOTON_SPI"));
    EXPECT_TRUE(r.s.ui.HasEntry("Erase ...\n", colors::Blue));
    EXPECT_FALSE(r.p().form.Enabled("CBox_Selector"));
    EXPECT_FALSE(MayClose(r.p()));
    // While the job runs, further Read and Check clicks open nothing, so the write's own Open
    // dialog stays the only one.
    StartRead(r.p());
    StartCheck(r.p());
    EXPECT_EQ(r.s.ui.Dialogs().size(), 1u);
    // Unplugging ends the job's erase wait with a disconnect, which the job reports, letting the
    // rig reach idle.
    r.s.jig->Serial()->Unplug();
    ASSERT_TRUE(r.s.WaitIdle());

    // The refused close request said why, then the job's failure.
    EXPECT_EQ(
        r.s.ui.LogText(colors::Red),
        std::string(kCloseWhileJobRuns) + "** Lost contact with the chip or ERROR timeout **\n");
    EXPECT_TRUE(r.s.ui.Contains("JIG disconnected: answer to the erase 'N' 'e' (erase)"));
    // The erase command, when the job had sent it before the JIG was
    // unplugged, is the last thing on the wire: nothing was written.
    auto cmds = FoldRuns(NpceCommands(r.Wire()));
    // The job may or may not have sent Ne before the unplug, so both four and five commands are
    // accepted.
    if (cmds.size() == 5) {
        EXPECT_EQ(cmds.back(), "Ne");
    }
    cmds.resize(std::min<size_t>(cmds.size(), 4));
    EXPECT_EQ(cmds, (Cmds{"B", "SR", "NZ", "I"}));
    EXPECT_EQ(r.chip().WriteStreams(), 0);
    EXPECT_EQ(r.p().jobs.ThreadsStarted(), 1);
    r.ExpectIdleWindow();
}

TEST(NpceExternal, SupplyIsOnAroundTheCheckAndAgainAroundTheRead) {
    NpceRig r;
    r.ExternalMode();
    r.Read("chip.bin");
    EXPECT_EQ(r.s.dir.Read("chip.bin"), r.chip().Flash());
    EXPECT_EQ(FoldRuns(FoldNpceSupply(NpceCommands(r.Wire()))),
              (Cmds{"B", "ON", "NZ", "I", "OFF", "ON", "Nr", "r x255", "-", "I", "OFF"}));
    // CPLD registers 8 to 11 must read 0 once the run ends. The other external tests check the
    // same.
    for (uint8_t reg : {8, 9, 10, 11}) EXPECT_EQ(r.s.jig->CpldRegister(reg), 0) << int(reg);
    r.ExpectIdleWindow();
}

TEST(NpceExternal, MirroredBoardIsReadWithItsOwnSupplyContacts) {
    NpceRig r;
    r.ExternalMode(true);
    r.Read("chip.bin");
    EXPECT_EQ(r.s.dir.Read("chip.bin"), r.chip().Flash());
    EXPECT_EQ(r.s.ui.LogText(colors::Red), "");
    EXPECT_EQ(r.p().op.outcome, Outcome::Succeeded);
    for (uint8_t reg : {8, 9, 10, 11}) EXPECT_EQ(r.s.jig->CpldRegister(reg), 0) << int(reg);
    r.ExpectIdleWindow();
}

TEST(NpceExternal, WriteSwitchesTheSupplyOffAtTheEnd) {
    NpceRig r;
    r.ExternalMode();
    r.s.dir.Write("image.bin", Pattern(131072));
    r.Write("image.bin");
    EXPECT_EQ(r.chip().Flash(), Pattern(131072));
    EXPECT_EQ(FoldRuns(FoldNpceSupply(NpceCommands(r.Wire()))),
              (Cmds{"B", "ON", "NZ", "I", "OFF", "ON", "Ne", "Nx", "Nw", "blocks x512", "07", "Nr",
                    "r x255", "-", "I", "OFF"}));
    for (uint8_t reg : {8, 9, 10, 11}) EXPECT_EQ(r.s.jig->CpldRegister(reg), 0) << int(reg);
    r.ExpectIdleWindow();
}

TEST(NpceExternal, SupplyIsSwitchedOffWhenTheEraseFails) {
    NpceRig r;
    r.ExternalMode();
    r.s.dir.Write("image.bin", Pattern(131072));
    r.Inject([](auto& f) { f.eraseFails = true; });
    r.Write("image.bin");
    EXPECT_EQ(FoldNpceSupply(NpceCommands(r.Wire())),
              (Cmds{"B", "ON", "NZ", "I", "OFF", "ON", "Ne", "OFF", "O"}));
    r.ExpectIdleWindow();
}

// Without an erase the flash programs by AND: what was there stays in the
// zero bits, and only a verification shows it.
TEST(NpceSimulator, WriteWithoutEraseKeepsTheOldZeroBits) {
    NpceRig r;
    // Every cell starts at 0x0F. Writing 0xF0 without an erase ANDs each cell down to 0x00.
    r.chip().SetFlash(std::vector<uint8_t>(131072, 0x0F));
    ASSERT_TRUE(OpenJigLink(r.p(), false));
    JigLink& link = r.p().link;
    NpceStartWriteStream(link);
    std::vector<uint8_t> block(256, 0xF0);
    // Drives the stream by hand: wait for '*', send a 256-byte block, and request the next with
    // 'w' except after the last of 512. Then 0x07 ends the data.
    for (int n = 0; n < 512; ++n) {
        ASSERT_EQ(NpceWaitReady(link), '*');
        ASSERT_EQ(NpceWriteBlock(link, block.data()), 1);
        if (n < 511) NpceRequestNextWrite(link);
    }
    NpceEndWriteData(link);
    EXPECT_EQ(r.chip().Flash(), std::vector<uint8_t>(131072, 0x00));
    // The blank check answers 0 on the programmed flash and 1 once the erase has returned 1.
    EXPECT_EQ(NpceBlankCheck(link), 0);
    EXPECT_EQ(NpceErase(link), 1);
    EXPECT_EQ(NpceBlankCheck(link), 1);
    CloseJigLink(r.p());
}

}  // namespace
}  // namespace zjig::test
