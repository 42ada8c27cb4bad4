// zoltrav-jig-cli: the command-line front end of the Zoltrav JIG program.
#include <atomic>
#include <clocale>
#include <cstdio>
#include <string>
#include <vector>

#include "app/program.h"
#include "compose/subsystems.h"
#include "cli/command.h"
#include "cli/file_commands.h"
#include "launch/data_folder.h"
#include "launch/driver_choice.h"
#include "launch/options.h"
#include "cli/interrupt.h"
#include "launch/process_text.h"
#include "cli/runner.h"
#include "cli/terminal_ui.h"

namespace {

std::atomic<int> g_interrupts{0};

}  // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    using namespace zjig;

    UseUtf8Console();
    std::vector<std::string> args = ProgramArguments(argc, argv);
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
    // compare and inspect work on files alone: no JIG is opened.
    if (!command.fileCommand.empty())
        return cli::RunFileCommand(command.fileCommand, command.files, stdout, stderr);
    // Threads started from here on (the simulated JIG's) leave the stop
    // signals to this one, so that a file step blocked in opening a pipe or a
    // device is woken by them.
    cli::KeepInterruptsForThisThread();
    auto driver = DriverChoice::Make(command.program, error, kTerminalSimTiming);
    if (!driver) {
        std::fprintf(stderr, "zoltrav-jig-cli: %s\n", error.c_str());
        return cli::kExitUsage;
    }

    cli::TerminalUi ui(cli::TerminalUi::ForThisProcess());
    int status = cli::kExitFailed;
    {
        const DataDirChoice dataChoice = DecideDataDir(command.program);
        const auto& dataDir = dataChoice.folder;
        Program p(ui, driver->Driver(), dataDir);
        StartRecordAndBackup(p, command.program, dataDir);
        ComposeProgram(p);
        // Never a question here: the folder chosen in the window, and one
        // line of what to do when the folder holds none of the JIG's lists.
        LogDataDirChoice(p, dataChoice, UserSettingsFile());
        LogMissingJigLists(p, dataChoice, ExamplesDirFor(ExecutableDir()), kTerminalRemedy);
        driver->Announce(p);

        cli::CatchInterrupts(g_interrupts, p.limits.stopRequested);

        status = cli::RunCommand(p, ui, command, g_interrupts);
        cli::ForgetStopRequest();
    }
    ui.Finish();
    return status;
}
