// Ctrl+C in the terminal front end: the first asks the command to stop where
// it safely can (the counter becomes 1 and the command looks at it), a second
// one ends the program at once with status 130. A reader of the log that goes
// away (a pipe into `head`) does not end the program in the middle of writing
// a chip. One implementation per platform (interrupt_posix.cpp, interrupt_win.cpp).
#pragma once

#include <atomic>

namespace zjig::cli {

void CatchInterrupts(std::atomic<int>& interrupts);

}  // namespace zjig::cli
