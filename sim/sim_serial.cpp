/*
 * Carries bytes between a host thread and a firmware thread through two timed queues that share
 * one mutex, m_; hostCv_ wakes the host and deviceCv_ wakes the firmware. Every byte gets an
 * arrival time, and the host counts a byte only once that time has passed. With timing on,
 * toDeviceEnd_ and toHostEnd_ put each burst after the previous one, and floor_ adds up the least
 * wire time of each burst. firmware_ and firmwareUntil_ let a host wait run past its limit while
 * the firmware is still working. Faults set goneAt_ or dropOutput_; once the device is gone, host
 * calls report it and firmware calls throw SimStopped.
 */
#include "sim/sim_serial.h"

#include <algorithm>

namespace zjig::sim {

SimSerial::SimSerial(std::string description) : description_(std::move(description)) {}

SimSerial::~SimSerial() { Stop(); }

void SimSerial::Start(std::function<void(SimSerial&)> firmware) {
    {
        std::lock_guard lock(m_);
        firmware_ = Firmware::Working;
        // Raising deviceNow_ to at least the start time keeps timed answers from being stamped
        // near the clock's epoch, and max keeps it from moving back on a restart.
        deviceNow_ = std::max(deviceNow_, Clock::now());
    }
    thread_ = std::thread([this, fw = std::move(firmware)] {
        try {
            fw(*this);
        } catch (const SimStopped&) {}
        std::lock_guard lock(m_);
        // Leaving the state NotRunning makes every later host wait treat the firmware as idle, and
        // SetFirmwareLocked wakes any wait already blocked.
        SetFirmwareLocked(Firmware::NotRunning);
    });
}

void SimSerial::Stop() {
    {
        std::lock_guard lock(m_);
        stopping_ = true;
    }
    deviceCv_.notify_all();
    hostCv_.notify_all();
    // Stop may be called from the firmware thread itself, which cannot join itself, so the join is
    // skipped there.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

// goneAt_ may lie in the future (DeviceSend sets it to a queued byte's arrival), so the device
// counts as gone only once now reaches it.
bool SimSerial::GoneLocked(Clock::time_point now) const { return goneAt_ && now >= *goneAt_; }

// For arrival times 1, 2 and 5 and now at 3, upper_bound stops at the third byte, so 2 bytes are
// available.
uint32_t SimSerial::AvailableLocked(Clock::time_point now) const {
    // Arrival times only grow, so the arrived bytes are a prefix.
    auto it = std::upper_bound(toHost_.begin(), toHost_.end(), now,
                               [](Clock::time_point t, const Timed& b) { return t < b.at; });
    return static_cast<uint32_t>(it - toHost_.begin());
}

bool SimSerial::FirmwareIdleLocked(Clock::time_point now) const {
    switch (firmware_) {
        case Firmware::NotRunning: return true;
        case Firmware::Working: return false;
        // A byte still queued means the thread has not yet taken it, so that is not idle; plain
        // DeviceGet leaves until at max, which stays idle for as long as the queue is empty.
        case Firmware::WaitingForHost: return toDevice_.empty() && now < firmwareUntil_;
        case Firmware::Delaying: return now < firmwareUntil_;
    }
    return false;
}

void SimSerial::SetFirmwareLocked(Firmware state, Clock::time_point until) {
    firmware_ = state;
    firmwareUntil_ = until;
    // Any state other than Working wakes the host, because HostWait without a deadline blocks on
    // hostCv_ until the firmware becomes idle.
    if (state != Firmware::Working) hostCv_.notify_all();
}

void SimSerial::MakeGoneLocked(Clock::time_point at) {
    // The earliest scheduled unplug wins; a later one cannot postpone it.
    if (!goneAt_ || at < *goneAt_) goneAt_ = at;
    hostCv_.notify_all();
    deviceCv_.notify_all();
}

bool SimSerial::Gone() const {
    std::lock_guard lock(m_);
    return GoneLocked(Clock::now());
}

uint32_t SimSerial::Available() const {
    std::lock_guard lock(m_);
    return AvailableLocked(Clock::now());
}

bool SimSerial::HostWrite(const uint8_t* data, uint32_t n) {
    std::unique_lock lock(m_);
    auto now = Clock::now();
    if (GoneLocked(now)) return false;
    auto start = now;
    auto bt = timing_.enabled ? timing_.ByteTime() : std::chrono::nanoseconds(0);
    if (timing_.enabled) {
        // A burst that begins after the line has fallen free pays the USB latency; one written
        // while the last burst is still on the wire follows it directly. At 921600 baud a byte
        // takes 10850 ns, so 3 bytes on an idle line arrive at now+1ms plus 10850, 21700 and 32550
        // ns.
        if (now + timing_.usbLatency >= toDeviceEnd_) {
            start = now + timing_.usbLatency;
            floor_ += timing_.usbLatency;
        } else {
            start = toDeviceEnd_;
        }
        floor_ += bt * n;
    }
    for (uint32_t i = 0; i < n; ++i) {
        toDevice_.push_back({start + bt * (i + 1), data[i]});
        hostLog_.push_back(data[i]);
        ++hostWritten_;
        // The byte that reaches the count is still queued and logged, the rest are dropped, and
        // the call still returns true.
        if (unplugAfterHost_ && hostWritten_ >= *unplugAfterHost_) {
            MakeGoneLocked(now);
            break;
        }
    }
    toDeviceEnd_ = start + bt * n;
    // The firmware is notified after unlocking, so it does not wake only to block on m_.
    lock.unlock();
    deviceCv_.notify_all();
    return true;
}

std::optional<uint32_t> SimSerial::HostWait(uint32_t n, uint32_t timeoutMs) {
    std::unique_lock lock(m_);
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        auto now = Clock::now();
        if (GoneLocked(now)) return std::nullopt;
        uint32_t avail = AvailableLocked(now);
        // This can return more than n, since every arrived byte is counted.
        if (avail >= n) return avail;
        // Past the limit the wait runs out once the firmware is idle; while it
        // is still working on the host's bytes, its answer is awaited.
        const bool late = now >= deadline;
        // A wait past its limit returns the short count only once the firmware is idle; otherwise
        // it keeps waiting for the answer.
        if (late && FirmwareIdleLocked(now)) return avail;
        std::optional<Clock::time_point> wake;
        if (!late) wake = deadline;
        auto earliest = [&](Clock::time_point t) { wake = wake ? std::min(*wake, t) : t; };
        // Wakes at the arrival of the n-th queued byte, at the next byte's arrival, or at the
        // unplug time, whichever is first; a late wait with none of these sleeps until a notify.
        if (toHost_.size() >= n)
            earliest(toHost_[n - 1].at);
        else if (avail < toHost_.size())
            earliest(toHost_[avail].at);
        if (goneAt_) earliest(*goneAt_);
        if (wake)
            hostCv_.wait_until(lock, *wake);
        else
            hostCv_.wait(lock);  // the firmware's next answer or idle moment
    }
}

std::optional<uint32_t> SimSerial::HostRead(uint8_t* data, uint32_t n, uint32_t timeoutMs) {
    auto avail = HostWait(n, timeoutMs);
    if (!avail) return std::nullopt;
    std::lock_guard lock(m_);
    // Bytes are counted again under the lock because more may have arrived, and a wait that ran
    // out yields a partial count, possibly 0, rather than nullopt.
    uint32_t take = std::min<uint32_t>(n, AvailableLocked(Clock::now()));
    for (uint32_t i = 0; i < take; ++i) {
        data[i] = toHost_.front().byte;
        toHost_.pop_front();
    }
    // hostTaken_ keeps HostWaitArrived's total growing after reads remove bytes from toHost_.
    hostTaken_ += take;
    return take;
}

void SimSerial::HostPurge(bool rx, bool tx) {
    std::lock_guard lock(m_);
    if (rx) {
        // Purged bytes count as taken, even those whose arrival time has not come yet.
        hostTaken_ += toHost_.size();
        toHost_.clear();
    }
    if (tx) toDevice_.clear();
}

std::optional<uint64_t> SimSerial::HostWaitArrived(uint64_t beyond, uint32_t timeoutMs) {
    std::unique_lock lock(m_);
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        auto now = Clock::now();
        if (GoneLocked(now)) return std::nullopt;
        const uint32_t avail = AvailableLocked(now);
        // With beyond 10, 8 bytes taken and 3 queued, arrived is 11 and the call returns.
        const uint64_t arrived = hostTaken_ + avail;
        // Unlike HostWait, this returns at its deadline whatever the firmware is doing.
        if (arrived > beyond || now >= deadline) return arrived;
        auto wake = deadline;
        if (avail < toHost_.size()) wake = std::min(wake, toHost_[avail].at);
        if (goneAt_) wake = std::min(wake, *goneAt_);
        hostCv_.wait_until(lock, wake);
    }
}

