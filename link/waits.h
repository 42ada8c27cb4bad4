// Time limits of every wait for the JIG, kept in one place.
//
// Every wait blocks on the driver (no spinning) and ends with JigNoAnswer when
// no new byte has come for the limit, or at once when the device reports
// itself gone. The operation that waited then ends through FailOperation
// (app/operation.h): red line, failure mark, link and file closed, idle.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "link/clock.h"

namespace zjig {

struct WaitLimits {
    // No new byte for this long: the JIG did not answer.
    std::atomic<uint32_t> idleMs{5000};
    // Waits that cover a chip erase whose progress the JIG does not report
    // pass this as their limitMs (no new byte for this long: no answer).
    std::atomic<uint32_t> longOperationMs{60000};
    // The failure tail: after a reported failure, the failure mark and every
    // step after it (supply off, releasing the JTAG port) share this one
    // limit, counted from the first of them.
    std::atomic<uint32_t> failureMarkMs{500};

    // A stop the user asked for (Ctrl+C in the terminal front end; set from a
    // signal handler, so both flags stay lock-free atomics). It is obeyed only
    // while the operation allows it: from the start of an operation until its
    // transfer is handed to the worker, that is during the connection check
    // and the file step, before anything is written to the chip or the file.
    // There every wait for the JIG ends at once with OperationStopped.
    std::atomic<bool> stopRequested{false};
    std::atomic<bool> stopAllowed{false};

    bool StopPending() const { return stopRequested.load() && stopAllowed.load(); }

    using Clock = std::chrono::steady_clock;
    // The clock the failure tail is counted on: the driver's (set with the
    // link), the steady clock when none is set.
    const LinkClock* clock = nullptr;
    // Starts the failure tail (once; a tail already running keeps its end):
    // from now on every wait ends by failureMarkMs from now at the latest, and
    // one that starts after that only looks at what is queued.
    void BeginFailureTail() {
        if (!tailEnd_.load())
            tailEnd_ = ((clock ? clock->Now() : Clock::now()) +
                        std::chrono::milliseconds(failureMarkMs.load()))
                           .time_since_epoch()
                           .count();
    }
    // Ends the failure tail (the link is closed, the operation over).
    void EndFailureTail() { tailEnd_ = 0; }
    // The end of the running failure tail.
    std::optional<Clock::time_point> FailureTailEnd() const {
        const auto end = tailEnd_.load();
        if (!end) return std::nullopt;
        return Clock::time_point(Clock::duration(end));
    }

private:
    std::atomic<Clock::rep> tailEnd_{0};  // 0: no failure tail
};

// A wait for the JIG that ended without the awaited bytes.
class JigNoAnswer : public std::runtime_error {
public:
    JigNoAnswer(std::string what, bool deviceGone, uint32_t received, uint32_t expected,
                uint32_t limitMs = 0)
        : std::runtime_error(std::move(what)),
          deviceGone_(deviceGone),
          received_(received),
          expected_(expected),
          limitMs_(limitMs) {}
    // The device reported itself gone (unplugged), rather than falling silent.
    bool DeviceGone() const { return deviceGone_; }
    uint32_t Received() const { return received_; }
    uint32_t Expected() const { return expected_; }
    // The limit the silent wait ran with (0: not known, the idle limit).
    uint32_t LimitMs() const { return limitMs_; }

private:
    bool deviceGone_;
    uint32_t received_;
    uint32_t expected_;
    uint32_t limitMs_;
};

// The JIG answered, but not in the form the protocol allows (for example more
// bytes than a block). Ends the operation like JigNoAnswer.
class JigProtocolError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An exact-size block read found more bytes queued than the block holds.
class JigBlockOverrun : public JigProtocolError {
public:
    JigBlockOverrun(std::string what, uint32_t queued, uint32_t expected)
        : JigProtocolError(std::move(what)), queued_(queued), expected_(expected) {}
    uint32_t Queued() const { return queued_; }
    uint32_t Expected() const { return expected_; }

private:
    uint32_t queued_;
    uint32_t expected_;
};

// Bytes were queued before the frame whose answer is awaited was written:
// they cannot be its answer (see JigLink::strayAtWrite).
class JigStrayBytes : public JigProtocolError {
public:
    JigStrayBytes(std::string what, uint32_t stray)
        : JigProtocolError(std::move(what)), stray_(stray) {}
    uint32_t Stray() const { return stray_; }

private:
    uint32_t stray_;
};

// A wait for the JIG (or a file step) that ended because the user asked the
// operation to stop. Ends the operation like JigNoAnswer, without retrying.
class OperationStopped : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Throws OperationStopped when a stop is pending (see WaitLimits).
inline void ThrowIfStopPending(const WaitLimits& limits, const std::string& what) {
    if (limits.StopPending()) throw OperationStopped(what);
}

// Runs f as a best-effort step of the failure tail (failure mark, supply
// off, releasing a port after a reported failure): the tail starts here if it
// has not yet, every wait in f shares its limit, and what f throws is
// swallowed (the failure is reported already).
template <class F>
void WithFailureMarkLimit(WaitLimits& limits, F&& f) {
    limits.BeginFailureTail();
    try {
        f();
    } catch (const std::exception&) {}
}

}  // namespace zjig
