#include <windows.h>

#include "cli/interrupt.h"

namespace zjig::cli {

namespace {

std::atomic<int>* g_interrupts = nullptr;

// Runs on a thread of its own that the console starts for the event.
BOOL WINAPI OnConsoleEvent(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
    if (g_interrupts->fetch_add(1) >= 1) ExitProcess(130);
    return TRUE;
}

}  // namespace

// A pipe whose reader went away makes a write fail on Windows; nothing ends
// the program for it.
void CatchInterrupts(std::atomic<int>& interrupts) {
    g_interrupts = &interrupts;
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

}  // namespace zjig::cli
