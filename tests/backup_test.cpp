// The chip's image kept before every write: what the backup holds for every
// family that can read, where it goes and how it is named, and what a failed
// backup read leaves of the write in the window and in the terminal.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/backup.h"
#include "app/fingerprint.h"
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
#include "tests/support/ene_helpers.h"
#include "tests/support/fixture.h"
#include "tests/support/terminal_rig.h"

namespace zjig::test {
namespace {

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
};

void PrintTo(const FamilyCase& c, std::ostream* os) { *os << c.name; }

class BackupOfEveryFamily : public ::testing::TestWithParam<FamilyCase> {};

// The backup is the chip as it was; the write then goes on as it always does.
TEST_P(BackupOfEveryFamily, HoldsTheChipAsItWasBeforeTheWrite) {
    const FamilyCase& c = GetParam();
    TerminalRig r;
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
    // The backup read's fingerprint of the chip as it was, then the path.
    const size_t printAt = out.find(FingerprintLine(FingerprintOf(before.data(), c.backupSize)));
    ASSERT_NE(printAt, std::string::npos) << out;
    const size_t keptAt = out.find("Backup of the chip: " + backups[0].string() + "\n", printAt);
    ASSERT_NE(keptAt, std::string::npos) << out;
    EXPECT_NE(out.find(c.writtenLine, keptAt), std::string::npos) << out;
}

const std::vector<std::string> kEneArgs = {"ene",      "write",   "{image}", "--board",
                                           "LA-8681P", "--cable", "30"};

INSTANTIATE_TEST_SUITE_P(
    Families, BackupOfEveryFamily,
    ::testing::Values(FamilyCase{"Ene", kEneArgs, 70000, 131072,
                                 [](sim::SimJig& j) { return sim::EneChip(j).Flash(); },
                                 "Writing and verify is OK !\n", "ene-LA-8681P_JKB1-"},
                      FamilyCase{"Ite",
                                 {"ite", "write", "{image}", "--board", "Example ITE board A",
                                  "--cable", "30"},
                                 70000,
                                 131072,
                                 [](sim::SimJig& j) { return sim::IteChip(j).Flash(); },
                                 "The data is the same!\n",
                                 "ite-Example_ITE_board_A"},
                      FamilyCase{"NuvotonSpi",
                                 {"nuvoton-spi", "write", "{image}"},
                                 70000,
                                 131072,
                                 [](sim::SimJig& j) { return sim::NpceChip(j).Flash(); },
                                 "Nuvoton chip is programmed succesfully!\n",
                                 "nuvoton-spi-chip-"},
                      FamilyCase{"NuvotonJtag",
                                 {"nuvoton-jtag", "write", "{image}", "--board", "JKB1"},
                                 70000,
                                 131072,
                                 [](sim::SimJig& j) { return sim::NuvJtagChip(j).Flash(); },
                                 "",
                                 "nuvoton-jtag-"},
                      FamilyCase{"Mec",
                                 {"mec", "write", "{image}", "--mec-chip", "B128"},
                                 70000,
                                 131072,
                                 [](sim::SimJig& j) { return sim::MecChip(j).Flash(); },
                                 "",
                                 "mec-"},
                      FamilyCase{"Edid",
                                 {"edid", "write", "{image}"},
                                 256,
                                 256,
                                 [](sim::SimJig& j) {
                                     std::lock_guard lock(j.StateMutex());
                                     const auto& b = sim::EdidPanel(j).bytes;
                                     return std::vector<uint8_t>(b.begin(), b.end());
                                 },
                                 "Writing data to EEPROM is completed successfully.\n",
                                 "edid-chip-"}),
    [](const ::testing::TestParamInfo<FamilyCase>& info) { return info.param.name; });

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
    EXPECT_TRUE(r.program->CurrentJob.Is("NONE"));
}

INSTANTIATE_TEST_SUITE_P(Cases, BackupReadFailsInTheTerminal,
                         ::testing::Values(TerminalFailureCase{"Refused", false, 1, false},
                                           TerminalFailureCase{"NoBackup", true, 0, true}),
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

// In the window the backup's read keeps the read's own lines and the write's
// follow it unchanged.
TEST(BackupInTheWindow, ReadLinesThenTheBackupLineThenTheWrite) {
    EneRig r;
    r.p().backup.enabled = true;
    r.p().backup.folder = r.s.dir / "backups";
    r.MotherboardMode();
    r.s.dir.Write("image.bin", Pattern(131072, 1));
    r.Write("image.bin");
    const std::string log = r.s.ui.LogText();
    const size_t read = log.find("Reading completed successfully.\n");
    const size_t kept = log.find("Backup of the chip: ");
    const size_t write = log.find("Write in KB90XX file: ");
    ASSERT_NE(read, std::string::npos) << log;
    ASSERT_NE(kept, std::string::npos) << log;
    ASSERT_NE(write, std::string::npos) << log;
    EXPECT_LT(read, kept);
    EXPECT_LT(kept, write);
    EXPECT_NE(log.find("Writing and verify is OK !\n", write), std::string::npos);
    EXPECT_EQ(r.s.ui.Dialogs().size(), 1u) << "only the write's open dialog is shown";
    EXPECT_EQ(r.p().op.outcome, Outcome::Succeeded);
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
