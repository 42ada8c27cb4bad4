#include "link/jig_link.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace zjig {

namespace {
std::string Describe(const JigLink& link, const std::string& what) {
    return link.context.empty() ? what : what + " (" + link.context + ")";
}
}  // namespace

void JigLink::WriteBytes(const uint8_t* data, uint32_t n) {
    std::lock_guard lock(calls);
    if (!isOpen) return;
    // What is queued before the frame goes out cannot be its answer.
    uint32_t queued = 0, txQueue = 0, events = 0;
    strayAtWrite = driver->GetStatus(handle, queued, txQueue, events) == FtStatus::Ok ? queued : 0;
    // A write is taken as complete; a gone device shows at the next wait.
    uint32_t written = 0;
    driver->Write(handle, data, n, written);
}

void JigLink::DiscardReceived() {
    std::lock_guard lock(calls);
    if (isOpen) driver->Purge(handle, kPurgeRx);
    strayAtWrite = 0;
}

void JigLink::WriteBuffer(uint32_t n) { WriteBytes(buffer.data(), n); }

uint32_t JigLink::QueueLength(const std::string& what) {
    std::unique_lock lock(calls);
    if (!isOpen) throw JigNoAnswer(Describe(*this, what), true, 0, 0);
    uint32_t txQueue = 0, events = 0;
    const FtStatus status = driver->GetStatus(handle, rxQueue, txQueue, events);
    lock.unlock();
    if (status != FtStatus::Ok) throw JigNoAnswer(Describe(*this, what), true, 0, 0);
    return rxQueue;
}

FtStatus JigLink::Status(uint32_t& rx) {
    std::lock_guard lock(calls);
    uint32_t txQueue = 0, events = 0;
    return driver->GetStatus(handle, rx, txQueue, events);
}

FtStatus JigLink::ReadInto(uint8_t* dest, uint32_t n, uint32_t& got) {
    std::lock_guard lock(calls);
    return driver->Read(handle, dest, n, got);
}

uint32_t JigLink::WaitQueue(uint32_t n, const std::string& what, uint32_t limitMs) {
    if (!isOpen) throw JigNoAnswer(Describe(*this, what), true, 0, n);
    if (const uint32_t stray = strayAtWrite.exchange(0)) {
        throw JigStrayBytes(std::to_string(stray) + (stray == 1 ? " byte" : " bytes") +
                                " from the JIG came before it was asked for the " +
                                Describe(*this, what),
                            stray);
    }
    const std::chrono::milliseconds limit(limitMs ? limitMs : limits->idleMs.load());
    // The driver is asked for all n bytes, in slices of at most 50 ms (an
    // eighth of a shorter limit): a byte that arrives during a slice is seen
    // at its end at the latest, so a silent JIG is reported no more than a
    // slice later than the limit after its last byte, without waking for
    // every byte of a block. Short slices also let a stop (Ctrl+C) feel
    // immediate.
    const auto slice =
        std::clamp(limit / 8, std::chrono::milliseconds(1), std::chrono::milliseconds(50));
    // In the failure tail the wait ends with the tail at the latest.
    const auto tailEnd = limits ? limits->FailureTailEnd() : std::nullopt;
    auto until = [&](LinkClock::TimePoint limitEnd) {
        return tailEnd ? std::min(limitEnd, *tailEnd) : limitEnd;
    };
    auto deadline = until(driver->Now() + limit);
    // The limit counts from the wait's start or from the last new byte, which
    // the queue shows before and after every slice: bytes queued before the
    // wait are not news, and bytes that came while the worker was held up
    // between slices are seen before the next one starts.
    bool started = false;
    uint32_t last = 0;
    auto seen = [&](uint32_t rx) {
        if (rx > last && started) deadline = until(driver->Now() + limit);
        last = rx;  // fewer: someone else read from the queue
        started = true;
    };
    for (;;) {
        if (limits) ThrowIfStopPending(*limits, Describe(*this, what));
        uint32_t rx = 0;
        if (Status(rx) != FtStatus::Ok) throw JigNoAnswer(Describe(*this, what), true, 0, n);
        rxQueue = rx;
        if (rx >= n) return rx;
        seen(rx);
        // Whole milliseconds left, rounded down: the limits the driver is
        // given never add up to more than the wait's own limit. Less than a
        // millisecond left counts as none; the queue is still looked at once.
        const auto left = std::chrono::floor<std::chrono::milliseconds>(deadline - driver->Now());
        const auto wait = std::clamp(left, std::chrono::milliseconds(0), slice);
        if (driver->WaitForQueue(handle, n, static_cast<uint32_t>(wait.count()), rx) !=
            FtStatus::Ok)
            throw JigNoAnswer(Describe(*this, what), true, rx, n);
        rxQueue = rx;
        if (rx >= n) return rx;
        const uint32_t before = last;
        seen(rx);
        if (rx > before) continue;  // the JIG is alive: the limit started again
        if (std::chrono::floor<std::chrono::milliseconds>(deadline - driver->Now()).count() <= 0)
            throw JigNoAnswer(Describe(*this, what), false, rx, n,
                              static_cast<uint32_t>(limit.count()));
    }
}

