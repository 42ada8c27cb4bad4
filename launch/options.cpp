/*
 * Declares the options shared by the window program and the terminal front end on a CLI11 parser,
 * then checks what the parser cannot see. Each option's callback writes into the ProgramOptions
 * given to ProgramOptionsDeclaration and keeps the first empty value and the raw --sim-timing text
 * for Check(), which must run after the parse. TakeProgramOptions strips these options from a
 * longer command line and leaves the rest. ParseWindowOptions parses the window's whole command
 * line and turns help, version and errors into an exit status. Both refuse "--name=" first and
 * hand the parser the arguments reversed, the order CLI11's parse of a vector expects.
 */
#include "launch/options.h"

#include <cstdlib>
#include <sstream>
#include <system_error>

#include <CLI/CLI.hpp>

#include "app/main_form.h"
#include "app/program.h"
#include "app/utf8_path.h"
#include "sim/bench.h"

namespace zjig {

namespace {

// The names of the simulated benches for the usage: comma-separated, each
// with its note in parentheses, wrapped at 56 columns (the parser indents
// every further line to the description column).
std::string SimBenchList() {
    std::vector<std::string> words;
    const auto& benches = sim::SimBenches();
    for (size_t i = 0; i < benches.size(); ++i) {
        std::string text = benches[i].name;
        if (benches[i].note) text += std::string(" (") + benches[i].note + ")";
        // The comma goes on every entry but the last and sticks to that entry's last word, so a
        // wrapped line never starts with a comma.
        if (i + 1 < benches.size()) text += ",";
        std::istringstream split(text);
        for (std::string w; split >> w;) words.push_back(w);
    }
    std::string out, line;
    for (const auto& w : words) {
        // A line of 50 characters plus a space and a 6-letter word makes 57, so the word starts a
        // new line; a first word is kept on an empty line even when it is longer than 56.
        if (!line.empty() && line.size() + 1 + w.size() > 56) {
            out += line + "\n";
            line.clear();
        }
        line += (line.empty() ? "" : " ") + w;
    }
    return out + line;
}

// Options given more than once keep their last value, as they always did.
void LastValueWins(CLI::App& app) {
    // option_defaults apply only to options added afterwards, so this runs before any add_flag or
    // add_option.
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
}

}  // namespace

ProgramOptionsDeclaration::ProgramOptionsDeclaration(CLI::App& app, ProgramOptions& o)
    : options_(o) {
    LastValueWins(app);
    // An argument starting with '/' is a path on every platform; the parser
    // would take it for an option on Windows.
    app.allow_windows_style_options(false);
    app.add_flag("--simulate", o.simulate, "use the built-in simulated JIG and its default bench");
    app.add_option_function<std::string>(
           "--port",
           [this](const std::string& v) {
               // A callback instead of a bound field lets an empty value be noticed; only the
               // first option given one is named in the error.
               if (v.empty() && !emptyValue_) emptyValue_ = "--port";
               options_.port = v;
           },
           "use this serial device (for example /dev/ttyUSB0, or\n"
           "COM5 on Windows) instead of searching the attached\n"
           "FTDI devices")
        ->type_name("PATH");
    app.add_option_function<std::string>(
           "--data-dir",
           [this](const std::string& v) {
               if (v.empty() && !emptyValue_) emptyValue_ = "--data-dir";
               // The argument is UTF-8 text, so it becomes a path through PathFromUtf8.
               options_.dataDir = PathFromUtf8(v);
           },
           "read the motherboard lists, the MEC list, the Nuvoton\n"
           "script and the firmware file from DIR\n"
           "(default: the program's own folder in a build tree or\n"
           "the Windows zip; installed, $XDG_DATA_HOME/zoltrav-jig,\n"
           "else ~/.local/share/zoltrav-jig; on Windows\n"
           "%LOCALAPPDATA%\\zoltrav-jig)")
        ->type_name("DIR");
    app.add_option_function<std::string>(
           "--sim-firmware",
           [this](const std::string& v) {
               if (v.empty() && !emptyValue_) emptyValue_ = "--sim-firmware";
               options_.simulatedFirmware = v;
           },
           "with --simulate: the simulated JIG runs firmware TEXT\n"
           "(any other than M328_EPM240_v20 shows the firmware update)")
        ->type_name("TEXT");
    app.add_option_function<std::string>(
           "--sim-timing",
           [this](const std::string& v) {
               if (v.empty() && !emptyValue_) emptyValue_ = "--sim-timing";
               // Only the text is kept; Check() turns it into a SimTiming so an unknown word is
               // reported with the choices.
               timing_ = v;
           },
           "with --simulate: answers at once, or at the real JIG's\n"
           "pace (921600 baud and the USB turnaround)")
        ->type_name("instant|wire");
    app.add_option_function<std::string>(
           "--sim-bench",
           [this](const std::string& v) {
               if (v.empty() && !emptyValue_) emptyValue_ = "--sim-bench";
               options_.simulatedBench = v;
           },
           "with --simulate: what is attached to the simulated JIG:\n" + SimBenchList())
        ->type_name("NAME");
    app.add_flag("--no-record", o.noRecord,
                 "keep no record of the operations (default: every log\n"
                 "line also goes to $XDG_STATE_HOME/zoltrav-jig/log/\n"
                 "YYYY-MM-DD.log, else ~/.local/state/zoltrav-jig/log/;\n"
                 "on Windows %LOCALAPPDATA%\\zoltrav-jig\\log\\)");
    app.add_flag("--no-backup", o.noBackup,
                 "WRITE writes without first reading the chip into the\n"
                 "data folder's backups/ (default: a backup before every\n"
                 "write; when its read fails, the terminal does not write\n"
                 "and the window asks)");
}

bool ProgramOptionsDeclaration::Check(std::string& error) const {
    // options_ is a reference, so this const method can still set simulatedTiming; options is the
    // same object, read-only.
    const ProgramOptions& options = options_;
    // An empty value is reported before any other error.
    if (emptyValue_) {
        error = *emptyValue_ + " needs a non-empty value";
        return false;
    }
    // The word is checked before the need for --simulate: "--sim-timing fast" alone reports the
    // unknown word, "--sim-timing wire" alone reports the missing --simulate.
    if (timing_) {
        if (*timing_ == "instant") {
            options_.simulatedTiming = SimTiming::Instant;
        } else if (*timing_ == "wire") {
            options_.simulatedTiming = SimTiming::Wire;
        } else {
            error = "unknown --sim-timing " + *timing_ + "; one of: instant wire";
            return false;
        }
    }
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
        // A bench name is known only if it is among sim::SimBenches(); the error lists every name.
        if (!sim::FindSimBench(*options.simulatedBench)) {
            error = "unknown --sim-bench " + *options.simulatedBench + "; one of:";
            for (const auto& b : sim::SimBenches()) error += std::string(" ") + b.name;
            return false;
        }
    }
    if (options.dataDir) {
        std::error_code ec;
        // The error_code overload makes a missing or unreadable path a false result rather than an
        // exception.
        if (!std::filesystem::is_directory(*options.dataDir, ec)) {
            error = "no such folder: " + Utf8Of(*options.dataDir);
            return false;
        }
    }
    return true;
}

