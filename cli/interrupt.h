// Ctrl+C (and, on Linux, SIGTERM) in the terminal front end: the first asks
// the command to stop where it safely can (the counter becomes 1 and the
// program's stop request is set: the connection check and the file step end
// at once, a transfer runs on), a second one ends the program at once with
// kExitInterrupted. A reader of the log that goes away (a pipe into `head`)
// does not end the program in the middle of writing a chip. One
// implementation per platform (interrupt_posix.cpp, interrupt_win.cpp).
#pragma once

#include <atomic>

namespace zjig::cli {

// Before any other thread starts: threads started from here on leave the
// stop signals to this one, so that a file step blocked in opening a pipe or
// a device is woken by them.
void KeepInterruptsForThisThread();
// From here on interrupts count in interrupts and set stop.
void CatchInterrupts(std::atomic<int>& interrupts, std::atomic<bool>& stop);
// The stop request is gone (the program that owned it ended).
void ForgetStopRequest();

}  // namespace zjig::cli
