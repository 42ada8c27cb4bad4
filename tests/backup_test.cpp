// The chip's image kept before every write: what the backup holds for every
// family that can read, that it is a step of the write (after the check and
// the file, within the write's session, without instructions of its own),
// where it goes and how it is named, and what a failed backup read leaves of
// the write in the window and in the terminal.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <set>
#include <tuple>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/backup.h"
#include "app/fingerprint.h"
#include "app/image_content.h"
#include "app/main_form.h"
#include "app/open_file.h"
#include "app/program.h"
#include "cli/command.h"
#include "cli/runner.h"
#include "cli/terminal_ui.h"
#include "compose/subsystems.h"
#include "sim/bench.h"
#include "sim/edid/sim_edid.h"
#include "sim/ene/sim_ene.h"
#include "sim/ite/sim_ite.h"
#include "sim/mec/sim_mec.h"
#include "sim/nuvoton_jtag/sim_nuvoton_jtag.h"
#include "sim/nuvoton_spi/sim_nuvoton_spi.h"
#include "sim/sim_driver.h"
#include "sim/sim_jig.h"
#include "tests/support/case_name.h"
#include "tests/support/ene_helpers.h"
#include "tests/support/fixture.h"
#include "tests/support/platform_files.h"
#include "tests/support/terminal_rig.h"

