// Where the data folder lies on Windows: beside a program run from its zip or
// its build folder, in the user's %LOCALAPPDATA%\zoltrav-jig for the
// installed one (Program Files is not the user's to write: the backups before
// a write go into the data folder).
#pragma once

#include <filesystem>
#include <optional>

namespace zjig {

// The installer leaves this beside the programs; nothing else does.
inline constexpr const char* kUninstallerName = "uninstall.exe";

struct WindowsDataDirInputs {
    std::optional<std::filesystem::path> option;  // --data-dir
    std::filesystem::path executableDir;
    std::optional<std::filesystem::path> localAppData;  // %LOCALAPPDATA%
};

// True when the program runs installed: the installer's uninstaller lies
// beside it.
bool RunsInstalledOnWindows(const std::filesystem::path& executableDir);

// --data-dir; else, installed, %LOCALAPPDATA%\zoltrav-jig (the program's
// folder when the variable is missing or empty); else the program's folder.
std::filesystem::path ChooseWindowsDataDir(const WindowsDataDirInputs& in);

}  // namespace zjig
