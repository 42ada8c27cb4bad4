/*
 * Runs the built command-line program as a child process and collects what it writes. RunCli
 * forks, points the child's stdin at /dev/null and its stdout and stderr at two pipes, then polls
 * both read ends until each reaches end of file or the time limit passes. RunCliOnTerminal does
 * the same through a pseudo-terminal, where both streams land in out. Reap ends either run: it
 * kills the child on a timeout and turns the wait status into the exit code or -1.
 */
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "tests/support/cli_process.h"

namespace zjig::test {
namespace {

const std::string kCli = std::string(ZJIG_BIN_DIR) + "/zoltrav-jig-cli";

// The pointers refer to the strings inside args, so args must outlive the execv call. argv[0] is
// the binary's path, and the list ends in nullptr as execv requires.
std::vector<char*> Argv(std::vector<std::string>& args) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(kCli.c_str()));
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    return argv;
}

// Kills before waiting on a timeout so waitpid cannot block on a hung child. A child killed by a
// signal also reports -1, while an exit(3) reports 3.
int Reap(pid_t pid, bool timedOut) {
    if (timedOut) kill(pid, SIGKILL);
    int ws = 0;
    waitpid(pid, &ws, 0);
    return !timedOut && WIFEXITED(ws) ? WEXITSTATUS(ws) : -1;
}

}  // namespace

// Runs the binary with stdout and stderr on pipes (not a terminal). With
// readerGone, nobody reads stdout: its pipe is closed at once. alongside, when
// given, runs on a thread of its own with the child's process id while the
// child runs (to send it a signal).
CliResult RunCli(std::vector<std::string> args, bool readerGone, int limitSeconds,
                 const std::function<void(int)>& alongside) {
    int outPipe[2], errPipe[2];
    if (pipe(outPipe) != 0 || pipe(errPipe) != 0) return {};
    auto argv = Argv(args);
    const pid_t pid = fork();
    if (pid == 0) {
        const int devnull = open("/dev/null", O_RDONLY);
        dup2(devnull, 0);
        dup2(outPipe[1], 1);
        dup2(errPipe[1], 2);
        close(outPipe[0]);
        close(errPipe[0]);
        execv(kCli.c_str(), argv.data());
        // Reached only when execv fails, so the caller sees status 127.
        _exit(127);
    }
    // The parent closes its copies of the write ends so that a read returns 0 once the child
    // closes its own. Without this the loop would wait for the time limit.
    close(outPipe[1]);
    close(errPipe[1]);
    std::thread beside;
    if (alongside) beside = std::thread(alongside, pid);
    CliResult r;
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&r.out, &r.err};
    int open = 2;
    // With the read end closed, any write the child makes to stdout fails with a broken pipe.
    if (readerGone) {
        close(outPipe[0]);
        fds[0].fd = -1;
        open = 1;
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(limitSeconds);
    bool timedOut = false;
    while (open > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timedOut = true;
            break;
        }
        // A poll error or a poll that times out loops back, so the deadline check above ends the
        // run.
        if (poll(fds, 2, static_cast<int>(left.count())) <= 0) continue;
        for (int k = 0; k < 2; ++k) {
            // POLLHUP is read as well, so a pipe that has closed yields its 0-byte read here. That
            // read, or a read error, lowers the count of open streams.
            if (fds[k].fd < 0 || !(fds[k].revents & (POLLIN | POLLHUP))) continue;
            char buf[4096];
            const ssize_t n = read(fds[k].fd, buf, sizeof buf);
            if (n > 0) {
                sinks[k]->append(buf, static_cast<size_t>(n));
            } else {
                close(fds[k].fd);
                fds[k].fd = -1;
                --open;
            }
        }
    }
    for (auto& f : fds)
        if (f.fd >= 0) close(f.fd);
    // The child is reaped only after its output has been drained or the deadline passed. The
    // alongside thread is joined last.
    r.status = Reap(pid, timedOut);
    if (beside.joinable()) beside.join();
    return r;
}

// Runs the binary with stdout and stderr on a pseudo-terminal.
CliResult RunCliOnTerminal(std::vector<std::string> args, int limitSeconds) {
    int master = -1, slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return {};
    auto argv = Argv(args);
    const pid_t pid = fork();
    if (pid == 0) {
        close(master);
        dup2(slave, 1);
        dup2(slave, 2);
        // The child sees a terminal type and no NO_COLOR variable in its environment.
        setenv("TERM", "xterm", 1);
        unsetenv("NO_COLOR");
        execv(kCli.c_str(), argv.data());
        _exit(127);
    }
    close(slave);
    CliResult r;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(limitSeconds);
    bool timedOut = false;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timedOut = true;
            break;
        }
        pollfd fd{master, POLLIN, 0};
        if (poll(&fd, 1, static_cast<int>(left.count())) <= 0) continue;
        char buf[4096];
        const ssize_t n = read(master, buf, sizeof buf);
        if (n <= 0) break;  // EIO once the child has closed the terminal
        r.out.append(buf, static_cast<size_t>(n));
    }
    close(master);
    r.status = Reap(pid, timedOut);
    return r;
}

}  // namespace zjig::test
