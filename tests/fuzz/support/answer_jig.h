// A JIG whose answers are the fuzzer's bytes: a driver backend that plays
// what the JIG "sends" (and when it arrives) from an input, on a virtual
// clock, and keeps the transcript of the exchange for the properties.
//
// The input, after the scenario bytes the harness takes first, is a list of
// answer programs. Each frame the host writes takes the next program, which
// schedules the frame's answer:
//
//   byte 0: bits 0-2 the kind, bits 3-7 the timing (kTimings)
//   kind 0  no answer
//   kind 1  literal: byte 1 = n, then n bytes
//   kind 2  fill: bytes 1-2 = n (little endian), byte 3 = the value, then a tail
//   kind 3  data: bytes 1-2 = n, the next n bytes of the data stream, then a tail
//   kind 4  data from an offset: bytes 1-2 = n, bytes 3-5 = the offset
//           (little endian) the data stream goes on from, then a tail
//   kind 5  repeat: bytes 1-2 = k; the next program answers this frame and
//           the k - 1 frames after it
//   kind 6  the JIG is unplugged (every later call fails)
//   kind 7  a user action instead of an answer: byte 1 bit 0 = 0 "Exit" of
//           the keyboard test, 1 Ctrl+C
//   a tail: one byte t, then t literal bytes sent after the block (a block's
//   status bytes)
//
// The data stream is DataByte(0), DataByte(1), ...: the harness writes its
// image files with the same bytes, so that a verification can match.
// When the programs run out the JIG falls silent (or is unplugged, as the
// harness chooses). Every wait runs on the virtual clock: a byte "arrives"
// when the clock reaches its time, and a wait that finds too few bytes moves
// the clock to the next arrival or to the end of its time-out. Nothing sleeps.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "link/ft_driver.h"

namespace zjig::fuzz {

// The bytes of the data stream and of the harness's image files.
uint8_t DataByte(uint64_t offset);

// Bytes as hexadecimal digits, at most max of them.
std::string HexBytes(const std::vector<uint8_t>& bytes, size_t max = 24);

// One frame the host wrote and what the JIG sent after it, until the next frame.
struct Exchange {
    std::vector<uint8_t> frame;
    uint64_t writtenAtMs = 0;
    std::vector<uint8_t> answer;
    // The answer's runs of bytes that arrived together: the index of the
    // run's first byte and its arrival time.
    std::vector<std::pair<size_t, uint64_t>> arrivals;
    // When answer byte k arrived.
    uint64_t ArrivedAtMs(size_t k) const;
};

// Reads the input from the front, clamping at its end.
class InputReader {
public:
    InputReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool Empty() const { return pos_ >= size_; }
    uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    uint16_t Word() {
        const uint16_t lo = Byte();
        return static_cast<uint16_t>(lo | (Byte() << 8));
    }
    const uint8_t* Take(size_t& n) {
        n = std::min(n, size_ - std::min(pos_, size_));
        const uint8_t* at = data_ + pos_;
        pos_ += n;
        return at;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

// Broken only on purpose by a property the harness asserts: prints the
// reason (and the transcript's tail when given) and aborts, which the fuzzer
// records as a crash with its input.
[[noreturn]] void PropertyFailed(const std::string& what);

class AnswerJig : public FtDriver {
public:
    enum class UserAction { Exit, Interrupt };
    // How the device list looks.
    enum class Devices { OneJig, OtherThenJig, ListFails, OpenFails };

    AnswerJig(InputReader& input, bool unplugAtEnd, Devices devices);

    // Called (on the thread that wrote the frame) for a user action.
    std::function<void(UserAction)> onUserAction;

    // The transcript, handed over (call when no job runs, once).
    std::vector<Exchange> TakeTranscript();
    uint64_t NowMs() const;
    int OpenHandles() const;
    bool Unplugged() const;

    FtStatus CreateDeviceInfoList(uint32_t& count) override;
    FtStatus Open(int index, FtHandle& handle) override;
    FtStatus Close(FtHandle handle) override;
    FtStatus ResetDevice(FtHandle handle) override;
    FtStatus SetBaudRate(FtHandle handle, uint32_t baud) override;
    FtStatus SetDataCharacteristics(FtHandle handle, uint8_t bits, uint8_t stopBits,
                                    uint8_t parity) override;
    FtStatus SetTimeouts(FtHandle handle, uint32_t readMs, uint32_t writeMs) override;
    FtStatus SetLatencyTimer(FtHandle handle, uint8_t ms) override;
    FtStatus GetDriverVersion(FtHandle handle, uint32_t& version) override;
    FtStatus Write(FtHandle handle, const uint8_t* data, uint32_t len, uint32_t& written) override;
    FtStatus Read(FtHandle handle, uint8_t* data, uint32_t len, uint32_t& got) override;
    FtStatus GetStatus(FtHandle handle, uint32_t& rxQueue, uint32_t& txQueue,
                       uint32_t& events) override;
    FtStatus Purge(FtHandle handle, uint32_t mask) override;
    FtStatus WaitForQueue(FtHandle handle, uint32_t n, uint32_t timeoutMs,
                          uint32_t& rxQueue) override;

    TimePoint Now() const override;
    void Pause(std::chrono::milliseconds d) override;
    void WaitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                   TimePoint t) override;

    // The longest time the host may wait without anything happening (no
    // byte, no frame, no pause): the long-operation limit and the last
    // slice of a wait, with a margin.
    static constexpr uint64_t kLongestQuietMs = 70000;

private:
    struct Program {
        uint8_t kind = 0;
        uint8_t timing = 0;
        std::vector<uint8_t> literal;
        uint16_t length = 0;
        uint8_t value = 0;
        uint32_t offset = 0;
        std::vector<uint8_t> tail;
    };

    bool Usable(FtHandle handle) const;
    // The end of the runs on their way that have arrived by t.
    size_t ArrivedByLocked(uint64_t t) const;
    // Bytes whose time has come join the receive queue, answering the last frame.
    void DeliverLocked();
    void DropPendingLocked();
    // Moves the clock forward to t (delivering on the way); checks the quiet limit.
    void AdvanceLocked(uint64_t t);
    // Moves the clock until n bytes are queued or timeoutMs has passed.
    void WaitLocked(uint32_t n, uint32_t timeoutMs);
    void NoteCallLocked() const;
    bool NextProgramLocked(Program& program);
    void AnswerLocked(const Program& program);
    void ScheduleLocked(const std::vector<uint8_t>& bytes, uint8_t timing);

    mutable std::mutex m_;
    InputReader& input_;
    bool unplugAtEnd_;
    Devices devices_;
    uint64_t nowMs_ = 0;
    uint64_t lastActivityMs_ = 0;
    bool unplugged_ = false;
    bool silent_ = false;  // the programs ran out
    // The bytes on their way (from byteHead_ on), in runs that arrive
    // together (from runHead_ on; their times never decrease).
    struct Run {
        uint64_t atMs;
        size_t count;
    };
    std::vector<Run> runs_;
    size_t runHead_ = 0;
    std::vector<uint8_t> pendingBytes_;
    size_t byteHead_ = 0;
    std::vector<uint8_t> rx_;
    size_t rxHead_ = 0;
    std::vector<Exchange> transcript_;
    uint64_t dataOffset_ = 0;
    Program repeated_;
    uint32_t repeatsLeft_ = 0;
    uint32_t readTimeoutMs_ = 200;
    int openHandles_ = 0;
    mutable uint64_t calls_ = 0;
    mutable uint64_t idleCalls_ = 0;
    uint64_t scheduledBytes_ = 0;
};

}  // namespace zjig::fuzz
