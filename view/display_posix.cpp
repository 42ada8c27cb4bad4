#include <cstdlib>

#include "view/display.h"

namespace zjig {

// X11 or Wayland, or a platform plugin named explicitly (offscreen in tests).
bool HasDisplay() {
    auto set = [](const char* name) {
        const char* v = std::getenv(name);
        return v && *v;
    };
    return set("DISPLAY") || set("WAYLAND_DISPLAY") || set("QT_QPA_PLATFORM");
}

}  // namespace zjig