namespace zjig::test {
namespace {

using ::zjig::test::PrintTo;

using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::vector<uint8_t> Pattern(size_t size, unsigned seed) {
    std::vector<uint8_t> v(size);
    for (size_t i = 0; i < size; ++i) v[i] = static_cast<uint8_t>(i * 31 + seed + (i >> 9));
    return v;
}

struct FamilyCase {
    const char* name;
    std::vector<std::string> args;  // {image}: the image file
    size_t imageSize;               // bytes of the image written
    size_t backupSize;              // bytes the family's read keeps
    // The chip's contents (from its start) in the simulator's model.
    std::function<std::vector<uint8_t>(sim::SimJig&)> chip;
    std::string writtenLine;  // the write's own last success line
    std::string fileStart;    // how the backup file's name starts
    // The chip's reads so far in the simulator's model (streams or blocks).
    std::function<int(sim::SimJig&)> reads;
    // The write's closing box asks to disconnect the motherboard's supply
    // (once, after writtenLine).
    bool closingBox = false;
    // What the technician's disconnecting of the supply does to the chip in
    // the simulator's model; nullptr: nothing that matters to it.
    std::function<void(sim::SimJig&)> supplyCut;
    // Checks in the simulator's model that the write ran with the chip as
    // its preparation left it (one session); nullptr: nothing is prepared.
    std::function<void(sim::SimJig&)> expectOneSession;
    // The simulated chip set up before the run (another kind of chip).
    std::function<void(sim::SimJig&)> setup = nullptr;
};

void PrintTo(const FamilyCase& c, std::ostream* os) { *os << c.name; }

const std::vector<std::string> kEneArgs = {"ene",      "write",   "{image}", "--board",
                                           "LA-8681P", "--cable", "30"};

std::vector<FamilyCase> Families() {
    std::vector<FamilyCase> cases = {
        {"Ene", kEneArgs, 70000, 131072, [](sim::SimJig& j) { return sim::EneChip(j).Flash(); },
         "Writing and verify is OK !\n", "ene-LA-8681P_JKB1-",
         [](sim::SimJig& j) { return sim::EneChip(j).ReadStreams(); }, false, nullptr, nullptr},
        {"Ite",
         {"ite", "write", "{image}", "--board", "Example ITE board A", "--cable", "30"},
         70000,
         131072,
         [](sim::SimJig& j) { return sim::IteChip(j).Flash(); },
         "The data is the same!\n",
         "ite-Example_ITE_board_A",
         [](sim::SimJig& j) { return sim::IteChip(j).ReadBlocks(); },
         false,
         nullptr,
         // The write follows the one identification of the operation.
         [](sim::SimJig& j) { EXPECT_EQ(sim::IteChip(j).Identifications(), 1); }},
        {"NuvotonSpi",
         {"nuvoton-spi", "write", "{image}"},
         70000,
         131072,
         [](sim::SimJig& j) { return sim::NpceChip(j).Flash(); },
         "Nuvoton chip is programmed succesfully!\n",
         "nuvoton-spi-chip-",
         [](sim::SimJig& j) { return sim::NpceChip(j).ReadStreams(); },
         false,
         nullptr,
         nullptr},
        {"NuvotonJtag",
         {"nuvoton-jtag", "write", "{image}", "--board", "JKB1"},
         70000,
         131072,
         [](sim::SimJig& j) { return sim::NuvJtagChip(j).Flash(); },
         "Write complete! ",
         "nuvoton-jtag-",
         [](sim::SimJig& j) { return sim::NuvJtagChip(j).ReadBlocks(); },
         true,
         [](sim::SimJig& j) { sim::NuvJtagChip(j).PowerCycle(); },
         // Every sector erased and block programmed in the session that
         // "Check connection" and its script prepared (the first).
         [](sim::SimJig& j) { EXPECT_EQ(sim::NuvJtagChip(j).WriteSessions(), std::set<int>{1}); }},
        {"Mec",
         {"mec", "write", "{image}", "--mec-chip", "B128"},
         70000,
         131072,
         [](sim::SimJig& j) { return sim::MecChip(j).Flash(); },
         "",
         "mec-EXAMPLE-MEC-B128-",
         [](sim::SimJig& j) { return sim::MecChip(j).ReadStreams(); },
         false,
         nullptr,
         // The erase and write in the JTAG session the ID read and the
         // protection check opened.
         [](sim::SimJig& j) { EXPECT_EQ(j.Jtag().sessions, 1); }},
        {"Edid",
         {"edid", "write", "{image}"},
         256,
         256,
         [](sim::SimJig& j) {
             std::lock_guard lock(j.StateMutex());
             const auto& b = sim::EdidPanel(j).bytes;
             return std::vector<uint8_t>(b.begin(), b.end());
         },
         "Writing data to EEPROM is completed successfully.\n",
         "edid-chip-",
         [](sim::SimJig& j) {
             std::lock_guard lock(j.StateMutex());
             return sim::EdidPanel(j).reads;
         },
         false,
         nullptr,
         nullptr},
    };
    // The IT8580 reads and writes with frames of its own.
    FamilyCase it8580 = cases[1];
    it8580.name = "It8580";
    it8580.writtenLine = "Verify, please wait ... ";
    it8580.setup = [](sim::SimJig& j) { sim::IteChip(j).Make8580(); };
    cases.push_back(it8580);
    return cases;
}

std::string FamilyName(const ::testing::TestParamInfo<FamilyCase>& info) { return info.param.name; }

constexpr const char* kBackupFirstLine = "Reading the chip into a backup before writing ...\n";

class BackupOfEveryFamily : public ::testing::TestWithParam<FamilyCase> {};

// The backup is the chip as it was; the write then goes on as it always does.
TEST_P(BackupOfEveryFamily, HoldsTheChipAsItWasBeforeTheWrite) {
    const FamilyCase& c = GetParam();
    TerminalRig r;
    if (c.setup) c.setup(*r.jig);
    const std::vector<uint8_t> image = Pattern(c.imageSize, 7);
    r.dir.Write("image.bin", image);
    const std::vector<uint8_t> before = c.chip(*r.jig);
    ASSERT_NE(std::vector<uint8_t>(before.begin(), before.begin() + c.imageSize), image);

    ASSERT_EQ(r.Run(c.args), 0) << ReadAll(r.out) << ReadAll(r.err);

    const auto backups = r.Backups();
    ASSERT_EQ(backups.size(), 1u);
    const std::string name = backups[0].filename().string();
    EXPECT_EQ(name.rfind(c.fileStart, 0), 0u) << name;
    const std::vector<uint8_t> kept = r.dir.Read("backups/" + name);
    ASSERT_EQ(kept.size(), c.backupSize);
    EXPECT_TRUE(std::equal(kept.begin(), kept.end(), before.begin())) << "the chip before";

    const std::vector<uint8_t> after = c.chip(*r.jig);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), after.begin())) << "the image written";

    const std::string out = ReadAll(r.out);
    // The backup read's fingerprint and content line of the chip as it was,
    // then the path.
    const size_t printAt = out.find(FingerprintLine(FingerprintOf(before.data(), c.backupSize)) +
                                    ContentLine(AnalyseImage(before.data(), c.backupSize)));
    ASSERT_NE(printAt, std::string::npos) << out;
    const size_t keptAt = out.find("Backup of the chip: " + backups[0].string() + "\n", printAt);
    ASSERT_NE(keptAt, std::string::npos) << out;
    EXPECT_NE(out.find(c.writtenLine, keptAt), std::string::npos) << out;
}

