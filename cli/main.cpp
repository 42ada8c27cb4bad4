// zoltrav-jig-cli: the command-line front end of the Zoltrav JIG program.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <clocale>
#include <cstdio>
#include <string>
#include <vector>

#include "app/main_form.h"
#include "app/program.h"
#include "compose/subsystems.h"
#include "cli/command.h"
#include "cli/driver_choice.h"
#include "cli/runner.h"
#include "cli/terminal_ui.h"

namespace {

std::atomic<int> g_interrupts{0};
// The running program's stop request (WaitLimits::stopRequested).
std::atomic<std::atomic<bool>*> g_stop{nullptr};

extern "C" void OnInterrupt(int) {
    // The first Ctrl+C (or SIGTERM) asks the command to stop where it safely
    // can: the connection check and the file step end at once, a transfer
    // runs on; a second one ends the program at once.
    if (g_interrupts.fetch_add(1) >= 1) _exit(zjig::cli::kExitInterrupted);
    if (auto* stop = g_stop.load()) stop->store(true);
}

// SIGINT and SIGTERM, as a set.
sigset_t StopSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

}  // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    using namespace zjig;

    std::vector<std::string> args(argv + 1, argv + argc);
    cli::Command command;
    std::string error;
    if (args.empty()) {
        std::fputs(cli::UsageText().c_str(), stderr);
        return cli::kExitUsage;
    }
    if (!cli::ParseCommand(args, command, error)) {
        std::fprintf(stderr, "zoltrav-jig-cli: %s\nTry 'zoltrav-jig-cli --help'.\n", error.c_str());
        return cli::kExitUsage;
    }
    if (command.version) {
        std::printf("%s\n", command.version->c_str());
        return cli::kExitOk;
    }
    if (command.help) {
        std::fputs(cli::UsageText().c_str(), stdout);
        return cli::kExitOk;
    }
    // Threads started from here on (the simulated JIG's) leave the stop
    // signals to this one, so that a file step blocked in opening a pipe or a
    // device is woken by them.
    const sigset_t stopSignals = StopSignals();
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    auto driver = DriverChoice::Make(command.program, error, kTerminalSimTiming);
    if (!driver) {
        std::fprintf(stderr, "zoltrav-jig-cli: %s\n", error.c_str());
        return cli::kExitUsage;
    }

    cli::TerminalUi ui(cli::TerminalUi::ForThisProcess());
    int status = cli::kExitFailed;
    {
        const auto dataDir = DataDir(command.program);
        Program p(ui, driver->Driver(), dataDir);
        StartRecordAndBackup(p, command.program, dataDir);
        RegisterSubsystems(p);
        FormCreate(p);
        ui.AttachForm(&p.form);

        // No SA_RESTART: a blocking open of the file is interrupted.
        struct sigaction sa {};
        sa.sa_handler = OnInterrupt;
        sigemptyset(&sa.sa_mask);
        g_stop = &p.limits.stopRequested;
        sigaction(SIGINT, &sa, nullptr);
        sigaction(SIGTERM, &sa, nullptr);
        pthread_sigmask(SIG_UNBLOCK, &stopSignals, nullptr);
        // A reader of the log that goes away (a pipe into `head`) must not
        // end the program in the middle of writing a chip.
        signal(SIGPIPE, SIG_IGN);

        status = cli::RunCommand(p, ui, command, g_interrupts);
        ui.AttachForm(nullptr);
        g_stop = nullptr;
    }
    ui.Finish();
    return status;
}
