/*
 * Stands in for the USB serial driver the link uses, with a rule the harness gives. Each Write
 * records the frame and at once appends the rule's answer to a receive queue, which Read,
 * GetStatus, WaitForQueue and Purge drain or inspect. Time is a virtual millisecond counter that
 * moves only when a read or queue wait falls short, a pause is asked or a wait target lies ahead,
 * so time-outs pass without real waiting. One mutex guards frames, queue, clock and open count.
 */
#include "tests/fuzz/support/friendly_jig.h"

#include <algorithm>
#include <string>

namespace zjig::fuzz {

FriendlyJig::FriendlyJig(Rule rule) : rule_(std::move(rule)) {}

std::vector<std::vector<uint8_t>> FriendlyJig::Frames() const {
    std::lock_guard lock(m_);
    return frames_;
}

// The order of checks matters: a six-byte 'J' 'D' frame is matched before the three-byte rule, so
// it gets four zeros and not '+'.
std::vector<uint8_t> FriendlyJig::Acknowledge(const std::vector<uint8_t>& f) {
    if (f == std::vector<uint8_t>{'B'}) {
        const std::string v = "M328_EPM240_v20";
        return {v.begin(), v.end()};
    }
    if (f.size() == 6 && f[0] == 'J' && f[1] == 'D') return {0, 0, 0, 0};
    if (f == std::vector<uint8_t>{'S', 'r'}) return {0xFF, 0xFF, 0xFF, 0xFF};
    if (f == std::vector<uint8_t>{'T', 'S'}) return {'*'};
    // {'W','x','y'} gets '+', while {'T','x','y'} falls through to 'A'.
    if (f.size() == 3 && f[0] != 'T') return {'+'};
    return {'A'};
}

FtStatus FriendlyJig::CreateDeviceInfoList(uint32_t& count) {
    count = 1;
    return FtStatus::Ok;
}

// Only index 0 opens; each open raises the count that OpenHandles-style checks compare against
// closes.
FtStatus FriendlyJig::Open(int index, FtHandle& handle) {
    if (index != 0) return FtStatus::DeviceNotFound;
    std::lock_guard lock(m_);
    ++open_;
    handle = 1;
    return FtStatus::Ok;
}

FtStatus FriendlyJig::Close(FtHandle) {
    std::lock_guard lock(m_);
    --open_;
    return FtStatus::Ok;
}

// The answer is queued before Write returns, so the very next Read or GetStatus already sees it;
// every byte counts as written.
FtStatus FriendlyJig::Write(FtHandle, const uint8_t* data, uint32_t len, uint32_t& written) {
    std::lock_guard lock(m_);
    frames_.emplace_back(data, data + len);
    const auto answer = rule_(frames_.back());
    rx_.insert(rx_.end(), answer.begin(), answer.end());
    written = len;
    return FtStatus::Ok;
}

FtStatus FriendlyJig::Read(FtHandle, uint8_t* data, uint32_t len, uint32_t& got) {
    std::lock_guard lock(m_);
    // Takes at most what is queued: with 10 bytes queued and len 16, got is 10 and the clock moves
    // on.
    got = std::min<uint32_t>(len, static_cast<uint32_t>(rx_.size()));
    std::copy(rx_.begin(), rx_.begin() + got, data);
    rx_.erase(rx_.begin(), rx_.begin() + got);
    if (got < len) nowMs_ += 200;  // the read's time-out passed
    return FtStatus::Ok;
}

FtStatus FriendlyJig::GetStatus(FtHandle, uint32_t& rxQueue, uint32_t& txQueue, uint32_t& events) {
    std::lock_guard lock(m_);
    rxQueue = static_cast<uint32_t>(rx_.size());
    txQueue = events = 0;
    return FtStatus::Ok;
}

// Only the receive queue is cleared; nothing is ever pending to send, since each write is answered
// at once.
FtStatus FriendlyJig::Purge(FtHandle, uint32_t mask) {
    std::lock_guard lock(m_);
    if (mask & kPurgeRx) rx_.clear();
    return FtStatus::Ok;
}

// Never blocks: with fewer than n bytes queued the clock jumps by the whole time-out, as if it
// expired, since no answer can arrive later.
FtStatus FriendlyJig::WaitForQueue(FtHandle, uint32_t n, uint32_t timeoutMs, uint32_t& rxQueue) {
    std::lock_guard lock(m_);
    rxQueue = static_cast<uint32_t>(rx_.size());
    if (rxQueue < n) nowMs_ += timeoutMs;
    return FtStatus::Ok;
}

LinkClock::TimePoint FriendlyJig::Now() const {
    std::lock_guard lock(m_);
    return TimePoint{} + std::chrono::milliseconds(nowMs_);
}

void FriendlyJig::Pause(std::chrono::milliseconds d) {
    std::lock_guard lock(m_);
    nowMs_ += static_cast<uint64_t>(d.count());
}

// The caller's lock is released first so this lock and m_ are never held together; the clock moves
// to t but never back, and a t before zero counts as 0, so the wait returns at once.
void FriendlyJig::WaitUntil(std::condition_variable&, std::unique_lock<std::mutex>& lock,
                            TimePoint t) {
    lock.unlock();
    {
        std::lock_guard own(m_);
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t - TimePoint{});
        nowMs_ =
            std::max<uint64_t>(nowMs_, static_cast<uint64_t>(std::max<int64_t>(ms.count(), 0)));
    }
    lock.lock();
}

}  // namespace zjig::fuzz