// The backup is a step of the write: the file is chosen before it, it tells
// the technician nothing to do (a technician who does what the log says
// would otherwise cut the supply before the erase), it leaves the buttons as
// they are, and the write runs in the session its check prepared.
TEST_P(BackupOfEveryFamily, IsAStepOfTheWriteWithinItsSession) {
    const FamilyCase& c = GetParam();
    TerminalRig r;
    if (c.setup) c.setup(*r.jig);
    const std::vector<uint8_t> image = Pattern(c.imageSize, 11);
    r.dir.Write("image.bin", image);
    // The main buttons as the backup starts and as it ends.
    const char* buttons[] = {"BitBtn_READ", "BitBtn_WRITE", "BitBtn_CheckConn", "BitBtn_Settings",
                             "BitBtn_SendSettings"};
    auto snapshot = [&] {
        std::vector<bool> on;
        for (const char* b : buttons) on.push_back(r.program->form.Enabled(b));
        return on;
    };
    std::vector<bool> atStart, atEnd;
    std::atomic<int> boxes{0};
    r.ui.onEntry = [&](const std::string& text) {
        if (text == kBackupFirstLine) atStart = snapshot();
        if (text.rfind("Backup of the chip: ", 0) == 0) atEnd = snapshot();
        if (text.find("Please disconnect the power supply") != std::string::npos) {
            ++boxes;
            if (c.supplyCut) c.supplyCut(*r.jig);
        }
    };

    ASSERT_EQ(r.Run(c.args), 0) << ReadAll(r.out) << ReadAll(r.err);

    const std::string out = ReadAll(r.out);
    const size_t file = out.find("file: " + (r.dir / "image.bin").string());
    const size_t first = out.find(kBackupFirstLine);
    const size_t last = out.find("Backup of the chip: ");
    ASSERT_NE(file, std::string::npos) << out;
    ASSERT_NE(first, std::string::npos) << out;
    ASSERT_NE(last, std::string::npos) << out;
    EXPECT_LT(file, first) << "the file is chosen and loaded before the backup";
    std::string step = out.substr(first, last - first);
    for (auto& ch : step) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    EXPECT_EQ(step.find("connect"), std::string::npos) << step;
    EXPECT_EQ(step.find("check connection"), std::string::npos) << step;
    EXPECT_EQ(atStart, atEnd) << "the backup changed the buttons";

    // The write's own closing box, once, at its end.
    EXPECT_EQ(boxes.load(), c.closingBox ? 1 : 0) << out;
    if (c.closingBox) {
        EXPECT_LT(out.find(c.writtenLine, last), out.find("Please disconnect the power supply"));
    }
    const std::vector<uint8_t> after = c.chip(*r.jig);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), after.begin())) << "the image written";
    if (c.expectOneSession) c.expectOneSession(*r.jig);
}

INSTANTIATE_TEST_SUITE_P(Families, BackupOfEveryFamily, ::testing::ValuesIn(Families()),
                         FamilyName);

