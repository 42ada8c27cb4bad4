/*
 * Takes the program-wide options out of the argument list, leaving the rest for the command
 * parser, and checks how they combine. It also works out the Linux folders: the data folder from
 * --data-dir, else the executable's folder when not installed, else the XDG data folder; the
 * record folder from XDG_STATE_HOME or HOME. ChooseDataDir and ChooseRecordDir take their inputs
 * as values, while DataDir and RecordDir read the environment and pass it on. ProgramOptionsHelp
 * builds the help lines for these options, with the bench names wrapped.
 */
#include "cli/options.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <system_error>

#include "app/program.h"
#include "sim/bench.h"

namespace zjig {

namespace {

// $HOME, else the user's home folder from the password database.
std::string HomeFolder(const std::optional<std::string>& home) {
    // An empty $HOME counts as unset, so the password database is asked.
    std::string h = home ? *home : "";
    if (h.empty()) {
        if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) h = pw->pw_dir;
    }
    return h;
}

// Matches "--name" (value in the next argument) or "--name=value".
// Returns 0 no match, 1 matched with value, -1 matched but the value is missing.
int TakeValue(std::vector<std::string>& args, size_t& i, const std::string& name,
              std::string& value) {
    // For example, {"--port", "/dev/ttyUSB0", "read"} at i = 0 sets value to "/dev/ttyUSB0" and
    // leaves {"read"}; i is unchanged, so the caller looks next at the argument that moved into
    // place. "--portal" does not match, because the prefix form needs the "=".
    const std::string& a = args[i];
    if (a == name) {
        // The name as the last argument has no value to take: -1.
        if (i + 1 >= args.size()) return -1;
        value = args[i + 1];
        args.erase(args.begin() + static_cast<long>(i), args.begin() + static_cast<long>(i) + 2);
        return 1;
    }
    if (a.rfind(name + "=", 0) == 0) {
        // "--port=" matches with an empty value; the caller rejects that.
        value = a.substr(name.size() + 1);
        args.erase(args.begin() + static_cast<long>(i));
        return 1;
    }
    return 0;
}

}  // namespace

bool TakeProgramOptions(std::vector<std::string>& args, ProgramOptions& options,
                        std::string& error) {
    // i advances only when nothing was removed, since erase moves the next argument into position
    // i.
    for (size_t i = 0; i < args.size();) {
        if (args[i] == "--simulate" || args[i] == "--no-record" || args[i] == "--no-backup") {
            (args[i] == "--simulate"    ? options.simulate
             : args[i] == "--no-record" ? options.noRecord
                                        : options.noBackup) = true;
            args.erase(args.begin() + static_cast<long>(i));
            continue;
        }
        std::string value;
        bool taken = false;
        // At most one name matches an argument; the break below then rescans the same i.
        for (const char* name :
             {"--port", "--data-dir", "--sim-firmware", "--sim-bench", "--sim-timing"}) {
            const int r = TakeValue(args, i, name, value);
            if (r < 0) {
                error = std::string(name) + " needs a value";
                return false;
            }
            if (r == 0) continue;
            // Reached both for "--name=" and for an empty next argument.
            if (value.empty()) {
                error = std::string(name) + " needs a non-empty value";
                return false;
            }
            // A repeated option overwrites the earlier value.
            const std::string n = name;
            if (n == "--port") options.port = value;
            if (n == "--data-dir") options.dataDir = std::filesystem::path(value);
            if (n == "--sim-firmware") options.simulatedFirmware = value;
            if (n == "--sim-bench") options.simulatedBench = value;
            if (n == "--sim-timing") {
                if (value == "instant") {
                    options.simulatedTiming = SimTiming::Instant;
                } else if (value == "wire") {
                    options.simulatedTiming = SimTiming::Wire;
                } else {
                    error = "unknown --sim-timing " + value + "; one of: instant wire";
                    return false;
                }
            }
            taken = true;
            break;
        }
        // Unknown arguments stay in args for the command parser.
        if (!taken) ++i;
    }
    // The combinations are checked only after every option is read, so order does not matter:
    // "--sim-firmware X --simulate" is accepted.
    if (options.simulate && options.port) {
        error = "--simulate and --port exclude each other";
        return false;
    }
    if (options.simulatedFirmware && !options.simulate) {
        error = "--sim-firmware needs --simulate";
        return false;
    }
    if (options.simulatedTiming && !options.simulate) {
        error = "--sim-timing needs --simulate";
        return false;
    }
    if (options.simulatedBench) {
        if (!options.simulate) {
            error = "--sim-bench needs --simulate";
            return false;
        }
        if (!sim::FindSimBench(*options.simulatedBench)) {
            error = "unknown --sim-bench " + *options.simulatedBench + "; one of:";
            // The message ends with every bench name, each after a space.
            for (const auto& b : sim::SimBenches()) error += std::string(" ") + b.name;
            return false;
        }
    }
    if (options.dataDir) {
        std::error_code ec;
        // An error while checking counts as no folder.
        if (!std::filesystem::is_directory(*options.dataDir, ec)) {
            error = "no such folder: " + options.dataDir->string();
            return false;
        }
    }
    return true;
}