uint8_t SimSerial::DeviceGet() {
    std::unique_lock lock(m_);
    // The firmware counts as waiting only when nothing is queued; a byte already there keeps it
    // Working.
    if (toDevice_.empty()) SetFirmwareLocked(Firmware::WaitingForHost);
    deviceCv_.wait(lock, [&] { return stopping_ || goneAt_ || !toDevice_.empty(); });
    SetFirmwareLocked(Firmware::Working);
    if (stopping_ || goneAt_) throw SimStopped{};
    Timed t = toDevice_.front();
    toDevice_.pop_front();
    // The firmware's time follows each byte's arrival but never moves back, for instance after a
    // delay has carried it past.
    deviceNow_ = std::max(deviceNow_, t.at);
    return t.byte;
}

std::optional<uint8_t> SimSerial::DeviceGetFor(std::chrono::milliseconds limit) {
    std::unique_lock lock(m_);
    const auto until = Clock::now() + limit;
    if (toDevice_.empty()) SetFirmwareLocked(Firmware::WaitingForHost, until);
    bool ready = deviceCv_.wait_until(lock, until,
                                      [&] { return stopping_ || goneAt_ || !toDevice_.empty(); });
    SetFirmwareLocked(Firmware::Working);
    if (stopping_ || goneAt_) throw SimStopped{};
    // A stop or unplug takes precedence over the time limit.
    if (!ready) return std::nullopt;
    Timed t = toDevice_.front();
    toDevice_.pop_front();
    deviceNow_ = std::max(deviceNow_, t.at);
    return t.byte;
}