// WRITE refused at its file (the dialog cancelled, or a file the size rule
// refuses) ends there: nothing read, nothing written, no backup file.
enum class Refusal { Cancelled, EmptyFile };

void PrintTo(Refusal r, std::ostream* os) {
    *os << (r == Refusal::Cancelled ? "Cancelled" : "EmptyFile");
}

class WriteRefusedAtItsFile : public ::testing::TestWithParam<std::tuple<FamilyCase, Refusal>> {};

TEST_P(WriteRefusedAtItsFile, ReadsNothingAndLeavesNoBackup) {
    const auto& [c, refusal] = GetParam();
    TerminalRig r;
    if (c.setup) c.setup(*r.jig);
    if (refusal == Refusal::Cancelled) {
        r.dir.Write("image.bin", Pattern(c.imageSize, 5));
        r.ui.cancelOpen = true;
    } else {
        r.dir.Write("image.bin", std::string());
    }
    const std::vector<uint8_t> before = c.chip(*r.jig);

    EXPECT_EQ(r.Run(c.args), 1);

    const std::string out = ReadAll(r.out);
    EXPECT_EQ(out.find(kBackupFirstLine), std::string::npos) << out;
    EXPECT_TRUE(r.Backups().empty());
    EXPECT_EQ(c.reads(*r.jig), 0) << out;
    EXPECT_EQ(c.chip(*r.jig), before);
    EXPECT_TRUE(r.program->CurrentJob.Idle());
    EXPECT_FALSE(r.program->link.isOpen);
}

INSTANTIATE_TEST_SUITE_P(Families, WriteRefusedAtItsFile,
                         ::testing::Combine(::testing::ValuesIn(Families()),
                                            ::testing::Values(Refusal::Cancelled,
                                                              Refusal::EmptyFile)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) == Refusal::Cancelled ? "Cancelled"
                                                                                   : "EmptyFile");
                         });

// ITE knows the chip's size only from its identification: a file with data
// beyond it is refused then, still before the backup.
TEST(WriteRefusedAtItsFile, IteDataBeyondTheChipIsRefusedBeforeTheBackup) {
    TerminalRig r;
    r.dir.Write("image.bin", Pattern(196608, 3));
    const std::vector<uint8_t> before = sim::IteChip(*r.jig).Flash();

    EXPECT_EQ(r.Run({"ite", "write", "{image}", "--board", "Example ITE board A", "--cable", "30"}),
              1);

    const std::string out = ReadAll(r.out);
    EXPECT_NE(out.find("Received ITE ID"), std::string::npos) << out;
    EXPECT_EQ(out.find(kBackupFirstLine), std::string::npos) << out;
    EXPECT_TRUE(r.Backups().empty());
    EXPECT_EQ(sim::IteChip(*r.jig).ReadBlocks(), 0);
    EXPECT_EQ(sim::IteChip(*r.jig).Erases(), 0);
    EXPECT_EQ(sim::IteChip(*r.jig).Flash(), before);
}

// ENE with a read that fails at its fourth block ('?' answered 'E'): the
// write's own stream needs no '?', so only the backup read fails.
void FailTheRead(sim::SimJig& jig) {
    sim::SimEneFaults f;
    f.badQuestionAt = 3;
    sim::EneChip(jig).SetFaults(f);
}

struct TerminalFailureCase {
    const char* name;
    bool noBackup;
    int status;
    bool written;
};

void PrintTo(const TerminalFailureCase& c, std::ostream* os) { *os << c.name; }

class BackupReadFailsInTheTerminal : public ::testing::TestWithParam<TerminalFailureCase> {};

