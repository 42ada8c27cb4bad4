// Whether the window program has a display to show its windows on. One
// implementation per platform (display_posix.cpp, display_win.cpp).
#pragma once

namespace zjig {

bool HasDisplay();

}  // namespace zjig
