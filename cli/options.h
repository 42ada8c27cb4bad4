// Options shared by the window program and the command-line front end: which
// JIG to talk to and where the data files lie. Without options the program
// searches the attached FTDI devices and reads its files from its own folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace zjig {

struct ProgramOptions {
    // --simulate: the built-in simulated JIG with its default bench.
    bool simulate = false;
    // --port PATH: this one serial device instead of the search.
    std::optional<std::string> port;
    // --data-dir DIR: the lists, the script and the firmware file lie here.
    std::optional<std::filesystem::path> dataDir;
    // --sim-firmware TEXT (with --simulate): the firmware version the
    // simulated JIG runs, to show the firmware update.
    std::optional<std::string> simulatedFirmware;
    // --sim-bench NAME (with --simulate): what is attached to the simulated
    // JIG (one of sim::SimBenches()); the default is the example motherboard on a
    // 30-contact straight cable.
    std::optional<std::string> simulatedBench;
};

// Takes the shared options (as "--name value" or "--name=value") out of args,
// leaving every other argument in order. False with a message on a usage
// error (missing value, --simulate with --port, ...).
bool TakeProgramOptions(std::vector<std::string>& args, ProgramOptions& options,
                        std::string& error);

// The folder of the running executable.
std::filesystem::path ExecutableDir();

// Where the data folder is chosen from: the option, the running program's
// folder, the folder the package installs the programs into, and the
// environment ($XDG_DATA_HOME, $HOME).
struct DataDirInputs {
    std::optional<std::filesystem::path> option;
    std::filesystem::path executableDir;
    std::filesystem::path installBinDir;
    std::optional<std::string> xdgDataHome;
    std::optional<std::string> home;
};

// True when the program runs installed rather than from a build tree: it lies
// in the install prefix's bin folder, or it lies under /usr with no example
// motherboard list beside it.
bool RunsInstalled(const std::filesystem::path& executableDir,
                   const std::filesystem::path& installBinDir);

// The data folder: --data-dir; else, installed, $XDG_DATA_HOME/zoltrav-jig
// (an absolute $XDG_DATA_HOME only), else $HOME/.local/share/zoltrav-jig;
// else (a build tree) the executable's folder.
std::filesystem::path ChooseDataDir(const DataDirInputs& in);

// The data folder the options select, with this process's inputs.
std::filesystem::path DataDir(const ProgramOptions& options);

// The usage lines of the shared options.
const char* ProgramOptionsHelp();

}  // namespace zjig
