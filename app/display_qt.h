// Whether the window program has a display to show its windows on. One
// implementation per platform (display_posix_qt.cpp, display_win_qt.cpp).
#pragma once

namespace zjig {

bool HasDisplay();

}  // namespace zjig