std::filesystem::path ExecutableDir() {
    std::error_code ec;
    // The executable's own path through /proc; on failure the current folder is used, and that
    // call leaves an empty path if it fails too.
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return std::filesystem::current_path(ec);
    return exe.parent_path();
}

bool RunsInstalled(const std::filesystem::path& executableDir,
                   const std::filesystem::path& installBinDir) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // Symbolic links and ".." are resolved so two spellings of one folder compare equal; on error
    // the path is used as given.
    const fs::path exe = fs::weakly_canonical(executableDir, ec);
    const fs::path& here = ec ? executableDir : exe;
    if (!installBinDir.empty()) {
        std::error_code ec2;
        const fs::path bin = fs::weakly_canonical(installBinDir, ec2);
        if ((ec2 ? installBinDir : bin) == here) return true;
    }
    // A package built with another prefix than the one compiled in: the
    // system's folders never hold a build tree's example list.
    const std::string text = here.string();
    // For example, /usr/local/bin without the example list counts as installed, and a build tree
    // under /usr/src that holds "MB connection ENE.txt" does not.
    const bool underUsr = text.rfind("/usr/", 0) == 0;
    return underUsr && !fs::exists(here / "MB connection ENE.txt", ec);
}

std::filesystem::path ChooseDataDir(const DataDirInputs& in) {
    if (in.option) return *in.option;
    // Not installed: the lists are read beside the executable.
    if (!RunsInstalled(in.executableDir, in.installBinDir)) return in.executableDir;
    // A relative $XDG_DATA_HOME is invalid and ignored, as an empty one.
    if (in.xdgDataHome && !in.xdgDataHome->empty() && in.xdgDataHome->front() == '/')
        return std::filesystem::path(*in.xdgDataHome) / "zoltrav-jig";
    return std::filesystem::path(HomeFolder(in.home)) / ".local" / "share" / "zoltrav-jig";
}

std::filesystem::path ChooseRecordDir(const std::optional<std::string>& xdgStateHome,
                                      const std::optional<std::string>& home) {
    // A relative $XDG_STATE_HOME is invalid and ignored, as an empty one.
    if (xdgStateHome && !xdgStateHome->empty() && xdgStateHome->front() == '/')
        return std::filesystem::path(*xdgStateHome) / "zoltrav-jig" / "log";
    return std::filesystem::path(HomeFolder(home)) / ".local" / "state" / "zoltrav-jig" / "log";
}

std::filesystem::path RecordDir() {
    std::optional<std::string> x, h;
    if (const char* v = std::getenv("XDG_STATE_HOME")) x = v;
    if (const char* v = std::getenv("HOME")) h = v;
    return ChooseRecordDir(x, h);
}