size_t SimSerial::DevicePending() const {
    std::lock_guard lock(m_);
    return toDevice_.size();
}

void SimSerial::DeviceSend(const uint8_t* data, size_t n) {
    std::unique_lock lock(m_);
    // Throwing here also ends a firmware that only sends and never calls DeviceGet.
    if (stopping_ || goneAt_) throw SimStopped{};
    if (n == 0) return;
    // Instant answers are stamped with the real time; timed ones with the
    // firmware's virtual time.
    auto now = timing_.enabled ? std::max(deviceNow_, Clock::time_point{}) : Clock::now();
    if (!timing_.enabled) deviceNow_ = now;
    auto bt = timing_.enabled ? timing_.ByteTime() : std::chrono::nanoseconds(0);
    auto start = now;
    if (timing_.enabled) {
        // This follows the same burst rule as HostWrite, using the device-to-host line end.
        if (now + timing_.usbLatency >= toHostEnd_) {
            start = now + timing_.usbLatency;
            floor_ += timing_.usbLatency;
        } else {
            start = toHostEnd_;
        }
    }
    // No answer is stamped before the last byte already queued; this keeps arrival times rising,
    // which AvailableLocked's binary search depends on.
    if (!toHost_.empty()) start = std::max(start, toHost_.back().at);
    size_t i = 0;
    for (; i < n; ++i) {
        // The check comes before each byte, so the n-th byte is the last one sent; the device
        // vanishes at the last queued byte's arrival, or at the burst start if none was queued.
        if (unplugAfterDevice_ && deviceSent_ >= *unplugAfterDevice_) {
            MakeGoneLocked(i ? toHost_.back().at : start);
            break;
        }
        // Once the limit is reached, dropOutput_ stays set; later bytes still count in deviceSent_
        // but never reach toHost_.
        if (stopAfterDevice_ && deviceSent_ >= *stopAfterDevice_) dropOutput_ = true;
        ++deviceSent_;
        if (dropOutput_) continue;
        toHost_.push_back({start + bt * (i + 1), data[i]});
        // When the host can see it: not before it is queued, nor before its
        // time on the wire is over.
        lastAnswerAt_ = std::max(Clock::now(), toHost_.back().at);
    }
    // The floor and the line end cover the dropped bytes too, but not the bytes after an unplug.
    if (timing_.enabled) floor_ += bt * i;
    toHostEnd_ = start + bt * i;
    bool gone = goneAt_.has_value();
    lock.unlock();
    hostCv_.notify_all();
    // The bytes queued before the unplug remain for the host, and the firmware is then stopped by
    // the throw.
    if (gone) throw SimStopped{};
}