// The terminal cannot ask: without --no-backup nothing is erased and the exit
// status says it failed; --no-backup writes without reading at all.
TEST_P(BackupReadFailsInTheTerminal, WritesOnlyWithNoBackup) {
    const TerminalFailureCase& c = GetParam();
    TerminalRig r;
    const std::vector<uint8_t> image = Pattern(70000, 3);
    r.dir.Write("image.bin", image);
    FailTheRead(*r.jig);
    const std::vector<uint8_t> before = sim::EneChip(*r.jig).Flash();
    std::vector<std::string> args = kEneArgs;
    if (c.noBackup) args.push_back("--no-backup");

    EXPECT_EQ(r.Run(args), c.status);

    const std::string out = ReadAll(r.out), err = ReadAll(r.err);
    const auto& chip = sim::EneChip(*r.jig);
    EXPECT_EQ(chip.WriteStreams(), c.written ? 1 : 0) << out;
    const std::vector<uint8_t> after = chip.Flash();
    if (c.written) {
        EXPECT_TRUE(std::equal(image.begin(), image.end(), after.begin()));
        EXPECT_EQ(out.find("backup"), std::string::npos) << "no backup was tried\n" << out;
        // Only the write's own verification read the chip.
        EXPECT_EQ(chip.ReadStreams(), 1);
    } else {
        EXPECT_EQ(after, before);
        EXPECT_NE(out.find("The chip could not be read for a backup.\n"), std::string::npos) << out;
        EXPECT_NE(out.find("Nothing was erased or written.\n"), std::string::npos) << out;
        EXPECT_NE(err.find("--no-backup"), std::string::npos) << err;
    }
    EXPECT_TRUE(r.Backups().empty()) << "no partial image under a backup's name";
    EXPECT_TRUE(r.program->CurrentJob.Idle());
}

