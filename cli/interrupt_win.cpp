#include <windows.h>

#include "cli/interrupt.h"
#include "cli/runner.h"

namespace zjig::cli {

namespace {

std::atomic<std::atomic<int>*> g_interrupts{nullptr};
std::atomic<std::atomic<bool>*> g_stop{nullptr};

// Runs on a thread of its own that the console starts for the event.
BOOL WINAPI OnConsoleEvent(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
    auto* interrupts = g_interrupts.load();
    if (interrupts && interrupts->fetch_add(1) >= 1) ExitProcess(kExitInterrupted);
    if (auto* stop = g_stop.load()) stop->store(true);
    return TRUE;
}

}  // namespace

// The console's events come on a thread of their own: nothing to keep.
void KeepInterruptsForThisThread() {}

// A pipe whose reader went away makes a write fail on Windows; nothing ends
// the program for it.
void CatchInterrupts(std::atomic<int>& interrupts, std::atomic<bool>& stop) {
    g_interrupts = &interrupts;
    g_stop = &stop;
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

void ForgetStopRequest() { g_stop = nullptr; }

}  // namespace zjig::cli
