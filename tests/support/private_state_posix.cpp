// Every test process keeps its record of operations and its remembered
// settings in a temporary folder of its own ($XDG_STATE_HOME and
// $XDG_CONFIG_HOME), never in the user's ~/.local/state or ~/.config, and
// never shared with a test process running beside it: the programs the
// end-to-end tests start inherit it.
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace {

struct PrivateStateHome {
    PrivateStateHome() {
        char pattern[] = "/tmp/zjig-test-state-XXXXXX";
        if (const char* made = ::mkdtemp(pattern)) {
            path = made;
            ::setenv("XDG_STATE_HOME", made, 1);
            ::setenv("XDG_CONFIG_HOME", made, 1);
        } else {
            // No temporary folder: a record folder that cannot be made
            // (the programs then warn and go on) and no remembered settings.
            ::setenv("XDG_STATE_HOME", "/nonexistent/zjig-test-state", 1);
            ::setenv("XDG_CONFIG_HOME", "/nonexistent/zjig-test-state", 1);
        }
    }
    ~PrivateStateHome() {
        std::error_code ec;
        if (!path.empty()) std::filesystem::remove_all(path, ec);
    }
    std::string path;
};

const PrivateStateHome privateStateHome;

}  // namespace
