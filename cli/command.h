// The command line of zoltrav-jig-cli: a mode, an action and the choices a
// user would make in the main window.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/program.h"
#include "app/session.h"
#include "launch/options.h"

namespace zjig::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

// A mode of the command line: a mode of the session (app/session.h).
using zjig::ModeInfo;
using zjig::ModesOf;

// The modes of this build.
const std::vector<ModeInfo>& Modes();
const ModeInfo* FindMode(const std::vector<ModeInfo>& modes, const std::string& name);
const ModeInfo* FindMode(const std::string& name);

enum class Action { None, Settings, Check, Read, Write, Verify };

struct Command {
    ProgramOptions program;
    bool help = false;
    // --version: the text to print ("zoltrav-jig-cli 1.0.0.1").
    std::optional<std::string> version;
    std::optional<ModeInfo> mode;
    Action action = Action::None;
    std::string actionName;
    std::string file;
    std::optional<std::string> board;
    std::optional<std::string> cable;  // "24".."32" or "soldering"
    bool mirrored = false;
    // --read-twice (read): two reads; the file is kept only when they agree.
    bool readTwice = false;
    std::optional<double> seconds;
    // The mode's family's own choices by option name ("mec-chip" -> "A256"),
    // as its options declare them (Family::options).
    std::map<std::string, std::string> options;
    // A command on image files alone, without a JIG (cli/file_commands.h):
    // "compare" or "inspect", and its files; no mode then.
    std::string fileCommand;
    std::vector<std::string> files;
};

// Parses the arguments (without the program name). False with a message on a
// usage error.
bool ParseCommand(const std::vector<std::string>& args, Command& command, std::string& error);
bool ParseCommand(const std::vector<std::string>& args, const std::vector<ModeInfo>& modes,
                  Command& command, std::string& error);

std::string UsageText();
std::string UsageText(const std::vector<ModeInfo>& modes);

// The item of ComboBox_FFC for a --cable value ("30 pin", "Use soldering wires").
std::string CableItem(const std::string& cable);

}  // namespace zjig::cli
