// The time the link's waits, the operations' limits and their fixed pauses
// run on. Every driver is such a clock (FtDriver derives from it); the real
// backends and the simulated JIG keep the defaults: the steady clock, real
// sleeping. A driver that plays the JIG's timing itself (the fuzzing
// harness's) runs them on a virtual clock, so that a wait of seconds takes
// microseconds and no iteration sleeps.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace zjig {

class LinkClock {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    virtual ~LinkClock() = default;
    virtual TimePoint Now() const { return std::chrono::steady_clock::now(); }
    // A fixed pause (a chip's settling time, a supply step).
    virtual void Pause(std::chrono::milliseconds d) { std::this_thread::sleep_for(d); }
    // Blocks until t has come or cv is notified (or wakes spuriously); the
    // lock is held again on return.
    virtual void WaitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                           TimePoint t) {
        cv.wait_until(lock, t);
    }
};

// The steady clock with real sleeping (the defaults above).
LinkClock& SteadyClock();

}  // namespace zjig
