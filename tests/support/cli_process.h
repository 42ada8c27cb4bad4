// zoltrav-jig-cli run as a process, with its output captured. One
// implementation per platform (cli_process_posix.cpp, cli_process_win.cpp).
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace zjig::test {

struct CliResult {
    int status = -1;       // exit status, or -1 when it did not end by itself
    std::string out, err;  // line ends as "\n" on every platform
};

// Runs the built program with stdout and stderr on pipes (not a terminal) and
// no input. With readerGone, nobody reads stdout: its pipe is closed at once.
// A program still running after limitSeconds is ended (status -1). alongside,
// when given, runs on a thread of its own with the child's process id while
// the child runs (to send it a signal).
CliResult RunCli(std::vector<std::string> args, bool readerGone = false, int limitSeconds = 30,
                 const std::function<void(int)>& alongside = nullptr);

// Runs it with stdout and stderr on a pseudo-terminal (Linux only:
// cli_process_posix.cpp; the cases are in cli_posix_test.cpp).
CliResult RunCliOnTerminal(std::vector<std::string> args, int limitSeconds = 30);

}  // namespace zjig::test
