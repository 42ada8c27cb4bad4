// zoltrav-jig-cli on a terminal (a pseudo-terminal) and stopped by signals
// (Ctrl+C, SIGTERM): Linux's own cases.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "sim/bench.h"
#include "sim/pty_bridge.h"
#include "sim/sim_jig.h"
#include "tests/support/case_name.h"
#include "tests/support/cli_process.h"
#include "tests/support/fixture.h"

namespace zjig::test {
namespace {

using ::zjig::test::PrintTo;

TEST(CliTerminal, ColoursTheLogOnATerminal) {
    const CliResult r = RunCliOnTerminal({"--simulate", "edid", "check"});
    EXPECT_EQ(r.status, 0) << r.out;
    // Purple banner, blue driver line, fuchsia version, each ending its colour
    // before the line feed.
    EXPECT_NE(r.out.find("\033[35m================================\033[0m"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("\033[34mVersion FW JIG \033[0m"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\033[95mM328_EPM240_v20\033[0m"), std::string::npos) << r.out;
}

// Ctrl+C (SIGINT) or SIGTERM before the transfer begins: the connection check
// and the file step end through the failure path at once, with the status of
// an interrupted command, and leave no file behind. The simulated JIG sits
// behind a pseudo-terminal (--port) whose bridge holds the check's request,
// so the signal always meets the program waiting for the answer.
struct StopCase {
    const char* name;
    int signal;
    std::vector<std::string> args;  // "{dir}" and "{port}" are filled in
    std::string held;               // the request the bridge holds
};

void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

class CliStop : public ::testing::TestWithParam<StopCase> {};

TEST_P(CliStop, BeforeTheTransferEndsTheOperationAndLeavesNoFile) {
    const StopCase& c = GetParam();
    TempDir dir;
    sim::SimJig jig;
    sim::InstallSimModules(jig);
    jig.PowerOn();
    sim::PtyBridge bridge(jig.Serial());
    bridge.HoldFrom(c.held);
    std::vector<std::string> args = c.args;
    for (auto& a : args) {
        if (a == "{port}") a = bridge.SlavePath();
        if (auto at = a.find("{dir}"); at != std::string::npos)
            a.replace(at, 5, dir.Path().string());
    }
    bool held = false;
    const CliResult r = RunCli(args, false, 60, [&](pid_t pid) {
        held = bridge.WaitHeld(30000);
        kill(pid, c.signal);
    });
    ASSERT_TRUE(held) << "the check's request never came\n" << r.out << r.err;
    EXPECT_EQ(r.status, 130) << "stdout:\n" << r.out << "\nstderr:\n" << r.err;
    EXPECT_NE(r.out.find("The operation was stopped at the user's request.\n"), std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("completed successfully"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("interrupted"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "chip.bin")) << "no file left half-made";
}

INSTANTIATE_TEST_SUITE_P(Signals, CliStop,
                         ::testing::Values(
                             // The ENE check asks for the controller's version ('K' 'V') before the
                             // file is chosen.
                             StopCase{"CtrlCDuringTheEneCheck",
                                      SIGINT,
                                      {"--port", "{port}", "ene", "read", "{dir}/chip", "--board",
                                       "LA-8681P", "--cable", "30"},
                                      "KV"},
                             StopCase{"SigtermDuringTheEneCheck",
                                      SIGTERM,
                                      {"--port", "{port}", "ene", "read", "{dir}/chip", "--board",
                                       "LA-8681P", "--cable", "30"},
                                      "KV"},
                             // ITE chooses the file first and identifies the chip in its job
                             // ('T' 'T'): the file it created is removed again.
                             StopCase{"CtrlCDuringTheIteIdentification",
                                      SIGINT,
                                      {"--port", "{port}", "ite", "read", "{dir}/chip", "--board",
                                       "Example ITE board A", "--cable", "30"},
                                      "TT"}),
                         [](const ::testing::TestParamInfo<StopCase>& info) {
                             return info.param.name;
                         });

// The main thread's system call now (/proc/PID/syscall), -1 when unknown.
long CurrentSyscall(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/syscall");
    long number = -1;
    f >> number;
    return f ? number : -1;
}

TEST(CliStop, CtrlCWhileTheFileIsOpenedEndsBeforeTheTransfer) {
    // A pipe with nobody reading it: opening it for writing blocks until the
    // signal comes.
    TempDir dir;
    const auto fifo = (dir / "chip.bin").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    bool blocked = false;
    const CliResult r = RunCli({"--simulate", "ene", "read", (dir / "chip").string(), "--board",
                                "LA-8681P", "--cable", "30"},
                               false, 60, [&](pid_t pid) {
                                   const auto end =
                                       std::chrono::steady_clock::now() + std::chrono::seconds(30);
                                   while (!(blocked = CurrentSyscall(pid) == SYS_openat) &&
                                          std::chrono::steady_clock::now() < end)
                                       std::this_thread::sleep_for(std::chrono::milliseconds(5));
                                   kill(pid, SIGINT);
                               });
    ASSERT_TRUE(blocked) << "the program never opened the file\n" << r.out << r.err;
    EXPECT_EQ(r.status, 130) << "stdout:\n" << r.out << "\nstderr:\n" << r.err;
    EXPECT_NE(r.out.find("Communication with KB90XX installed.\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("The operation was stopped at the user's request.\n"), std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("Reading KB90XX"), std::string::npos) << "the transfer never began";
}

}  // namespace
}  // namespace zjig::test