bool RefuseEmptyAssignments(const std::vector<std::string>& args, std::string& error) {
    for (const auto& a : args) {
        if (a == "--") break;
        // Arguments after "--" are not options. "--=" has only 3 characters and passes; "--x=" is
        // refused as "--x needs a non-empty value".
        if (a.size() > 3 && a.rfind("--", 0) == 0 && a.back() == '=') {
            error = a.substr(0, a.size() - 1) + " needs a non-empty value";
            return false;
        }
    }
    return true;
}

std::string ParseErrorText(const std::exception& error) {
    const std::string text = error.what();
    // "--board: 1 required TEXT missing": the option's value is missing.
    if (dynamic_cast<const CLI::ArgumentMismatch*>(&error)) {
        // "--board: 1 required TEXT missing" becomes "--board needs a value"; text without a colon
        // is kept as it is.
        const size_t colon = text.find(':');
        if (colon != std::string::npos) return text.substr(0, colon) + " needs a value";
    }
    return text;
}

bool TakeProgramOptions(std::vector<std::string>& args, ProgramOptions& options,
                        std::string& error) {
    CLI::App app;
    // No help flag and extras allowed: every argument that is not a shared option stays for the
    // front end.
    app.set_help_flag();
    app.allow_extras();
    ProgramOptionsDeclaration declared(app, options);
    if (!RefuseEmptyAssignments(args, error)) return false;
    try {
        // The parse needs the arguments in reverse order.
        std::vector<std::string> reversed(args.rbegin(), args.rend());
        app.parse(reversed);
    } catch (const CLI::ParseError& e) {
        error = ParseErrorText(e);
        return false;
    }
    // args is replaced before Check(), so when Check() fails the shared options are already gone
    // from it.
    args = app.remaining();
    return declared.Check(error);
}

