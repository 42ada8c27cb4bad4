// Options shared by the window program and the command-line front end: which
// JIG to talk to and where the data files lie. Without options the program
// searches the attached FTDI devices and reads its files from its own folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace zjig {

struct Program;

// How fast the simulated JIG answers: at once (tests, the terminal front end)
// or at the pace of the real wire (921600 baud and the USB turnaround).
enum class SimTiming { Instant, Wire };
// The pace each program gives its simulated JIG unless --sim-timing names
// one: the window program shows the real JIG's pace, the terminal front end
// answers at once.
inline constexpr SimTiming kWindowSimTiming = SimTiming::Wire;
inline constexpr SimTiming kTerminalSimTiming = SimTiming::Instant;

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
    // --sim-timing instant|wire (with --simulate); unset: the program's own
    // default (wire for the window program, instant for the terminal).
    std::optional<SimTiming> simulatedTiming;
    // --no-record: no record of the operations is kept.
    bool noRecord = false;
    // --no-backup: WRITE writes without reading the chip into a backup first.
    bool noBackup = false;
};

// The shared options declared on a command-line parser (one declaration per
// option gives its usage line and its errors). A new flag of both programs is
// a field of ProgramOptions and one add_flag line in the constructor; a flag
// of the terminal front end alone, a field of cli::Command and one line in
// its declarations (cli/command.cpp). After the parse, Check() tells
// the usage errors the parser cannot see (an empty value, an unknown
// --sim-timing, options that exclude or need each other, a missing folder).
class ProgramOptionsDeclaration {
public:
    ProgramOptionsDeclaration(CLI::App& app, ProgramOptions& options);
    bool Check(std::string& error) const;

private:
    ProgramOptions& options_;
    std::optional<std::string> emptyValue_;  // the first option given an empty value
    std::optional<std::string> timing_;
};

// "--name=" with nothing after the sign is a usage error ("--port needs a
// non-empty value"): the parser would take the next argument as the value.
bool RefuseEmptyAssignments(const std::vector<std::string>& args, std::string& error);

// The message of a parse error of the command-line parser, in the programs'
// words ("--board needs a value").
std::string ParseErrorText(const std::exception& error);

// The window program's command line: the shared options, --help and
// --version. Returns the exit status when the program is to stop at once (0
// after --help or --version, whose text goes to out; 2 after a usage error,
// whose message and the usage go to err); nullopt to go on.
std::optional<int> ParseWindowOptions(const std::vector<std::string>& args, ProgramOptions& options,
                                      std::string& out, std::string& err);

// Takes the shared options (as "--name value" or "--name=value") out of args,
// leaving every other argument in order. False with a message on a usage
// error (missing value, --simulate with --port, ...).
bool TakeProgramOptions(std::vector<std::string>& args, ProgramOptions& options,
                        std::string& error);

// The folder of the running executable.
std::filesystem::path ExecutableDir();

// The data folder the options select, with this process's inputs: --data-dir;
// else the folder the user chose in the window (launch/data_folder.h); else
// the platform's default (launch/data_dir_posix.h, launch/data_dir_win.h).
std::filesystem::path DataDir(const ProgramOptions& options);

// The record's folder with this process's environment: on Linux see
// ChooseRecordDir (launch/data_dir_posix.h); on Windows
// %LOCALAPPDATA%\zoltrav-jig\log.
std::filesystem::path RecordDir();

// Starts the record of the operations and turns on the backup before every
// write (into dataDir/backups), unless the options turn them off.
void StartRecordAndBackup(Program& p, const ProgramOptions& options,
                          const std::filesystem::path& dataDir);

// The usage lines of the shared options, as the parser writes them.
const char* ProgramOptionsHelp();

}  // namespace zjig