INSTANTIATE_TEST_SUITE_P(Cases, BackupReadFailsInTheTerminal,
                         ::testing::Values(TerminalFailureCase{"Refused", false, 1, false},
                                           TerminalFailureCase{"NoBackup", true, 0, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A JIG that stops answering during the backup's read ends the whole write
// through the failure path: no question, nothing erased, no backup file.
struct SilentCase {
    const char* name;
    std::vector<std::string> args;
    std::function<void(sim::SimJig&)> silence;
    std::function<std::vector<uint8_t>(sim::SimJig&)> chip;
};

void PrintTo(const SilentCase& c, std::ostream* os) { *os << c.name; }

class BackupReadLosesTheJig : public ::testing::TestWithParam<SilentCase> {};

TEST_P(BackupReadLosesTheJig, EndsTheWholeWrite) {
    const SilentCase& c = GetParam();
    TerminalRig r;
    r.dir.Write("image.bin", Pattern(70000, 4));
    c.silence(*r.jig);
    const std::vector<uint8_t> before = c.chip(*r.jig);

    EXPECT_EQ(r.Run(c.args), 1);

    const std::string out = ReadAll(r.out), err = ReadAll(r.err);
    EXPECT_NE(out.find(kBackupFirstLine), std::string::npos) << out;
    EXPECT_EQ(out.find("Write the chip anyway"), std::string::npos) << out;
    EXPECT_EQ(err.find("--no-backup"), std::string::npos) << "no question\n" << err;
    EXPECT_NE(out.find("Nothing was erased or written.\n"), std::string::npos) << out;
    EXPECT_EQ(c.chip(*r.jig), before);
    EXPECT_TRUE(r.Backups().empty()) << "no partial image under a backup's name";
    EXPECT_EQ(r.program->op.outcome, Outcome::Failed);
    EXPECT_TRUE(r.program->CurrentJob.Idle());
    EXPECT_FALSE(r.program->link.isOpen);
}

INSTANTIATE_TEST_SUITE_P(
    Families, BackupReadLosesTheJig,
    ::testing::Values(SilentCase{"EneSilentAtABlock", kEneArgs,
                                 [](sim::SimJig& j) {
                                     sim::SimEneFaults f;
                                     f.silentQuestionAt = 3;
                                     sim::EneChip(j).SetFaults(f);
                                 },
                                 [](sim::SimJig& j) { return sim::EneChip(j).Flash(); }},
                      SilentCase{"NuvotonJtagUnplugged",
                                 {"nuvoton-jtag", "write", "{image}", "--board", "JKB1"},
                                 [](sim::SimJig& j) {
                                     sim::SimNuvJtagFaults f;
                                     f.unplugInReadBlock = 5;
                                     sim::NuvJtagChip(j).SetFaults(f);
                                 },
                                 [](sim::SimJig& j) { return sim::NuvJtagChip(j).Flash(); }},
                      SilentCase{"MecUnplugged",
                                 {"mec", "write", "{image}", "--mec-chip", "B128"},
                                 [](sim::SimJig& j) {
                                     sim::SimMecFaults f;
                                     f.unplugInReadBlock = 5;
                                     sim::MecChip(j).SetFaults(f);
                                 },
                                 [](sim::SimJig& j) { return sim::MecChip(j).Flash(); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BackupInTheTerminal, NoBackupSkipsAWorkingReadToo) {
    TerminalRig r;
    r.dir.Write("image.bin", Pattern(4096, 9));
    std::vector<std::string> args = kEneArgs;
    args.push_back("--no-backup");
    EXPECT_EQ(r.Run(args), 0) << ReadAll(r.out);
    EXPECT_TRUE(r.Backups().empty());
    EXPECT_EQ(sim::EneChip(*r.jig).ReadStreams(), 1) << "the verification only";
}

// The window asks whether to write without a backup; no (the default) leaves
// the chip untouched, yes writes as usual.
struct QuestionCase {
    const char* name;
    std::optional<bool> answer;  // nullopt: the question is closed (default no)
    bool written;
};

void PrintTo(const QuestionCase& c, std::ostream* os) { *os << c.name; }

class BackupReadFailsInTheWindow : public ::testing::TestWithParam<QuestionCase> {};

TEST_P(BackupReadFailsInTheWindow, AsksBeforeWriting) {
    const QuestionCase& c = GetParam();
    EneRig r;
    r.p().backup.enabled = true;
    r.p().backup.folder = r.s.dir / "backups";
    r.MotherboardMode();
    FailTheRead(*r.s.jig);
    const std::vector<uint8_t> image = Pattern(131072, 5);
    r.s.dir.Write("image.bin", image);
    const std::vector<uint8_t> before = r.chip().Flash();
    if (c.answer) r.s.ui.AnswerQuestion(*c.answer);

    r.Write("image.bin");

    ASSERT_EQ(r.s.ui.Questions().size(), 1u);
    EXPECT_NE(r.s.ui.Questions()[0].find("without a backup"), std::string::npos);
    EXPECT_TRUE(r.s.ui.HasEntry("The chip could not be read for a backup.\n", colors::Red));
    EXPECT_EQ(r.chip().WriteStreams(), c.written ? 1 : 0);
    EXPECT_EQ(r.chip().Flash(), c.written ? image : before);
    EXPECT_EQ(r.p().op.outcome, c.written ? Outcome::Succeeded : Outcome::Failed);
    EXPECT_EQ(r.s.ui.HasEntry("Nothing was erased or written.\n", colors::Red), !c.written);
    EXPECT_FALSE(fs::exists(r.s.dir / "backups") && !fs::is_empty(r.s.dir / "backups"));
    r.ExpectIdleWindow();
}

INSTANTIATE_TEST_SUITE_P(Answers, BackupReadFailsInTheWindow,
                         ::testing::Values(QuestionCase{"No", false, false},
                                           QuestionCase{"Closed", std::nullopt, false},
                                           QuestionCase{"Yes", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// In the window the write's file comes first; the backup's read keeps the
// read's own lines, and the write's follow it unchanged.
TEST(BackupInTheWindow, FileThenTheReadLinesThenTheBackupLineThenTheWrite) {
    EneRig r;
    r.p().backup.enabled = true;
    r.p().backup.folder = r.s.dir / "backups";
    r.MotherboardMode();
    r.s.dir.Write("image.bin", Pattern(131072, 1));
    r.Write("image.bin");
    const std::string log = r.s.ui.LogText();
    const size_t file = log.find("Write in KB90XX file: ");
    const size_t read = log.find("Reading completed successfully.\n");
    const size_t kept = log.find("Backup of the chip: ");
    const size_t write = log.find("There is a writing KB90XX...\n");
    ASSERT_NE(file, std::string::npos) << log;
    ASSERT_NE(read, std::string::npos) << log;
    ASSERT_NE(kept, std::string::npos) << log;
    ASSERT_NE(write, std::string::npos) << log;
    EXPECT_LT(file, read);
    EXPECT_LT(read, kept);
    EXPECT_LT(kept, write);
    EXPECT_NE(log.find("Writing and verify is OK !\n", write), std::string::npos);
    EXPECT_EQ(r.s.ui.Dialogs().size(), 1u) << "only the write's open dialog is shown";
    EXPECT_EQ(r.p().op.outcome, Outcome::Succeeded);
}

// A backup the disk cannot take (full after three blocks) is removed and the
// question asked; yes writes on the link the check opened, in the same
// operation.
TEST(BackupInTheWindow, ADiskThatFillsUpAsksAndYesWritesInTheSameOperation) {
    if (!CanLimitFileSize()) GTEST_SKIP() << "no way to fill the disk on this platform";
    EneRig r;
    r.p().backup.enabled = true;
    r.p().backup.folder = r.s.dir / "backups";
    r.MotherboardMode();
    const std::vector<uint8_t> image = Pattern(131072, 6);
    r.s.dir.Write("image.bin", image);
    r.s.ui.AnswerQuestion(true);
    const int opens = r.s.driver.TotalOpens();
    {
        const auto full = LimitFileSize(3 * 256);
        r.Write("image.bin");
    }

    EXPECT_TRUE(r.s.ui.HasEntry("Error write file.\n", colors::Red)) << r.s.ui.LogText();
    EXPECT_EQ(r.s.ui.Questions().size(), 1u);
    EXPECT_TRUE(fs::is_empty(r.s.dir / "backups")) << "no partial image under a backup's name";
    EXPECT_EQ(r.chip().WriteStreams(), 1);
    EXPECT_EQ(r.chip().Flash(), image);
    EXPECT_EQ(r.s.driver.TotalOpens(), opens + 1) << "one opening of the link for the whole write";
    EXPECT_EQ(r.p().op.outcome, Outcome::Succeeded);
    r.ExpectIdleWindow();
}

TEST(BackupInTheWindow, AFolderThatCannotBeMadeAsksToo) {
    EneRig r;
    r.s.dir.Write("file", std::string("x"));
    r.p().backup.enabled = true;
    r.p().backup.folder = r.s.dir / "file" / "backups";
    r.MotherboardMode();
    r.s.dir.Write("image.bin", Pattern(1000, 1));
    r.Write("image.bin");
    EXPECT_TRUE(r.s.ui.HasEntry("The backup folder cannot be created.\n", colors::Red));
    EXPECT_EQ(r.s.ui.Questions().size(), 1u);
    EXPECT_EQ(r.chip().WriteStreams(), 0);
    EXPECT_EQ(r.chip().ReadStreams(), 0);
}

// The record's header lines of every WRITE, in order (the header's own
// lines: mode, board, cable, chip, JIG).
std::vector<std::string> WriteHeaders(const fs::path& folder) {
    std::vector<std::string> headers;
    for (const auto& e : fs::directory_iterator(folder)) {
        if (e.path().extension() != ".log") continue;
        std::ifstream in(e.path());
        std::string line, header;
        bool inHeader = false;
        while (std::getline(in, line)) {
            if (line.find("  WRITE ====") != std::string::npos) {
                inHeader = true;
                header.clear();
                continue;
            }
            const bool own = line.rfind("Mode: ", 0) == 0 || line.rfind("Board: ", 0) == 0 ||
                             line.rfind("Cable: ", 0) == 0 || line.rfind("Chip: ", 0) == 0 ||
                             line.rfind("JIG: ", 0) == 0;
            if (inHeader && own) {
                header += line + "\n";
            } else if (inHeader) {
                headers.push_back(header);
                inHeader = false;
            }
        }
    }
    return headers;
}

// The MEC chip chosen in the MEC mode stays there: a later write in another
// mode names its backup and its record header after its own choices only.
TEST(BackupNameAndRecord, CarryOnlyTheModeInUse) {
    TerminalRig r;
    r.program->record.Start(r.dir / "record");
    r.dir.Write("image.bin", Pattern(256, 1));
    ASSERT_EQ(r.Run({"mec", "write", "{image}", "--mec-chip", "B128"}), 0) << ReadAll(r.out);
    ASSERT_EQ(r.Run({"edid", "write", "{image}"}), 0) << ReadAll(r.out);
    ASSERT_EQ(r.Run(kEneArgs), 0) << ReadAll(r.out);
    r.program->record.Flush();

    std::vector<std::string> names;
    for (const auto& b : r.Backups()) names.push_back(b.filename().string());
    std::sort(names.begin(), names.end());
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names[0].rfind("edid-chip-", 0), 0u) << names[0];
    EXPECT_EQ(names[1].rfind("ene-LA-8681P_JKB1-", 0), 0u) << names[1];
    EXPECT_EQ(names[2].rfind("mec-EXAMPLE-MEC-B128-", 0), 0u) << names[2];

    const auto headers = WriteHeaders(r.dir / "record");
    ASSERT_EQ(headers.size(), 3u);
    EXPECT_NE(headers[0].find("Chip: EXAMPLE-MEC-B128, FLASH only\n"), std::string::npos)
        << headers[0];
    EXPECT_NE(headers[1].find("Mode: EDID (LCD)\n"), std::string::npos) << headers[1];
    EXPECT_NE(headers[2].find("Board: LA-8681P"), std::string::npos) << headers[2];
    for (size_t i = 1; i < headers.size(); ++i) {
        EXPECT_EQ(headers[i].find("Chip: "), std::string::npos) << headers[i];
        EXPECT_EQ(headers[i].find("MEC"), std::string::npos) << headers[i];
    }
}

struct NameCase {
    const char* mode;
    const char* boardOrChip;
    const char* expected;
};

// The backup's name is taken by creating the file, so two programs writing in
// the same second cannot both take it.
TEST(BackupFileName, TakenOnlyByTheFirstToCreateIt) {
    TempDir dir;
    const std::filesystem::path name = dir / "ene-board-2026-12-12-120000.bin";
    EXPECT_EQ(CreateNewFile(name), NewFile::Made);
    EXPECT_EQ(CreateNewFile(name), NewFile::Exists);
    EXPECT_EQ(CreateNewFile(dir / "missing/folder.bin"), NewFile::Failed);
}

TEST(BackupFileName, ModeBoardDateAndTimeWithSafeCharacters) {
    std::tm tm{};
    tm.tm_year = 2026 - 1900;
    tm.tm_mon = 11;
    tm.tm_mday = 3;
    tm.tm_hour = 9;
    tm.tm_min = 5;
    tm.tm_sec = 7;
    tm.tm_isdst = -1;
    const std::time_t when = std::mktime(&tm);
    const NameCase cases[] = {
        {"ene", "LA-8681P (JKB1)", "ene-LA-8681P_JKB1-2026-12-03-090507.bin"},
        {"mec", "MEC1322 / B128", "mec-MEC1322_B128-2026-12-03-090507.bin"},
        {"ite", "../../etc/passwd", "ite-.._.._etc_passwd-2026-12-03-090507.bin"},
        {"edid", "", "edid-chip-2026-12-03-090507.bin"},
        {"ene", "  ", "ene-chip-2026-12-03-090507.bin"},
    };
    for (const auto& c : cases) {
        const std::string name = BackupFileName(c.mode, c.boardOrChip, when);
        EXPECT_EQ(name, c.expected) << c.boardOrChip;
        EXPECT_EQ(name.find('/'), std::string::npos);
    }
}

}  // namespace
}  // namespace zjig::test
