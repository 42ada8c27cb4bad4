// Every test process keeps its record of operations in a temporary folder of
// its own (%LOCALAPPDATA%), never in the user's: the programs the end-to-end
// tests start inherit it.
#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

struct PrivateStateHome {
    PrivateStateHome() {
        std::error_code ec;
        const auto folder = std::filesystem::temp_directory_path(ec) /
                            ("zjig-test-state-" + std::to_string(GetCurrentProcessId()));
        std::filesystem::create_directories(folder, ec);
        path = folder;
        _wputenv_s(L"LOCALAPPDATA", folder.c_str());
    }
    ~PrivateStateHome() {
        std::error_code ec;
        if (!path.empty()) std::filesystem::remove_all(path, ec);
    }
    std::filesystem::path path;
};

const PrivateStateHome privateStateHome;

}  // namespace