void StartRecordAndBackup(Program& p, const ProgramOptions& options,
                          const std::filesystem::path& dataDir) {
    // The backup folder is set even when --no-backup turns backups off.
    if (!options.noRecord) p.record.Start(RecordDir());
    p.backup.enabled = !options.noBackup;
    p.backup.folder = dataDir / "backups";
}

std::filesystem::path DataDir(const ProgramOptions& options) {
    DataDirInputs in;
    in.option = options.dataDir;
    in.executableDir = ExecutableDir();
#ifdef ZJIG_INSTALL_BINDIR
    // Without this definition installBinDir stays empty, and only the /usr/ test in RunsInstalled
    // decides.
    in.installBinDir = ZJIG_INSTALL_BINDIR;
#endif
    if (const char* x = std::getenv("XDG_DATA_HOME")) in.xdgDataHome = x;
    if (const char* h = std::getenv("HOME")) in.home = h;
    return ChooseDataDir(in);
}

namespace {

// The names of the simulated benches as usage lines: after the option's
// column, comma-separated, each with its note in parentheses, wrapped at 82
// columns.
std::string SimBenchLines() {
    // 24 columns, the same indent as the descriptions in the help text.
    const std::string indent(24, ' ');
    std::vector<std::string> words;
    const auto& benches = sim::SimBenches();
    for (size_t i = 0; i < benches.size(); ++i) {
        std::string text = benches[i].name;
        if (benches[i].note) text += std::string(" (") + benches[i].note + ")";
        // The comma goes on the entry's last word, after its note if it has one.
        if (i + 1 < benches.size()) text += ",";
        std::istringstream split(text);
        for (std::string w; split >> w;) words.push_back(w);
    }
    std::string out, line;
    for (const auto& w : words) {
        // For example, with a 50-character line and an 8-character word, 24 + 50 + 1 + 8 = 83 >
        // 82, so the word starts a new line; a word on an empty line is never broken.
        if (!line.empty() && indent.size() + line.size() + 1 + w.size() > 82) {
            out += indent + line + "\n";
            line.clear();
        }
        line += (line.empty() ? "" : " ") + w;
    }
    if (!line.empty()) out += indent + line + "\n";
    return out;
}

}  // namespace

const char* ProgramOptionsHelp() {
    // Built once, on the first call; the static string keeps the returned pointer valid for the
    // rest of the program.
    static const std::string help =
        std::string(
            "  --simulate            use the built-in simulated JIG and its default bench\n"
            "  --port PATH           use this serial device (for example /dev/ttyUSB0)\n"
            "                        instead of searching the attached FTDI devices\n"
            "  --data-dir DIR        read the motherboard lists, the MEC list, the Nuvoton\n"
            "                        script and the firmware file from DIR\n"
            "                        (default: the program's own folder in a build tree;\n"
            "                        installed, $XDG_DATA_HOME/zoltrav-jig, else\n"
            "                        ~/.local/share/zoltrav-jig)\n"
            "  --no-record           keep no record of the operations (default: every log\n"
            "                        line also goes to $XDG_STATE_HOME/zoltrav-jig/log/\n"
            "                        YYYY-MM-DD.log, else ~/.local/state/zoltrav-jig/log/)\n"
            "  --no-backup           WRITE writes without first reading the chip into the\n"
            "                        data folder's backups/ (default: a backup before every\n"
            "                        write; without one the write does not start)\n"
            "  --sim-firmware TEXT   with --simulate: the simulated JIG runs firmware TEXT\n"
            "                        (any other than M328_EPM240_v20 shows the firmware update)\n"
            "  --sim-timing instant|wire\n"
            "                        with --simulate: answers at once, or at the real JIG's\n"
            "                        pace (921600 baud and the USB turnaround)\n"
            "  --sim-bench NAME      with --simulate: what is attached to the simulated JIG:\n") +
        SimBenchLines();
    return help.c_str();
}

}  // namespace zjig
