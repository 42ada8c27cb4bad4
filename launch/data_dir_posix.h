// Where the data folder lies on Linux: beside a program run from its build
// tree, in the XDG data folder of an installed one.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace zjig {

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

// The record's folder: $XDG_STATE_HOME/zoltrav-jig/log (an absolute
// $XDG_STATE_HOME only), else $HOME/.local/state/zoltrav-jig/log.
std::filesystem::path ChooseRecordDir(const std::optional<std::string>& xdgStateHome,
                                      const std::optional<std::string>& home);

// The user's settings file (launch/user_settings.h):
// $XDG_CONFIG_HOME/zoltrav-jig/settings.txt (an absolute $XDG_CONFIG_HOME
// only), else $HOME/.config/zoltrav-jig/settings.txt.
std::filesystem::path ChooseSettingsFile(const std::optional<std::string>& xdgConfigHome,
                                         const std::optional<std::string>& home);

}  // namespace zjig
