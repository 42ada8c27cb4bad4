// A deadline kept by the thread that waits for it: armed with a duration,
// it expires once that much time has passed on the steady clock. No timer
// and no window are involved, so the worker's limits (a watchdog, an erase
// limit) work the same in the window program and the terminal front end.
#pragma once

#include <chrono>
#include <cstdint>

namespace zjig {

class Deadline {
public:
    using Clock = std::chrono::steady_clock;

    // Not armed: never expires.
    Deadline() = default;
    explicit Deadline(std::chrono::milliseconds d) { Arm(d); }

    // (Re)starts the deadline d from now.
    void Arm(std::chrono::milliseconds d) {
        at_ = Clock::now() + d;
        armed_ = true;
    }
    void Disarm() { armed_ = false; }
    bool Armed() const { return armed_; }
    // True once the armed duration has passed.
    bool Expired() const { return armed_ && Clock::now() >= at_; }
    // Time left, rounded up to whole milliseconds, 0 once expired; a
    // disarmed deadline reports milliseconds::max().
    std::chrono::milliseconds Left() const {
        if (!armed_) return std::chrono::milliseconds::max();
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(at_ - Clock::now());
        return left.count() > 0 ? left : std::chrono::milliseconds(0);
    }
    // The moment it expires (for condition-variable waits); meaningful when armed.
    Clock::time_point At() const { return at_; }

private:
    Clock::time_point at_{};
    bool armed_ = false;
};

}  // namespace zjig
