// Where the data folder lies on Windows: beside the program, as the lists
// come in the program's zip, unless --data-dir names another.
#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "cli/options.h"

namespace zjig {

std::filesystem::path ExecutableDir() {
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
        if (n == 0) {
            std::error_code ec;
            return std::filesystem::current_path(ec);
        }
        if (n < name.size()) {
            name.resize(n);
            return std::filesystem::path(name).parent_path();
        }
        name.resize(name.size() * 2);
    }
}

std::filesystem::path DataDir(const ProgramOptions& options) {
    if (options.dataDir) return *options.dataDir;
    return ExecutableDir();
}

std::filesystem::path RecordDir() {
    if (const wchar_t* local = _wgetenv(L"LOCALAPPDATA"); local && *local)
        return std::filesystem::path(local) / "zoltrav-jig" / "log";
    return ExecutableDir() / "log";
}

}  // namespace zjig
