// The kept record of every operation: what lands in the day's file, the
// header of each operation, a record that cannot be written, the days kept,
// the folder chosen and the programs' --no-record.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/main_form.h"
#include "app/record.h"
#include "cli/command.h"
#include "launch/options.h"
#include "tests/support/case_name.h"
#include "tests/support/ene_helpers.h"
#include "tests/support/fixture.h"
#include "tests/support/platform_files.h"

namespace zjig::test {
namespace {

using ::zjig::test::PrintTo;

namespace fs = std::filesystem;

// Reads the whole file as raw bytes, so line endings are compared exactly as written.
std::string FileText(const fs::path& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// True when every entry's text appears in `record` in the log's order.
::testing::AssertionResult InOrder(const std::vector<LogEntry>& entries,
                                   const std::string& record) {
    // at advances past each match, so a text that appears in several entries must appear that many
    // times in the record, in the same order.
    size_t at = 0;
    for (const auto& e : entries) {
        const size_t found = record.find(e.text, at);
        if (found == std::string::npos)
            return ::testing::AssertionFailure()
                   << "missing after offset " << at << ": \"" << e.text << "\"";
        at = found + e.text.size();
    }
    return ::testing::AssertionSuccess();
}

TEST(Record, KeepsEveryLogLineUnderAHeaderPerOperation) {
    EneRig r;
    const fs::path folder = r.s.dir / "state" / "log";
    // The record must be started before the operations, or their lines never reach it.
    r.p().record.Start(folder);
    ASSERT_TRUE(r.p().record.Active());
    // Setting the motherboard mode runs its own operation, which gives the "Send settings to the
    // programmer" header checked below.
    r.MotherboardMode();
    r.Read("chip.bin");
    ASSERT_EQ(r.p().op.outcome, Outcome::Succeeded);
    const auto entries = r.s.ui.Entries();
    // The record may hold lines in a buffer, so it is flushed before the file is read.
    r.p().record.Flush();

    const std::string text = FileText(folder / RecordFileName(std::time(nullptr)));
    EXPECT_TRUE(InOrder(entries, text));
    for (const char* line :
         {"  Send settings to the programmer ====\n", "  READ ====\n", "Mode: ENE  (KB90XX)\n",
          "Board: LA-8681P (JKB1) KSO3=18 KSI4=5 KSI7=2 KSI6=3 KSI5=6 (example)\n",
          "Cable: 30 pin\n", "JIG: M328_EPM240_v20\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    // The header of READ comes before the read's own lines.
    EXPECT_LT(text.find("  READ ====\n"), text.find("Reading completed successfully.\n"));
    // The cable line says "mirrored" only for a mirrored cable; this rig's cable is straight.
    EXPECT_EQ(text.find("Cable: 30 pin, mirrored"), std::string::npos);
}

// Each loop pass uses a new Record, as a separate program run would. Start must therefore append
// to the day's file rather than overwrite it.
TEST(Record, AppendsToTheDaysFileAcrossRuns) {
    TempDir dir;
    const fs::path day = dir / RecordFileName(std::time(nullptr));
    for (const char* line : {"first run\n", "second run\n"}) {
        Record record;
        record.Start(dir.Path());
        record.Append(line);
    }
    EXPECT_EQ(FileText(day), "first run\nsecond run\n");
}

// A folder that cannot be made, and a file that stops taking data: one
// warning line in the log, and the operation goes on as usual.
struct BrokenCase {
    // name is used both for the case's printed name and for the generated test name.
    const char* name;
    // Prepares the folder under the test's folder; returns the folder.
    fs::path (*prepare)(const fs::path& base);
};

void PrintTo(const BrokenCase& c, std::ostream* os) { *os << c.name; }

class BrokenRecord : public ::testing::TestWithParam<BrokenCase> {};

// Two reads are run, so the second one happens after the record has already failed. It must still
// write the whole image: 131072 bytes.
TEST_P(BrokenRecord, CostsNotTheOperation) {
    EneRig r;
    const fs::path folder = GetParam().prepare(r.s.dir.Path());
    r.p().record.Start(folder);
    r.MotherboardMode();
    r.Read("chip.bin");
    r.Read("chip2.bin");
    EXPECT_EQ(r.p().op.outcome, Outcome::Succeeded);
    EXPECT_EQ(r.s.dir.Read("chip2.bin").size(), 131072u);
    // After a failure the record turns itself off, which is what keeps later lines from retrying
    // and warning again.
    EXPECT_FALSE(r.p().record.Active());
}

TEST_P(BrokenRecord, WarnsOnceInRedForManyLines) {
    SimProgram s;
    const fs::path folder = GetParam().prepare(s.dir.Path());
    s.p().record.Start(folder);
    // Fifty lines before the flush and fifty after: the failure may only show at the flush, and
    // none of the later lines may add a second warning.
    for (int i = 0; i < 50; ++i) AppendLog(s.p(), "line\n", colors::Black);
    // The writer may find out only once it writes.
    s.p().record.Flush();
    for (int i = 0; i < 50; ++i) AppendLog(s.p(), "line\n", colors::Black);
    int warnings = 0;
    for (const auto& e : s.ui.Entries())
        if (e.text.find("The record of the operations cannot be written") != std::string::npos) {
            EXPECT_EQ(e.color, colors::Red);
            // The warning names the folder, so the user can see which place could not be written.
            EXPECT_NE(e.text.find(folder.string()), std::string::npos) << e.text;
            ++warnings;
        }
    EXPECT_EQ(warnings, 1);
}

std::vector<BrokenCase> BrokenCases() {
    // A folder cannot be created beneath a regular file, so Start fails at once.
    std::vector<BrokenCase> cases = {BrokenCase{"FolderUnderAFile", [](const fs::path& base) {
                                                    std::ofstream(base / "plain-file") << "x";
                                                    return base / "plain-file" / "log";
                                                }}};
    // Where the platform has a device that is always full (Linux's /dev/full).
    if (HasFullDevice())
        cases.push_back(BrokenCase{
            "DiskFull", [](const fs::path& base) {
                fs::create_directories(base / "log");
                // Today's file is a link to /dev/full, so opening it works but every write fails
                // as if the disk were full.
                fs::create_symlink("/dev/full", base / "log" / RecordFileName(std::time(nullptr)));
                return base / "log";
            }});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Cases, BrokenRecord, ::testing::ValuesIn(BrokenCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RecordDays, FilesOlderThanNinetyDaysAreRemovedAtStart) {
    TempDir dir;
    const std::time_t now = std::time(nullptr);
    // 86400 seconds make one day, so dayName(n) is the file name of the day n days before now.
    auto dayName = [&](int daysAgo) { return RecordFileName(now - daysAgo * 86400L); };
    struct Case {
        std::string name;
        bool kept;
    };
    // Day 90 is still kept and day 92 is removed. Names that are not a well-formed date file are
    // left alone: month 13, an extra ".bak" suffix, and an unpadded "1999-1-1".
    const std::vector<Case> cases = {
        {dayName(0), true},     {dayName(1), true},       {dayName(89), true},
        {dayName(90), true},    {dayName(92), false},     {dayName(400), false},
        {dayName(-3), true},  // a clock set wrong once: the future stays
        {"notes.txt", true},    {"2020-13-01.log", true}, {"2020-01-01.log.bak", true},
        {"1999-1-1.log", true},
    };
    for (const auto& c : cases) dir.Write(c.name, std::string("x"));
    // A folder with a day file's name is kept, so removal applies to regular files only.
    fs::create_directories(dir / "2001-01-01.log");  // a folder is not a day file

    Record record;
    record.Start(dir.Path());
    for (const auto& c : cases) EXPECT_EQ(fs::exists(dir / c.name), c.kept) << c.name;
    EXPECT_TRUE(fs::exists(dir / "2001-01-01.log"));
}

TEST(RecordOptions, NoRecordAndNoBackupAreTakenByBothPrograms) {
    struct Case {
        std::vector<std::string> flags;
        bool noRecord, noBackup;
    };
    const Case cases[] = {
        {{}, false, false},
        {{"--no-record"}, true, false},
        {{"--no-backup"}, false, true},
        {{"--no-backup", "--no-record"}, true, true},
    };
    for (const auto& c : cases) {
        ProgramOptions window;
        std::string out, err;
        // nullopt means the window program goes on; err is printed only when that expectation
        // fails.
        EXPECT_EQ(ParseWindowOptions(c.flags, window, out, err), std::nullopt) << err;
        EXPECT_EQ(window.noRecord, c.noRecord);
        EXPECT_EQ(window.noBackup, c.noBackup);

        std::vector<std::string> args = {"ene", "write", "x.bin"};
        // The flags go between the mode "ene" and the action "write", checking that shared options
        // are taken from the middle of a command as well.
        args.insert(args.begin() + 1, c.flags.begin(), c.flags.end());
        cli::Command command;
        ASSERT_TRUE(cli::ParseCommand(args, command, err)) << err;
        EXPECT_EQ(command.program.noRecord, c.noRecord);
        EXPECT_EQ(command.program.noBackup, c.noBackup);
        // The file is still found, so the removed flags did not shift the positional words.
        EXPECT_EQ(command.file, "x.bin");
    }
}

}  // namespace
}  // namespace zjig::test
