// Where the record lies on Linux, and the terminal front end's record as an
// installed program keeps it ($XDG_STATE_HOME).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/record.h"
#include "launch/data_dir_posix.h"
#include "launch/options.h"
#include "tests/support/fixture.h"

namespace zjig::test {
namespace {

namespace fs = std::filesystem;

std::string FileText(const fs::path& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// ChooseRecordDir uses $XDG_STATE_HOME only when it is an absolute path. A relative, empty or
// unset value falls back to HOME/.local/state. Either base gets zoltrav-jig/log appended.
TEST(RecordFolder, XdgStateHomeElseHome) {
    struct Case {
        std::optional<std::string> xdg, home;
        std::string expected;
    };
    const Case cases[] = {
        {"/x/state", "/home/t", "/x/state/zoltrav-jig/log"},
        {"relative/state", "/home/t", "/home/t/.local/state/zoltrav-jig/log"},
        {"", "/home/t", "/home/t/.local/state/zoltrav-jig/log"},
        {std::nullopt, "/home/t", "/home/t/.local/state/zoltrav-jig/log"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChooseRecordDir(c.xdg, c.home), fs::path(c.expected)) << c.xdg.value_or("unset");
}

// The terminal front end as installed: its record under $XDG_STATE_HOME,
// none with --no-record.
int RunCliWithState(const fs::path& state, const fs::path& chip, bool noRecord) {
    // The child process sets its own environment and then replaces itself with the installed
    // terminal program, so the test process's environment stays untouched.
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv("XDG_STATE_HOME", state.c_str(), 1);
        const std::string cli = std::string(ZJIG_BIN_DIR) + "/zoltrav-jig-cli";
        std::vector<std::string> args = {cli,       "--simulate", "ene",     "read", chip.string(),
                                         "--board", "LA-8681P",   "--cable", "30"};
        if (noRecord) args.push_back("--no-record");
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        // Output is discarded so the child cannot interleave with the test's output. Exit code 126
        // marks a failed redirect and 127 an execv that returned; neither can pass for a
        // successful run's 0.
        if (!std::freopen("/dev/null", "w", stdout) || !std::freopen("/dev/null", "w", stderr))
            ::_exit(126);
        ::execv(cli.c_str(), argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child ended by a signal yields -1, which no real exit status can equal.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(RecordProcess, TheTerminalFrontEndKeepsItsRecordUnlessTold) {
    // The test is skipped, not failed, when the terminal program was not built next to the tests.
    if (!fs::exists(fs::path(ZJIG_BIN_DIR) / "zoltrav-jig-cli")) GTEST_SKIP() << "not built";
    TempDir dir;
    ASSERT_EQ(RunCliWithState(dir / "on", dir / "chip", false), 0);
    // The record file is named for the current day through RecordFileName, the same naming the
    // program uses.
    const std::string text =
        FileText(dir / "on" / "zoltrav-jig" / "log" / RecordFileName(std::time(nullptr)));
    EXPECT_NE(text.find("  READ ====\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Reading completed successfully.\n"), std::string::npos) << text;

    // With --no-record the run must not even create the zoltrav-jig folder under the state
    // directory.
    ASSERT_EQ(RunCliWithState(dir / "off", dir / "chip2", true), 0);
    EXPECT_FALSE(fs::exists(dir / "off" / "zoltrav-jig"));
}

TEST(RecordOptions, StartRecordAndBackupFollowsTheOptions) {
    TempDir dir;
    // The caller's $XDG_STATE_HOME is saved so it can be set back after the cases; the cases point
    // it at the temporary folder.
    const std::string saved = std::getenv("XDG_STATE_HOME") ? std::getenv("XDG_STATE_HOME") : "";
    ::setenv("XDG_STATE_HOME", dir.Path().c_str(), 1);
    struct Case {
        bool noRecord, noBackup;
    };
    // Only the all-on and all-off combinations are checked here; the mixed ones are covered by the
    // parsing test in record_test.cpp.
    for (const Case c : {Case{false, false}, Case{true, true}}) {
        SimProgram s;
        ProgramOptions o;
        o.noRecord = c.noRecord;
        o.noBackup = c.noBackup;
        StartRecordAndBackup(s.p(), o, s.dir.Path());
        EXPECT_EQ(s.p().record.Active(), !c.noRecord);
        EXPECT_EQ(s.p().backup.enabled, !c.noBackup);
        // The backup folder is "backups" under the data folder, and it is set even when backups
        // are disabled.
        EXPECT_EQ(s.p().backup.folder, s.dir / "backups");
        if (!c.noRecord) {
            // The record folder comes from the $XDG_STATE_HOME set above and not from the data
            // folder passed to StartRecordAndBackup.
            EXPECT_EQ(s.p().record.Folder(), dir / "zoltrav-jig" / "log");
        }
    }
    ::setenv("XDG_STATE_HOME", saved.c_str(), 1);
}

}  // namespace
}  // namespace zjig::test
