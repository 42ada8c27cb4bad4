// The start of a transfer: the window thread starts the worker that owns the
// transfer, then sends the transfer's first frame ('K' 'R', 'N' 'r'). A worker
// whose JIG fails at once sends its failure mark and closes the link in the
// meantime. Every frame must still reach the wire whole, and a frame sent
// after the close must go nowhere. Run under ThreadSanitizer
// (scripts/test-tsan.sh), the same cases show that the two threads share no
// unguarded state of the link.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/jig_open.h"
#include "app/jobs.h"
#include "app/log.h"
#include "app/operation.h"
#include "app/program.h"
#include "link/protocol.h"
#include "tests/support/case_name.h"
#include "tests/support/fixture.h"

namespace zjig::test {
namespace {

using ::zjig::test::PrintTo;
using WireFrame = std::vector<uint8_t>;

// A JIG that answers its identification and then fails: silent (its cable
// pulled from the board) or unplugged from the USB. Calls may come from two
// threads at once; every write is kept as one frame. Its notice of the close
// is a relaxed flag on purpose: the test's wait for it orders nothing, so the
// window thread's frame after it is as unordered against the worker as in the
// program.
class FailingJig : public FtDriver {
public:
    enum class Failure { Silent, Unplugged };
    explicit FailingJig(Failure failure) : failure_(failure) {}

    void Fail() {
        std::lock_guard lock(m_);
        failed_ = true;
    }
    bool Closed() const { return closed_.load(std::memory_order_relaxed); }
    std::vector<WireFrame> Frames() const {
        std::lock_guard lock(m_);
        return frames_;
    }

    FtStatus CreateDeviceInfoList(uint32_t& count) override {
        count = 1;
        return FtStatus::Ok;
    }
    FtStatus Open(int, FtHandle& h) override {
        h = 1;
        return FtStatus::Ok;
    }
    FtStatus Close(FtHandle) override {
        closed_.store(true, std::memory_order_relaxed);
        return FtStatus::Ok;
    }
    FtStatus ResetDevice(FtHandle) override { return FtStatus::Ok; }
    FtStatus SetBaudRate(FtHandle, uint32_t) override { return FtStatus::Ok; }
    FtStatus SetDataCharacteristics(FtHandle, uint8_t, uint8_t, uint8_t) override {
        return FtStatus::Ok;
    }
    FtStatus SetTimeouts(FtHandle, uint32_t, uint32_t) override { return FtStatus::Ok; }
    FtStatus SetLatencyTimer(FtHandle, uint8_t) override { return FtStatus::Ok; }
    FtStatus GetDriverVersion(FtHandle, uint32_t& v) override {
        v = 0x21800;
        return FtStatus::Ok;
    }
    FtStatus Write(FtHandle, const uint8_t* d, uint32_t n, uint32_t& w) override {
        std::lock_guard lock(m_);
        w = 0;
        if (Gone()) return FtStatus::IoError;
        frames_.emplace_back(d, d + n);
        w = n;
        if (!failed_ && frames_.back() == WireFrame{'B'}) {
            const std::string version = kExpectedFirmwareVersion;
            rx_.assign(version.begin(), version.end());
        }
        return FtStatus::Ok;
    }
    FtStatus Read(FtHandle, uint8_t* d, uint32_t n, uint32_t& got) override {
        std::lock_guard lock(m_);
        got = 0;
        if (Gone()) return FtStatus::IoError;
        while (got < n && !rx_.empty()) {
            d[got++] = rx_.front();
            rx_.erase(rx_.begin());
        }
        return FtStatus::Ok;
    }
    FtStatus GetStatus(FtHandle, uint32_t& r, uint32_t& t, uint32_t& e) override {
        std::lock_guard lock(m_);
        r = static_cast<uint32_t>(rx_.size());
        t = e = 0;
        return Gone() ? FtStatus::IoError : FtStatus::Ok;
    }
    FtStatus Purge(FtHandle, uint32_t) override {
        std::lock_guard lock(m_);
        rx_.clear();
        return FtStatus::Ok;
    }
    FtStatus WaitForQueue(FtHandle, uint32_t n, uint32_t timeoutMs, uint32_t& r) override {
        {
            std::lock_guard lock(m_);
            r = static_cast<uint32_t>(rx_.size());
            if (Gone()) return FtStatus::IoError;
            if (r >= n) return FtStatus::Ok;
        }
        // Nothing more comes: the wait runs to its time-out.
        std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
        return FtStatus::Ok;
    }

private:
    bool Gone() const { return failed_ && failure_ == Failure::Unplugged; }

