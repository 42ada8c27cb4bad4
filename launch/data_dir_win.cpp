// Where the data folder and the record lie on Windows.
#include "launch/data_dir_win.h"

#include <windows.h>

#include <cstdlib>
#include <string>
#include <system_error>

#include "app/program_version_win.h"
#include "launch/data_folder.h"
#include "launch/options.h"
#include "launch/user_settings.h"

namespace zjig {

namespace {

// An empty %LOCALAPPDATA% counts as missing, so every caller falls back to the executable's
// folder.
std::optional<std::filesystem::path> LocalAppData() {
    if (const wchar_t* local = _wgetenv(L"LOCALAPPDATA"); local && *local)
        return std::filesystem::path(local);
    return std::nullopt;
}

}  // namespace

std::filesystem::path ExecutableDir() {
    const std::filesystem::path exe = RunningExecutable();
    // When the running executable cannot be found the working folder is used, and an empty path
    // when that fails as well.
    if (exe.empty()) {
        std::error_code ec;
        return std::filesystem::current_path(ec);
    }
    return exe.parent_path();
}

bool RunsInstalledOnWindows(const std::filesystem::path& executableDir) {
    std::error_code ec;
    return std::filesystem::is_regular_file(executableDir / kUninstallerName, ec);
}

std::filesystem::path ChooseWindowsDataDir(const WindowsDataDirInputs& in) {
    if (in.option) return *in.option;
    // The empty check keeps a hand-built input from yielding the relative folder "zoltrav-jig".
    if (!RunsInstalledOnWindows(in.executableDir) || !in.localAppData || in.localAppData->empty())
        return in.executableDir;
    return *in.localAppData / "zoltrav-jig";
}

std::filesystem::path DefaultDataDir() {
    return ChooseWindowsDataDir({std::nullopt, ExecutableDir(), LocalAppData()});
}

std::filesystem::path UserSettingsFile() {
    // Unlike the data folder, the settings and the record go under %LOCALAPPDATA% whether the
    // program is installed or not.
    if (const auto local = LocalAppData()) return *local / "zoltrav-jig" / "settings.txt";
    return ExecutableDir() / "settings.txt";
}

std::filesystem::path RecordDir() {
    if (const auto local = LocalAppData()) return *local / "zoltrav-jig" / "log";
    return ExecutableDir() / "log";
}

}  // namespace zjig
