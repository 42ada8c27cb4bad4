// Time limits of every wait for the JIG, kept in one place.
//
// Every wait blocks on the driver (no spinning) and ends with JigNoAnswer when
// no new byte has come for the limit, or at once when the device reports
// itself gone. The operation that waited then ends through FailOperation
// (app/operation.h): red line, failure mark, link and file closed, "NONE".
#pragma once

#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace zjig {

struct WaitLimits {
    // No new byte for this long: the JIG did not answer.
    std::atomic<uint32_t> idleMs{5000};
    // Waits that cover a chip erase whose progress the JIG does not report
    // pass this as their limitMs (no new byte for this long: no answer).
    std::atomic<uint32_t> longOperationMs{60000};
    // The best-effort failure mark sent after a failed wait.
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

// Runs f with the short limit of a best-effort step after a reported failure
// (failure mark, supply off): every wait in it uses failureMarkMs as its idle
// limit, and what it throws is swallowed (the failure is reported already).
// The idle limit is restored afterwards.
template <class F>
void WithFailureMarkLimit(WaitLimits& limits, F&& f) {
    const uint32_t saved = limits.idleMs.load();
    limits.idleMs = limits.failureMarkMs.load();
    try {
        f();
    } catch (const std::exception&) {}
    limits.idleMs = saved;
}

}  // namespace zjig