void SimSerial::DeviceSend(std::initializer_list<uint8_t> bytes) {
    DeviceSend(bytes.begin(), bytes.size());
}

void SimSerial::DeviceDelay(std::chrono::microseconds d) {
    std::unique_lock lock(m_);
    // deviceNow_ moves in both modes; with timing on, the call returns at once and later sends are
    // simply stamped later.
    deviceNow_ += d;
    if (timing_.enabled) return;
    // Instant mode still lets real time pass for delays that are part of the
    // behaviour (a beep, an erase): the firmware thread sleeps, idle, until
    // its "now" plus the delay, however late it got here.
    const auto until = deviceNow_;
    SetFirmwareLocked(Firmware::Delaying, until);
    // The sleep ends at deviceNow_, not at now plus d, so a firmware whose virtual time lags the
    // clock sleeps less or not at all.
    deviceCv_.wait_until(lock, until, [&] { return stopping_ || goneAt_.has_value(); });
    SetFirmwareLocked(Firmware::Working);
    if (stopping_ || goneAt_) throw SimStopped{};
}

Clock::time_point SimSerial::DeviceNow() const {
    std::lock_guard lock(m_);
    return deviceNow_;
}

void SimSerial::Unplug() {
    std::lock_guard lock(m_);
    MakeGoneLocked(Clock::now());
}

void SimSerial::UnplugAfterDeviceBytes(uint64_t n) {
    std::lock_guard lock(m_);
    unplugAfterDevice_ = n;
}

void SimSerial::UnplugAfterHostBytes(uint64_t n) {
    std::lock_guard lock(m_);
    unplugAfterHost_ = n;
}

void SimSerial::StopAnswering() {
    std::lock_guard lock(m_);
    dropOutput_ = true;
}

void SimSerial::StopAnsweringAfterDeviceBytes(uint64_t n) {
    std::lock_guard lock(m_);
    stopAfterDevice_ = n;
}

void SimSerial::InjectToHost(const std::vector<uint8_t>& bytes) {
    {
        std::lock_guard lock(m_);
        // Injected bytes arrive now but not before the last queued byte, so the order stays
        // intact; they count neither in deviceSent_ nor in the floor.
        auto at = std::max(Clock::now(), toHost_.empty() ? Clock::time_point{} : toHost_.back().at);
        for (uint8_t b : bytes) toHost_.push_back({at, b});
        toHostEnd_ = std::max(toHostEnd_, at);
        if (!bytes.empty()) lastAnswerAt_ = Clock::now();
    }
    hostCv_.notify_all();
}

std::optional<Clock::time_point> SimSerial::LastAnswerAt() const {
    std::lock_guard lock(m_);
    return lastAnswerAt_;
}

void SimSerial::SetTiming(const WireTiming& t) {
    std::lock_guard lock(m_);
    timing_ = t;
}

WireTiming SimSerial::Timing() const {
    std::lock_guard lock(m_);
    return timing_;
}

double SimSerial::FloorSeconds() const {
    std::lock_guard lock(m_);
    return std::chrono::duration<double>(floor_).count();
}

void SimSerial::ResetFloor() {
    std::lock_guard lock(m_);
    // Only the floor is cleared; the byte counters and logs keep their values.
    floor_ = std::chrono::nanoseconds(0);
}

uint64_t SimSerial::DeviceBytesSent() const {
    std::lock_guard lock(m_);
    return deviceSent_;
}

uint64_t SimSerial::HostBytesWritten() const {
    std::lock_guard lock(m_);
    return hostWritten_;
}

std::vector<uint8_t> SimSerial::HostWrittenLog() const {
    std::lock_guard lock(m_);
    return hostLog_;
}

void SimSerial::ClearHostWrittenLog() {
    std::lock_guard lock(m_);
    hostLog_.clear();
}

}  // namespace zjig::sim