namespace {

// The usage of the window program: its synopsis in place of the parser's.
class WindowFormatter : public CLI::Formatter {
public:
    // The synopsis replaces the parser's usage line; the parser's option lines still follow it in
    // the help.
    std::string make_usage(const CLI::App*, std::string) const override {
        return "Usage: zoltrav-jig [--simulate | --port PATH] [--data-dir DIR]\n"
               "  (no option)           use the JIG attached over USB\n";
    }
};

}  // namespace

std::optional<int> ParseWindowOptions(const std::vector<std::string>& args, ProgramOptions& options,
                                      std::string& out, std::string& err) {
    CLI::App app("", "zoltrav-jig");
    app.formatter(std::make_shared<WindowFormatter>());
    // Column 24 matches the synopsis: two spaces, "(no option)" and eleven spaces put its
    // description at column 24 as well.
    app.get_formatter()->column_width(24);
    app.set_help_flag("-h,--help", "show this text");
    app.set_version_flag("--version", "zoltrav-jig " + BuildProgramVersion(),
                         "show the program version");
    ProgramOptionsDeclaration declared(app, options);
    std::string error;
    try {
        std::vector<std::string> reversed(args.rbegin(), args.rend());
        // A refused assignment skips the parse and falls through to the usage error with its
        // message.
        if (RefuseEmptyAssignments(args, error)) {
            app.parse(reversed);
            if (declared.Check(error)) return std::nullopt;
        }
    } catch (const CLI::CallForHelp&) {
        out = app.help();
        return 0;
    } catch (const CLI::CallForVersion& v) {
        out = std::string(v.what()) + "\n";
        return 0;
    } catch (const CLI::ExtrasError&) {
        // The window parser allows no extras, so the first argument left over is the one named.
        error = "unknown option '" + app.remaining().front() + "'";
    } catch (const CLI::ParseError& e) {
        error = ParseErrorText(e);
    }
    // Every usage error exits with status 2, its message followed by the whole help.
    err = "zoltrav-jig: " + error + "\n" + app.help();
    return 2;
}

void StartRecordAndBackup(Program& p, const ProgramOptions& options,
                          const std::filesystem::path& dataDir) {
    if (!options.noRecord) p.record.Start(RecordDir());
    // The backup folder is set even when --no-backup turns backups off.
    p.backup.enabled = !options.noBackup;
    p.backup.folder = dataDir / "backups";
}

const char* ProgramOptionsHelp() {
    // Built once on first call; the static string keeps the returned pointer valid for the rest of
    // the process.
    static const std::string help = [] {
        CLI::App app;
        app.get_formatter()->column_width(24);
        app.set_help_flag();
        ProgramOptions options;
        ProgramOptionsDeclaration declared(app, options);
        std::string text = app.help();
        // Only the option lines, without the parser's heading.
        const size_t at = text.find("\n  ");
        return at == std::string::npos ? text : text.substr(at + 1);
    }();
    return help.c_str();
}

}  // namespace zjig
