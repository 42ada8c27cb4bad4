// A deadline kept by the thread that waits for it: armed with a duration,
// it expires once that much time has passed on its clock (the steady clock,
// or the driver's: LinkClock). No timer and no window are involved, so the
// worker's limits (a watchdog, an erase limit) work the same in the window
// program and the terminal front end.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "link/clock.h"

namespace zjig {

class Deadline {
public:
    using Clock = std::chrono::steady_clock;

    // Not armed: never expires.
    Deadline() = default;
    explicit Deadline(std::chrono::milliseconds d) { Arm(d); }
    // Armed on a clock of its own (the driver's).
    Deadline(LinkClock& clock, std::chrono::milliseconds d) : clock_(&clock) { Arm(d); }

    // The clock the deadline runs on from the next Arm.
    void UseClock(LinkClock& clock) { clock_ = &clock; }
    // (Re)starts the deadline d from now.
    void Arm(std::chrono::milliseconds d) {
        at_ = clock_->Now() + d;
        armed_ = true;
    }
    void Disarm() { armed_ = false; }
    bool Armed() const { return armed_; }
    // True once the armed duration has passed.
    bool Expired() const { return armed_ && clock_->Now() >= at_; }
    // Time left, rounded up to whole milliseconds, 0 once expired; a
    // disarmed deadline reports milliseconds::max().
    std::chrono::milliseconds Left() const {
        if (!armed_) return std::chrono::milliseconds::max();
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(at_ - clock_->Now());
        return left.count() > 0 ? left : std::chrono::milliseconds(0);
    }
    // The moment it expires; meaningful when armed.
    Clock::time_point At() const { return at_; }
    // Blocks until the moment it expires or cv is notified (see
    // LinkClock::WaitUntil); meaningful when armed.
    void WaitOn(std::condition_variable& cv, std::unique_lock<std::mutex>& lock) const {
        clock_->WaitUntil(cv, lock, at_);
    }

private:
    LinkClock* clock_ = &SteadyClock();
    Clock::time_point at_{};
    bool armed_ = false;
};

}  // namespace zjig
