#include "tests/fuzz/support/answer_jig.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace zjig::fuzz {

namespace {

constexpr FtHandle kJigHandle = 1;
constexpr FtHandle kOtherHandle = 2;

// When an answer's bytes arrive: the delay before the first byte, the gap
// between the following ones, and (split) half of the answer at once and the
// rest after the delay. Indexes 0-7 answer at once, the common case.
struct Timing {
    uint32_t firstMs;
    uint32_t gapMs;
    bool split;
};
constexpr Timing kTimings[32] = {
    {0, 0, false},    {0, 0, false},     {0, 0, false},     {0, 0, false},     {0, 0, false},
    {0, 0, false},    {0, 0, false},     {0, 0, false},     {1, 0, false},     {10, 0, false},
    {100, 0, false},  {200, 0, false},   {300, 0, false},   {1000, 0, false},  {4900, 0, false},
    {5100, 0, false}, {30000, 0, false}, {59000, 0, false}, {61000, 0, false}, {300000, 0, false},
    {0, 1, false},    {0, 10, false},    {0, 100, false},   {0, 1000, false},  {0, 4900, false},
    {0, 5100, false}, {1000, 0, true},   {5100, 0, true},   {61000, 0, true},  {5, 5, false},
    {20, 20, false},  {0, 250, false},
};

// The time a frame takes on the way to the JIG and back: the USB's
// turnaround, at least the latency timer the link sets (2 ms). A loop that
// polls until a limit makes as many exchanges as on the wire.
constexpr uint64_t kFrameMs = 2;

// Bounds of one run: more is a hang of the host (or an input that only
// makes the run long, which the caps keep in check).
constexpr uint64_t kMaxCalls = 5'000'000;
constexpr uint64_t kMaxIdleCalls = 200'000;
// The largest operation, an ITE write of 192 KiB with its backup read and
// verification, receives under 450 KiB. The keyboard test, which reads
// whatever has come, makes about five driver calls a byte when its bytes
// arrive one by one: the cap keeps such a stream well inside kMaxCalls.
constexpr uint64_t kMaxScheduledBytes = 512u << 10;
constexpr uint64_t kMaxVirtualMs = 30ull * 24 * 3600 * 1000;

}  // namespace

std::string HexBytes(const std::vector<uint8_t>& bytes, size_t max) {
    std::string s;
    char buf[4];
    for (size_t i = 0; i < bytes.size() && i < max; ++i) {
        std::snprintf(buf, sizeof buf, "%02X ", bytes[i]);
        s += buf;
    }
    if (bytes.size() > max) s += "... (" + std::to_string(bytes.size()) + " bytes)";
    return s;
}

uint8_t DataByte(uint64_t offset) {
    // Not 0xFF-heavy (an erased chip reads FFh) and different in every block.
    const uint64_t x = offset * 0x9E3779B97F4A7C15ull;
    return static_cast<uint8_t>((x >> 56) ^ (offset >> 8));
}

