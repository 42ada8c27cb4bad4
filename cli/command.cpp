/*
 * Turns the command-line words into a Command and builds the usage text. ParseCommand declares
 * every option on a fresh CLI11 App, parses, then checks the raw values in a fixed order: the
 * shared options, --board, --cable, the families' options, --seconds, then the positional words,
 * which choose either a file command or a mode and action, and finally whether each given option
 * belongs to that mode. Each refusal sets the error text and returns false; help and version
 * return true with a flag set. UsageText declares the same options on a throwaway App so the help
 * lists exactly what the parser accepts.
 */
#include "cli/command.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

#include <CLI/CLI.hpp>

#include "app/main_form.h"
#include "cli/file_commands.h"

#include "compose/subsystems.h"

namespace zjig::cli {

// The function-local static is built once, on the first call, and every later call returns the
// same vector.
const std::vector<ModeInfo>& Modes() {
    static const std::vector<ModeInfo> modes = ModesOf(ComposedFamilies());
    return modes;
}

// Exact, case-sensitive match; the first mode with the name wins, nullptr when none has it.
const ModeInfo* FindMode(const std::vector<ModeInfo>& modes, const std::string& name) {
    for (const auto& m : modes)
        if (name == m.name) return &m;
    return nullptr;
}

const ModeInfo* FindMode(const std::string& name) { return FindMode(Modes(), name); }

// "soldering" maps to its own item text; any other value gets " pin" appended, so "26" gives "26
// pin".
std::string CableItem(const std::string& cable) {
    return cable == "soldering" ? "Use soldering wires" : cable + " pin";
}

namespace {

std::string ModeNames(const std::vector<ModeInfo>& modes) {
    std::string names;
    for (const auto& m : modes) names += (names.empty() ? "" : ", ") + m.name;
    return names;
}

// The modes that have an item of a kind, for the usage errors.
std::string ModesWith(const std::vector<ModeInfo>& modes, bool ModeInfo::*has) {
    // Only modes whose radio is negative are listed; those with a radio of 0 or more are left out
    // even when they have the item.
    std::string names;
    for (const auto& m : modes)
        if (m.*has && m.radio < 0) names += (names.empty() ? "" : ", ") + m.name;
    return names;
}

// Exact matches only, so "026" or "Soldering" is refused.
bool IsCable(const std::string& v) {
    for (const char* c : {"24", "25", "26", "28", "30", "32", "soldering"})
        if (v == c) return true;
    return false;
}

bool ParseSeconds(const std::string& v, double& out) {
    if (v.empty()) return false;
    char* end = nullptr;
    const double d = std::strtod(v.c_str(), &end);
    // Refuses an empty text, trailing characters ("5s"), negatives, NaN (which fails d >= 0) and
    // anything above 1e7, including "inf"; "2.5" gives 2.5.
    if (!end || *end != '\0' || !(d >= 0) || d > 1e7) return false;
    out = d;
    return true;
}

// The synopsis, what the program does, its modes and actions: the head of the
// usage text in place of the parser's one-line synopsis.
class CliFormatter : public CLI::Formatter {
public:
    explicit CliFormatter(std::string head) : head_(std::move(head)) {}
    // Returns the prepared head whatever app and name are passed, so the whole synopsis block
    // replaces CLI11's one-line usage.
    std::string make_usage(const CLI::App*, std::string) const override { return head_; }

private:
    std::string head_;
};

std::string UsageHead(const std::vector<ModeInfo>& modes);

// The raw values of the options checked after the parse, in the order the
// checks run.
struct RawOptions {
    // MODE and every following word land here, since the vector option takes any number of
    // positionals.
    std::vector<std::string> positional;
    std::optional<std::string> board, cable, seconds;
    // The families' own options, by name, in their order.
    std::vector<std::pair<FamilyOption, std::optional<std::string>>> family;
};

// The families' own options of the modes, each once, in the modes' order.
std::vector<FamilyOption> FamilyOptions(const std::vector<ModeInfo>& modes) {
    // The first option of a name is kept and later ones of the same name are dropped, even if
    // their values or help differ.
    std::vector<FamilyOption> all;
    for (const auto& m : modes)
        for (const auto& o : m.options)
            if (std::none_of(all.begin(), all.end(),
                             [&](const FamilyOption& a) { return a.name == o.name; }))
                all.push_back(o);
    return all;
}

std::string ValueName(const FamilyOption& o) {
    // Without an explicit value name the allowed values are joined by "|": {"flash", "info"} gives
    // "flash|info".
    if (!o.valueName.empty()) return o.valueName;
    std::string text;
    for (const auto& v : o.values) text += (text.empty() ? "" : "|") + v;
    return text;
}

// "flash, flash+info or info".
std::string Alternatives(const std::vector<std::string>& values) {
    // {"a"} gives "a", {"a", "b"} gives "a or b", {"a", "b", "c"} gives "a, b or c".
    std::string text;
    for (size_t i = 0; i < values.size(); ++i)
        text += (i == 0 ? "" : i + 1 == values.size() ? " or " : ", ") + values[i];
    return text;
}

// The synopsis of the families' options: an option that needs the one
// before it nests in its brackets ("[--mec-chip TEXT [--mec-region ...]]").
std::string FamilyOptionsSynopsis(const std::vector<FamilyOption>& options) {
    // Trace: A (no needs) then B needing A; A opens a new indented line "[--A x" with closing "]";
    // B's needs equals previous, so " [--B y" follows and closing becomes "]]"; the end appends
    // "]]\n". Only an option directly after the one it needs is nested.
    std::string text, closing, previous;
    for (const auto& o : options) {
        if (o.needs.empty() || o.needs != previous) {
            text += (text.empty() ? "" : closing + "\n") + "                       ";
            closing.clear();
        } else {
            text += " ";
        }
        text += "[--" + o.name + " " + ValueName(o);
        closing += "]";
        previous = o.name;
    }
    return text.empty() ? text : text + closing + "\n";
}

// Every option of zoltrav-jig-cli, one declaration each: the shared options,
// then the mode's choices.
std::unique_ptr<ProgramOptionsDeclaration> Declare(CLI::App& app, Command& c, RawOptions& raw,
                                                   const std::vector<ModeInfo>& modes) {
    app.set_help_flag("-h,--help", "show this text");
    app.set_version_flag("--version", "zoltrav-jig-cli " + BuildProgramVersion(),
                         "show the program version");
    // Unknown arguments are kept in remaining() instead of throwing, so ParseCommand can report
    // them with its own wording.
    app.allow_extras();
    // The shared options are bound to c.program; the object is returned so its Check can run after
    // the parse.
    auto shared = std::make_unique<ProgramOptionsDeclaration>(app, c.program);
    // The empty group keeps MODE out of the option list in the help text.
    app.add_option("MODE", raw.positional)->group("");
    app.add_option("--board", raw.board, "choose the first motherboard line that contains TEXT");
    app.add_option("--cable", raw.cable, "choose the \"N pin\" cable or \"Use soldering wires\"")
        ->type_name("N|soldering");
    app.add_flag("--read-twice", c.readTwice,
                 "read: read the chip twice and keep FILE only when both reads agree");
    app.add_flag("--mirrored", c.mirrored,
                 "mirrored cable: untick \"1 pin JIG connected to 1 pin kb_conn MB\"");
    const auto options = FamilyOptions(modes);
    // add_option binds to the element's address, so the vector must not reallocate while options
    // are added; the reserve keeps every earlier binding valid.
    raw.family.reserve(options.size());
    for (const auto& o : options) {
        raw.family.emplace_back(o, std::nullopt);
        app.add_option("--" + o.name, raw.family.back().second, o.help)->type_name(ValueName(o));
    }
    app.add_option("--seconds", raw.seconds,
                   "keyboard: stop the test after N seconds (default: Ctrl+C)")
        ->type_name("N");
    return shared;
}

void Describe(CLI::App& app, const std::vector<ModeInfo>& modes) {
    app.formatter(std::make_shared<CliFormatter>(UsageHead(modes)));
    // Column width 24 lines the option descriptions up with the synopsis's indentation.
    app.get_formatter()->column_width(24);
    app.footer(
        "Exit status: 0 the operation succeeded, 1 it failed, 2 usage error or a mode that is\n"
        "not built into this program; compare: 0 the files are equal, 1 they differ, 2 a file\n"
        "cannot be read.");
}

}  // namespace

bool ParseCommand(const std::vector<std::string>& args, Command& c, std::string& error) {
    return ParseCommand(args, Modes(), c, error);
}

bool ParseCommand(const std::vector<std::string>& args, const std::vector<ModeInfo>& modes,
                  Command& c, std::string& error) {
    // A fresh App and RawOptions for each call, so no state carries from one parse to the next.
    CLI::App app("", "zoltrav-jig-cli");
    RawOptions raw;
    auto shared = Declare(app, c, raw, modes);
    if (!RefuseEmptyAssignments(args, error)) return false;
    try {
        // CLI11's vector overload expects the arguments in reverse order, as it consumes them from
        // the back.
        std::vector<std::string> reversed(args.rbegin(), args.rend());
        app.parse(reversed);
    } catch (const CLI::CallForHelp&) {
        // Help and version arrive as exceptions; they are not errors, so the caller gets true and
        // acts on the flag.
        c.help = true;
        return true;
    } catch (const CLI::CallForVersion& v) {
        c.version = v.what();
        return true;
    } catch (const CLI::ParseError& e) {
        error = ParseErrorText(e);
        return false;
    }
    // With extras allowed, an unknown option shows up here; a lone "-" is not treated as an
    // option.
    for (const auto& extra : app.remaining()) {
        if (extra.size() > 1 && extra[0] == '-') {
            error = "unknown option " + extra;
            return false;
        }
    }
    // The shared options are checked first, so their error is reported before any of the later
    // ones.
    if (!shared->Check(error)) return false;
    if (raw.board) {
        // "--board=" leaves an engaged but empty value, which would match any motherboard line; it
        // is refused.
        if (raw.board->empty()) {
            error = "--board needs a non-empty text";
            return false;
        }
        c.board = raw.board;
    }
    if (raw.cable) {
        if (!IsCable(*raw.cable)) {
            error = "--cable takes 24, 25, 26, 28, 30, 32 or soldering, not '" + *raw.cable + "'";
            return false;
        }
        c.cable = raw.cable;
    }
    // Free-text options must be non-empty and listed options must match one value exactly; each is
    // stored before the mode is known, and its ownership is checked after the mode is found.
    for (const auto& [option, value] : raw.family) {
        if (!value) continue;
        const std::string& v = *value;
        if (option.values.empty() && v.empty()) {
            error = "--" + option.name + " needs a non-empty text";
            return false;
        }
        if (!option.values.empty() &&
            std::find(option.values.begin(), option.values.end(), v) == option.values.end()) {
            error =
                "--" + option.name + " takes " + Alternatives(option.values) + ", not '" + v + "'";
            return false;
        }
        c.options[option.name] = v;
    }
    if (raw.seconds) {
        double s = 0;
        if (!ParseSeconds(*raw.seconds, s)) {
            error = "--seconds takes a number of seconds, not '" + *raw.seconds + "'";
            return false;
        }
        c.seconds = s;
    }
    const std::vector<std::string>& positional = raw.positional;
    if (positional.empty()) {
        error = "missing MODE";
        return false;
    }
    if (IsFileCommand(positional[0])) {
        // The options of the JIG's connection are accepted and unused; the
        // choices of a mode belong to a mode.
        const std::string& name = positional[0];
        // The first set option in this order is named in the error; a family option is named by
        // the first entry of c.options.
        std::string modeOption = c.board             ? "--board"
                                 : c.cable           ? "--cable"
                                 : c.mirrored        ? "--mirrored"
                                 : c.readTwice       ? "--read-twice"
                                 : c.seconds         ? "--seconds"
                                 : c.options.empty() ? ""
                                                     : "--" + c.options.begin()->first;
        if (!modeOption.empty()) {
            error = name + " works on files alone and takes no " + modeOption;
            return false;
        }
        // Every word after the command name is a file argument; CheckFileCommand decides the
        // count.
        c.files.assign(positional.begin() + 1, positional.end());
        if (!CheckFileCommand(name, c.files, error)) return false;
        c.fileCommand = name;
        return true;
    }
    const ModeInfo* found = FindMode(modes, positional[0]);
    if (!found) {
        error = "unknown mode '" + positional[0] + "' (modes: " + ModeNames(modes) + ")";
        return false;
    }
    c.mode = *found;
    const std::string mode = c.mode->name;

    // A mode that runs while selected takes no ACTION word at all.
    if (c.mode->runsWhileSelected) {
        if (positional.size() > 1) {
            error = "the keyboard test takes no action ('" + positional[1] +
                    "'); it runs until --seconds pass or Ctrl+C";
            return false;
        }
    } else {
        if (positional.size() < 2) {
            error = "missing ACTION for mode " + mode +
                    " (settings, check, read FILE, write FILE, verify FILE)";
            return false;
        }
        c.actionName = positional[1];
        if (c.actionName == "settings")
            c.action = Action::Settings;
        else if (c.actionName == "check")
            c.action = Action::Check;
        else if (c.actionName == "read")
            c.action = Action::Read;
        else if (c.actionName == "write")
            c.action = Action::Write;
        else if (c.actionName == "verify")
            c.action = Action::Verify;
        else {
            error = "unknown action '" + c.actionName +
                    "' (settings, check, read FILE, write FILE, verify FILE)";
            return false;
        }
        // read, write and verify need exactly three words, settings and check exactly two: "ite
        // check x" is refused with unexpected argument 'x'.
        const bool withFile =
            c.action == Action::Read || c.action == Action::Write || c.action == Action::Verify;
        if (withFile && positional.size() < 3) {
            error = c.actionName + " needs a FILE";
            return false;
        }
        if (positional.size() > (withFile ? 3u : 2u)) {
            error = "unexpected argument '" + positional[withFile ? 3 : 2] + "'";
            return false;
        }
        if (withFile) c.file = positional[2];
        // Only modes marked needsSettings accept the settings action.
        if (c.action == Action::Settings && !c.mode->needsSettings) {
            error = "mode " + mode + " has no settings to send to the programmer";
            return false;
        }
        // --seconds is only accepted in the branch of a mode that runs while selected.
        if (c.seconds) {
            error = "--seconds belongs to the keyboard test";
            return false;
        }
    }
    // Also reached for a mode that runs while selected, whose action was not set here.
    if (c.readTwice && c.action != Action::Read) {
        error = "--read-twice belongs to read";
        return false;
    }
    if (c.board && !c.mode->hasBoardList) {
        error = "--board needs a mode with a motherboard list (" +
                ModesWith(modes, &ModeInfo::hasBoardList) + ")";
        return false;
    }
    if (c.cable && !c.mode->hasCable) {
        error = "--cable needs a mode with a cable choice (" +
                ModesWith(modes, &ModeInfo::hasCable) + ")";
        return false;
    }
    for (const auto& entry : raw.family) {
        const FamilyOption& option = entry.first;
        if (!entry.second) continue;
        // An option given but absent from the chosen mode's list is refused, naming every mode
        // that declares it.
        const bool ours = std::any_of(c.mode->options.begin(), c.mode->options.end(),
                                      [&](const FamilyOption& o) { return o.name == option.name; });
        if (!ours) {
            std::string owners;
            for (const auto& m : modes)
                for (const auto& o : m.options)
                    if (o.name == option.name) owners += (owners.empty() ? "" : ", ") + m.name;
            error = "--" + option.name + " belongs to mode " + owners;
            return false;
        }
    }
    for (const auto& [option, value] : raw.family) {
        // Runs after the ownership check, so needs is tested only against options the chosen mode
        // accepted.
        if (value && !option.needs.empty() && !c.options.count(option.needs)) {
            error = "--" + option.name + " needs --" + option.needs;
            return false;
        }
    }
    // The families' checks come before the --mirrored check, so a bad family option is reported
    // first.
    if (c.mirrored && !c.mode->hasOneToOne) {
        error = "--mirrored needs a mode with the 1-to-1 box (" +
                ModesWith(modes, &ModeInfo::hasOneToOne) + ")";
        return false;
    }
    return true;
}

std::string UsageText() { return UsageText(Modes()); }

namespace {

// "ene, ite, ...," wrapped at the usage text's width after "MODE:   ".
std::string ModeList(const std::vector<ModeInfo>& modes) {
    std::string text = "MODE:   ";
    size_t column = text.size();
    for (size_t i = 0; i < modes.size(); ++i) {
        const std::string word = modes[i].name + (i + 1 < modes.size() ? "," : "");
        // The column starts at 8, the width of "MODE:   "; a word whose space would pass column 72
        // wraps, but never the first word. At column 70 "nuvoton-spi," (12) gives 83 and wraps.
        if (column + word.size() + 1 > 72 && column > 8) {
            text += "\n        ";
            column = 8;
        } else if (column > 8) {
            text += " ";
            ++column;
        }
        text += word;
        column += word.size();
    }
    return text + "\n";
}

}  // namespace

// The options are declared on a throwaway Command and RawOptions only so that app.help() lists
// them.
std::string UsageText(const std::vector<ModeInfo>& modes) {
    CLI::App app("", "zoltrav-jig-cli");
    Command c;
    RawOptions raw;
    auto shared = Declare(app, c, raw, modes);
    Describe(app, modes);
    return app.help();
}

namespace {

std::string UsageHead(const std::vector<ModeInfo>& modes) {
    // The family options' synopsis and the mode list are spliced in from modes; the rest is fixed
    // text.
    return "Usage: zoltrav-jig-cli [--simulate | --port PATH] [--data-dir DIR] MODE ACTION [FILE]\n"
           "                       [--board TEXT] [--cable 24|25|26|28|30|32|soldering] "
           "[--mirrored]\n"
           "                       [--read-twice]\n" +
           FamilyOptionsSynopsis(FamilyOptions(modes)) +
           "       zoltrav-jig-cli [--simulate | --port PATH] keyboard [--seconds N]\n"
           "       zoltrav-jig-cli compare A B\n"
           "       zoltrav-jig-cli inspect FILE\n"
           "       zoltrav-jig-cli --version\n"
           "\n"
           "Drives the Zoltrav JIG as the main window does: chooses MODE, the motherboard and the\n"
           "cable, sends the settings to the programmer where the mode needs them, then runs "
           "ACTION.\n"
           "The log goes to standard output; the progress bar to standard error on a terminal.\n"
           "\n" +
           ModeList(modes) +
           "ACTION: settings     send the settings to the programmer\n"
           "        check        check the connection\n"
           "        read FILE    read the chip into FILE (an existing FILE is replaced)\n"
           "        write FILE   write FILE into the chip\n"
           "        verify FILE  read the chip and compare it with FILE (padded with FFh as a\n"
           "                     write pads it); nothing is written or erased. Exit status 0\n"
           "                     when they are equal, 1 when not (the differing ranges are\n"
           "                     listed)\n"
           "\n"
           "Without a JIG (none is opened):\n"
           "  compare A B    list the ranges where the image files A and B differ, as verify\n"
           "                 lists them; files of different sizes are compared over the\n"
           "                 shorter one and differ. Exit status 0 when equal, 1 when not,\n"
           "                 2 when a file cannot be read\n"
           "  inspect FILE   the fingerprint line and the content line that a read logs for\n"
           "                 FILE (how much is used, where the erased tail begins, the\n"
           "                 patterns of a read that is not the firmware). Exit status 0, 1\n"
           "                 when FILE cannot be read\n";
}

}  // namespace

}  // namespace zjig::cli
