#include <signal.h>
#include <unistd.h>

#include "cli/interrupt.h"

namespace zjig::cli {

namespace {

std::atomic<int>* g_interrupts = nullptr;

extern "C" void OnInterrupt(int) {
    if (g_interrupts->fetch_add(1) >= 1) _exit(130);
}

}  // namespace

void CatchInterrupts(std::atomic<int>& interrupts) {
    g_interrupts = &interrupts;
    struct sigaction sa {};
    sa.sa_handler = OnInterrupt;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    signal(SIGPIPE, SIG_IGN);
}

}  // namespace zjig::cli