void PropertyFailed(const std::string& what) {
    std::fprintf(stderr, "\n*** property broken: %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}

AnswerJig::AnswerJig(InputReader& input, bool unplugAtEnd, Devices devices)
    : input_(input), unplugAtEnd_(unplugAtEnd), devices_(devices) {}

std::vector<Exchange> AnswerJig::TakeTranscript() {
    std::lock_guard lock(m_);
    return std::move(transcript_);
}

uint64_t Exchange::ArrivedAtMs(size_t k) const {
    // The last run that starts at or before byte k.
    const auto after = std::upper_bound(arrivals.begin(), arrivals.end(), k,
                                        [](size_t i, const auto& run) { return i < run.first; });
    return after == arrivals.begin() ? writtenAtMs : std::prev(after)->second;
}

uint64_t AnswerJig::NowMs() const {
    std::lock_guard lock(m_);
    return nowMs_;
}

int AnswerJig::OpenHandles() const {
    std::lock_guard lock(m_);
    return openHandles_;
}

bool AnswerJig::Unplugged() const {
    std::lock_guard lock(m_);
    return unplugged_;
}

bool AnswerJig::Usable(FtHandle handle) const { return handle == kJigHandle && !unplugged_; }

void AnswerJig::NoteCallLocked() const {
    if (++calls_ > kMaxCalls)
        PropertyFailed("the host made more than " + std::to_string(kMaxCalls) +
                       " driver calls in one operation (a loop that does not end)");
    if (++idleCalls_ > kMaxIdleCalls)
        PropertyFailed("the host polled the driver " + std::to_string(kMaxIdleCalls) +
                       " times while no time passed and nothing arrived (a busy loop)");
}

size_t AnswerJig::ArrivedByLocked(uint64_t t) const {
    // Arrival times never decrease: the runs due by t are a prefix.
    size_t k = runHead_;
    while (k < runs_.size() && runs_[k].atMs <= t) ++k;
    return k;
}

void AnswerJig::DeliverLocked() {
    const size_t end = ArrivedByLocked(nowMs_);
    if (end == runHead_) return;
    size_t count = 0;
    for (size_t k = runHead_; k < end; ++k) count += runs_[k].count;
    const auto from = pendingBytes_.begin() + static_cast<std::ptrdiff_t>(byteHead_);
    const auto to = from + static_cast<std::ptrdiff_t>(count);
    rx_.insert(rx_.end(), from, to);
    if (!transcript_.empty()) {
        Exchange& e = transcript_.back();
        for (size_t k = runHead_, at = e.answer.size(); k < end; at += runs_[k++].count)
            e.arrivals.push_back({at, runs_[k].atMs});
        e.answer.insert(e.answer.end(), from, to);
    }
    runHead_ = end;
    byteHead_ += count;
    if (runHead_ == runs_.size()) DropPendingLocked();
    lastActivityMs_ = nowMs_;
    idleCalls_ = 0;
}

void AnswerJig::DropPendingLocked() {
    runs_.clear();
    runHead_ = 0;
    pendingBytes_.clear();
    byteHead_ = 0;
}

void AnswerJig::AdvanceLocked(uint64_t t) {
    if (t <= nowMs_) return;
    // Arrivals on the way are delivered; the last of them is the last activity.
    if (const size_t end = ArrivedByLocked(t); end > runHead_) {
        nowMs_ = std::max(nowMs_, runs_[end - 1].atMs);
        DeliverLocked();
    }
    nowMs_ = t;
    idleCalls_ = 0;
    if (nowMs_ - lastActivityMs_ > kLongestQuietMs)
        PropertyFailed("the host waited " + std::to_string(nowMs_ - lastActivityMs_) +
                       " ms without a byte arriving, a frame sent or a pause: longer than any "
                       "of its limits");
    if (nowMs_ > kMaxVirtualMs)
        PropertyFailed("the operation ran for more than 30 days of virtual time");
}

void AnswerJig::WaitLocked(uint32_t n, uint32_t timeoutMs) {
    DeliverLocked();
    const uint64_t end = nowMs_ + timeoutMs;
    const size_t queued = rx_.size() - rxHead_;
    if (queued >= n) return;
    // The clock goes to the arrival of the n-th byte when it comes in time,
    // else to the end of the time-out.
    size_t need = n - queued;
    for (size_t k = runHead_; k < runs_.size() && runs_[k].atMs <= end; ++k) {
        if (runs_[k].count >= need) {
            AdvanceLocked(std::max(nowMs_, runs_[k].atMs));
            return;
        }
        need -= runs_[k].count;
    }
    AdvanceLocked(end);
}

bool AnswerJig::NextProgramLocked(Program& program) {
    if (repeatsLeft_ > 0) {
        --repeatsLeft_;
        program = repeated_;
        return true;
    }
    if (silent_ || input_.Empty()) {
        silent_ = true;
        return false;
    }
    auto bytes = [&](std::vector<uint8_t>& out) {
        size_t n = input_.Byte();
        const uint8_t* at = input_.Take(n);
        out.assign(at, at + n);
    };
    auto parse = [&](Program& p) {
        const uint8_t b = input_.Byte();
        p.kind = b & 7;
        p.timing = b >> 3;
        switch (p.kind) {
            case 1: bytes(p.literal); break;
            case 2:
                p.length = input_.Word();
                p.value = input_.Byte();
                bytes(p.tail);
                break;
            case 3:
                p.length = input_.Word();
                bytes(p.tail);
                break;
            case 4:
                p.length = input_.Word();
                p.offset = input_.Word();
                p.offset |= uint32_t{input_.Byte()} << 16;
                bytes(p.tail);
                break;
            case 5: p.length = input_.Word(); break;
            case 7: p.value = input_.Byte(); break;
            default: break;
        }
    };
    parse(program);
    if (program.kind == 5) {
        const uint32_t count = std::max<uint32_t>(program.length, 1);
        Program inner;
        parse(inner);
        if (inner.kind == 5) inner = Program{};  // no repeat of a repeat
        repeated_ = inner;
        repeatsLeft_ = count - 1;
        program = inner;
    }
    return true;
}

void AnswerJig::ScheduleLocked(const std::vector<uint8_t>& bytes, uint8_t timing) {
    if (bytes.empty()) return;
    scheduledBytes_ += bytes.size();
    if (scheduledBytes_ > kMaxScheduledBytes) {
        // An input that only makes the run long: the JIG stops answering.
        silent_ = true;
        repeatsLeft_ = 0;
        return;
    }
    const Timing t = kTimings[timing & 31];
    // Bytes queue behind those still on their way.
    uint64_t at = std::max(nowMs_, runs_.empty() ? 0 : runs_.back().atMs);
    auto run = [&](uint64_t atMs, size_t count) {
        if (count) runs_.push_back({atMs, count});
    };
    if (t.gapMs == 0) {
        // In one piece, or two (split).
        const size_t first = t.split ? bytes.size() / 2 : 0;
        run(at, first);
        run(at + t.firstMs, bytes.size() - first);
    } else {
        at += t.firstMs;
        for (size_t i = 0; i < bytes.size(); ++i, at += t.gapMs) run(at, 1);
    }
    pendingBytes_.insert(pendingBytes_.end(), bytes.begin(), bytes.end());
}

void AnswerJig::AnswerLocked(const Program& program) {
    std::vector<uint8_t> bytes;
    switch (program.kind) {
        case 1: bytes = program.literal; break;
        case 2: bytes.assign(program.length, program.value); break;
        case 4: dataOffset_ = program.offset; [[fallthrough]];
        case 3:
            bytes.resize(program.length);
            for (auto& b : bytes) b = DataByte(dataOffset_++);
            break;
        case 6:
            unplugged_ = true;
            DropPendingLocked();
            return;
        default: return;
    }
    bytes.insert(bytes.end(), program.tail.begin(), program.tail.end());
    ScheduleLocked(bytes, program.timing);
}

FtStatus AnswerJig::CreateDeviceInfoList(uint32_t& count) {
    std::lock_guard lock(m_);
    NoteCallLocked();
    if (devices_ == Devices::ListFails) return FtStatus::OtherError;
    count = devices_ == Devices::OtherThenJig ? 2 : 1;
    if (unplugged_) count = 0;
    return FtStatus::Ok;
}

FtStatus AnswerJig::Open(int index, FtHandle& handle) {
    std::lock_guard lock(m_);
    NoteCallLocked();
    if (unplugged_ || devices_ == Devices::OpenFails) return FtStatus::DeviceNotOpened;
    const int jigIndex = devices_ == Devices::OtherThenJig ? 1 : 0;
    if (index != jigIndex && index != 1 - jigIndex) return FtStatus::DeviceNotFound;
    handle = index == jigIndex ? kJigHandle : kOtherHandle;
    ++openHandles_;
    return FtStatus::Ok;
}

FtStatus AnswerJig::Close(FtHandle handle) {
    std::lock_guard lock(m_);
    NoteCallLocked();
    if (handle != kJigHandle && handle != kOtherHandle) return FtStatus::InvalidHandle;
    if (openHandles_ <= 0) PropertyFailed("a device was closed that was not open");
    --openHandles_;
    return FtStatus::Ok;
}

FtStatus AnswerJig::ResetDevice(FtHandle handle) {
    // A reset of the bridge drops what it had received (every backend
    // flushes its buffers); what the JIG is still sending comes after it.
    return Purge(handle, kPurgeRx | kPurgeTx);
}
FtStatus AnswerJig::SetBaudRate(FtHandle, uint32_t) { return FtStatus::Ok; }
FtStatus AnswerJig::SetDataCharacteristics(FtHandle, uint8_t, uint8_t, uint8_t) {
    return FtStatus::Ok;
}

FtStatus AnswerJig::SetTimeouts(FtHandle handle, uint32_t readMs, uint32_t) {
    std::lock_guard lock(m_);
    if (handle == kJigHandle) readTimeoutMs_ = readMs;
    return FtStatus::Ok;
}

FtStatus AnswerJig::SetLatencyTimer(FtHandle, uint8_t) { return FtStatus::Ok; }

FtStatus AnswerJig::GetDriverVersion(FtHandle, uint32_t& version) {
    version = 0x00021800;
    return FtStatus::Ok;
}

FtStatus AnswerJig::Write(FtHandle handle, const uint8_t* data, uint32_t len, uint32_t& written) {
    std::lock_guard lock(m_);
    NoteCallLocked();
    written = 0;
    if (handle == kOtherHandle) {
        written = len;
        return FtStatus::Ok;
    }
    if (!Usable(handle)) return FtStatus::IoError;
    // What came before the frame answers the frame before it; what arrives
    // from now on is, for the host, this frame's answer.
    DeliverLocked();
    Exchange e;
    e.frame.assign(data, data + len);
    e.writtenAtMs = nowMs_;
    transcript_.push_back(std::move(e));
    lastActivityMs_ = nowMs_;
    idleCalls_ = 0;
    // A frame takes the USB's turnaround: time passes with every exchange,
    // so that a loop of exchanges meets its deadline as on the wire.
    AdvanceLocked(nowMs_ + kFrameMs);
    written = len;
    Program program;
    if (!NextProgramLocked(program)) {
        if (unplugAtEnd_) {
            unplugged_ = true;
            DropPendingLocked();
        }
        return FtStatus::Ok;
    }
    if (program.kind == 7) {
        const auto action = (program.value & 1) ? UserAction::Interrupt : UserAction::Exit;
        if (onUserAction) onUserAction(action);
        return FtStatus::Ok;
    }
    AnswerLocked(program);
    return FtStatus::Ok;
}

FtStatus AnswerJig::Read(FtHandle handle, uint8_t* data, uint32_t len, uint32_t& got) {
    std::lock_guard lock(m_);
    NoteCallLocked();
    got = 0;
    if (handle == kOtherHandle) {
        // The other device never answers: its read ends at the time-out.
        AdvanceLocked(nowMs_ + readTimeoutMs_);
        return FtStatus::Ok;
    }
    if (!Usable(handle)) return FtStatus::IoError;
    WaitLocked(len, readTimeoutMs_);
    if (unplugged_) return FtStatus::IoError;
    got = static_cast<uint32_t>(std::min<size_t>(len, rx_.size() - rxHead_));
    std::copy_n(rx_.begin() + static_cast<std::ptrdiff_t>(rxHead_), got, data);
    rxHead_ += got;
    if (got) idleCalls_ = 0;
    if (rxHead_ == rx_.size()) {
        rx_.clear();
        rxHead_ = 0;
    }
    return FtStatus::Ok;
}

FtStatus AnswerJig::GetStatus(FtHandle handle, uint32_t& rxQueue, uint32_t& txQueue,
                              uint32_t& events) {
    std::lock_guard lock(m_);
    NoteCallLocked();
    txQueue = events = 0;
    rxQueue = 0;
    if (handle == kOtherHandle) return FtStatus::Ok;
    if (!Usable(handle)) return FtStatus::IoError;
    DeliverLocked();
    rxQueue = static_cast<uint32_t>(rx_.size() - rxHead_);
    return FtStatus::Ok;
}

FtStatus AnswerJig::Purge(FtHandle handle, uint32_t mask) {
    std::lock_guard lock(m_);
    NoteCallLocked();
    if (handle == kOtherHandle) return FtStatus::Ok;
    if (!Usable(handle)) return FtStatus::IoError;
    DeliverLocked();
    if (mask & kPurgeRx) {
        rx_.clear();
        rxHead_ = 0;
    }
    return FtStatus::Ok;
}

FtStatus AnswerJig::WaitForQueue(FtHandle handle, uint32_t n, uint32_t timeoutMs,
                                 uint32_t& rxQueue) {
    std::lock_guard lock(m_);
    NoteCallLocked();
    rxQueue = 0;
    if (handle == kOtherHandle) {
        AdvanceLocked(nowMs_ + timeoutMs);
        return FtStatus::Ok;
    }
    if (!Usable(handle)) return FtStatus::IoError;
    WaitLocked(n, timeoutMs);
    if (unplugged_) return FtStatus::IoError;
    rxQueue = static_cast<uint32_t>(rx_.size() - rxHead_);
    return FtStatus::Ok;
}

LinkClock::TimePoint AnswerJig::Now() const {
    std::lock_guard lock(m_);
    NoteCallLocked();
    return TimePoint{} + std::chrono::milliseconds(nowMs_);
}

void AnswerJig::Pause(std::chrono::milliseconds d) {
    std::lock_guard lock(m_);
    NoteCallLocked();
    lastActivityMs_ = nowMs_ + static_cast<uint64_t>(d.count());
    AdvanceLocked(nowMs_ + static_cast<uint64_t>(d.count()));
}

void AnswerJig::WaitUntil(std::condition_variable&, std::unique_lock<std::mutex>& lock,
                          TimePoint t) {
    lock.unlock();
    {
        std::lock_guard own(m_);
        NoteCallLocked();
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t - TimePoint{});
        if (ms.count() > 0) {
            const auto target = static_cast<uint64_t>(ms.count());
            // A timer's wait is a pause the host chose.
            if (target > nowMs_) lastActivityMs_ = target;
            AdvanceLocked(target);
        }
    }
    lock.lock();
}

}  // namespace zjig::fuzz