uint32_t JigLink::ReadBlock(uint32_t n, const std::string& what, uint32_t limitMs) {
    if (n == 0 || n > buffer.size())
        throw std::invalid_argument("block of " + std::to_string(n) +
                                    " bytes does not fit the buffer");
    const uint32_t queued = WaitQueue(n, what, limitMs);
    if (queued > n)
        throw JigBlockOverrun(std::to_string(queued) + " bytes queued where a block of " +
                                  std::to_string(n) + " bytes was expected (" +
                                  Describe(*this, what) + ")",
                              queued, n);
    uint32_t got = 0;
    if (ReadInto(buffer.data(), n, got) != FtStatus::Ok || got != n) {
        lastRead = got;
        throw JigNoAnswer(Describe(*this, what), true, got, n);
    }
    lastRead = got;
    return n;
}

void JigLink::ReadExactly(uint32_t n, const std::string& what, uint32_t limitMs) {
    WaitQueue(n, what, limitMs);
    uint32_t got = 0;
    if (ReadInto(buffer.data(), n, got) != FtStatus::Ok || got != n) {
        lastRead = got;
        throw JigNoAnswer(Describe(*this, what), true, got, n);
    }
    lastRead = got;
}

uint8_t JigLink::ReadAck(const std::string& what, uint32_t limitMs) {
    ReadExactly(1, what, limitMs);
    return buffer[0];
}

uint32_t JigLink::ReadQueued(uint8_t* dest, uint32_t max) {
    std::lock_guard lock(calls);
    if (!isOpen) return 0;
    uint32_t rx = 0, tx = 0, ev = 0;
    if (driver->GetStatus(handle, rx, tx, ev) != FtStatus::Ok) return 0;
    uint32_t n = rx < max ? rx : max;
    uint32_t got = 0;
    if (n) driver->Read(handle, dest, n, got);
    lastRead = got;
    return got;
}

char SanitizeVersionChar(uint8_t c) {
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '.' ||
        c == '_')
        return static_cast<char>(c);
    return ' ';
}

void JigLink::Close() {
    {
        std::lock_guard lock(calls);
        if (isOpen) driver->Close(handle);
        isOpen = false;
        handle = kNoHandle;
    }
    // The failure tail ends with the link it was about.
    if (limits) limits->EndFailureTail();
}

JigOpenResult OpenJig(JigLink& link, FtDriver& driver, WaitLimits& limits) {
    link.Close();
    link.context.clear();
    JigOpenResult result;

    if (driver.CreateDeviceInfoList(result.deviceCount) != FtStatus::Ok) {
        result.outcome = JigOpenResult::Outcome::DeviceListFailed;
        return result;
    }
    if (result.deviceCount == 0) {
        result.outcome = JigOpenResult::Outcome::NoDevice;
        result.listProblem = driver.LastProblem();
        return result;
    }
    for (int index = static_cast<int>(result.deviceCount) - 1; index >= 0; --index) {
        JigOpenAttempt& attempt = result.attempts.emplace_back();
        attempt.index = index;
        FtHandle h = kNoHandle;
        if (driver.Open(index, h) != FtStatus::Ok) {
            attempt.openFailed = true;
            attempt.problem = driver.LastProblem();
            continue;
        }
        bool settingsOk = driver.ResetDevice(h) == FtStatus::Ok;
        settingsOk = driver.SetBaudRate(h, 921600) == FtStatus::Ok && settingsOk;
        settingsOk =
            driver.SetDataCharacteristics(h, kBits8, kStopBits1, kParityNone) == FtStatus::Ok &&
            settingsOk;
        settingsOk = driver.SetTimeouts(h, 200, 200) == FtStatus::Ok && settingsOk;
        attempt.settingsFailed = !settingsOk;

        link.driver = &driver;
        link.limits = &limits;
        limits.clock = &driver;
        link.handle = h;
        link.isOpen = true;
        result.versionText = "";

        link.buffer[0] = 'B';
        link.WriteBuffer(1);
        uint32_t got = 0;
        driver.Read(h, link.buffer.data(), 32, got);
        link.lastRead = got;
        if (got == 0) {
            link.Close();
            continue;
        }
        attempt.answered = true;
        for (uint32_t i = 0; i < got; ++i) attempt.version += SanitizeVersionChar(link.buffer[i]);
        result.versionText = attempt.version;

        driver.GetDriverVersion(h, link.driverVersion);
        attempt.driverVersion = link.driverVersion;
        if (attempt.version.find("EPM240") != std::string::npos) {
            attempt.isJig = true;
            driver.SetLatencyTimer(h, 2);
            result.outcome = JigOpenResult::Outcome::Opened;
            return result;
        }
        link.Close();
    }
    result.outcome = JigOpenResult::Outcome::NoJig;
    return result;
}

}  // namespace zjig
