#include "view/display.h"

namespace zjig {

// A Windows session always has its desktop.
bool HasDisplay() { return true; }

}  // namespace zjig
