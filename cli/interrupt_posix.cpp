/*
 * Handles SIGINT and SIGTERM on POSIX. The handler adds one to the registered counter, exits at
 * once with kExitInterrupted from the second signal on, and otherwise sets the registered stop
 * flag. Both are reached through atomic pointers that CatchInterrupts sets, so the handler reads
 * them without any lock.
 */
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include "cli/interrupt.h"
#include "cli/runner.h"

namespace zjig::cli {

namespace {

std::atomic<std::atomic<int>*> g_interrupts{nullptr};
std::atomic<std::atomic<bool>*> g_stop{nullptr};

extern "C" void OnInterrupt(int) {
    auto* interrupts = g_interrupts.load();
    // fetch_add returns the old count: 0 on the first signal, so only the second and later ones
    // reach _exit, which may be called from a signal handler.
    if (interrupts && interrupts->fetch_add(1) >= 1) _exit(kExitInterrupted);
    if (auto* stop = g_stop.load()) stop->store(true);
}

// SIGINT and SIGTERM, as a set.
sigset_t StopSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

}  // namespace

void KeepInterruptsForThisThread() {
    const sigset_t stopSignals = StopSignals();
    // Threads created after this inherit the blocked mask, so the signals go only to a thread that
    // unblocks them.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
}

void CatchInterrupts(std::atomic<int>& interrupts, std::atomic<bool>& stop) {
    g_interrupts = &interrupts;
    g_stop = &stop;
    // No SA_RESTART: a blocking open of the file is interrupted.
    struct sigaction sa {};
    sa.sa_handler = OnInterrupt;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    const sigset_t stopSignals = StopSignals();
    // Unblocked in the calling thread only; other threads keep the mask they inherited.
    pthread_sigmask(SIG_UNBLOCK, &stopSignals, nullptr);
    signal(SIGPIPE, SIG_IGN);
}

// Only the stop flag is dropped; the counter stays registered, so a second signal still ends the
// program.
void ForgetStopRequest() { g_stop = nullptr; }

}  // namespace zjig::cli