    const Failure failure_;
    mutable std::mutex m_;
    bool failed_ = false;
    std::vector<uint8_t> rx_;
    std::vector<WireFrame> frames_;
    std::atomic<bool> closed_{false};
};

struct StartCase {
    const char* name;
    FailingJig::Failure failure;
    // The window thread sends the start frame once the worker has closed the
    // link (else at once, as the program does).
    bool afterTheClose;
    // The red line of the worker's failure.
    const char* failureLine;
};

class TransferStart : public ::testing::TestWithParam<StartCase> {};

TEST_P(TransferStart, KeepsEveryFrameWholeWhenTheWorkerFailsAtOnce) {
    const StartCase& c = GetParam();
    TempDir dir;
    RecordingUi ui;
    FailingJig jig(c.failure);
    Program p{ui, jig, dir.Path()};
    p.limits.idleMs = 20;
    p.limits.failureMarkMs = 20;
    // The worker's job waits for the first block, as a read's job does.
    p.jobs.Register("TRANSFER",
                    [](Program& q) { q.link.ReadBlock(256, "data block of the transfer"); });

    ASSERT_TRUE(OpenJigLink(p, false));
    BeginOperation(p);
    jig.Fail();
    StartJob(p, "TRANSFER");
    if (c.afterTheClose) {
        const auto limit = std::chrono::steady_clock::now() + kFarLimit;
        while (!jig.Closed() && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_TRUE(jig.Closed());
    }
    SendJigCommand(p.link, Frame::TwoBytesSendNoReadByte, 'K', 'R');
    ASSERT_TRUE(p.jobs.WaitIdle(kFarLimit));

    EXPECT_TRUE(p.CurrentJob.Idle());
    EXPECT_FALSE(p.link.isOpen);
    EXPECT_NE(ui.LogText(colors::Red).find(c.failureLine), std::string::npos)
        << ui.LogText(colors::Red);

    // The identification, then the start frame and the failure mark (none
    // to a JIG that is gone), each whole and once, in either order.
    const std::vector<WireFrame> frames = jig.Frames();
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames[0], WireFrame{'B'});
    int starts = 0, marks = 0;
    for (size_t i = 1; i < frames.size(); ++i) {
        if (frames[i] == WireFrame{'K', 'R'})
            ++starts;
        else if (frames[i] == WireFrame{'O'})
            ++marks;
        else
            ADD_FAILURE() << "frame " << i << " is neither 'K' 'R' nor 'O': " << frames[i].size()
                          << " bytes, the first " << int{frames[i].empty() ? -1 : frames[i][0]};
    }
    EXPECT_LE(starts, 1);
    EXPECT_EQ(marks, c.failure == FailingJig::Failure::Silent ? 1 : 0);
    // Sent after the close, the start frame goes nowhere.
    if (c.afterTheClose) {
        EXPECT_EQ(starts, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TransferStart,
    ::testing::Values(
        StartCase{"SilentJigStartFrameAtOnce", FailingJig::Failure::Silent, false,
                  "The JIG did not answer: no data block of the transfer within"},
        StartCase{"SilentJigStartFrameAfterTheClose", FailingJig::Failure::Silent, true,
                  "The JIG did not answer: no data block of the transfer within"},
        StartCase{"UnpluggedJigStartFrameAtOnce", FailingJig::Failure::Unplugged, false,
                  "The JIG was disconnected while waiting for data block of the transfer"},
        StartCase{"UnpluggedJigStartFrameAfterTheClose", FailingJig::Failure::Unplugged, true,
                  "The JIG was disconnected while waiting for data block of the transfer"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zjig::test
