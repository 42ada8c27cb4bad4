// The link's block read, its idle limit counted from the last byte, and the
// long-operation limit.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "link/jig_link.h"
#include "sim/sim_driver.h"
#include "tests/support/script_driver.h"

namespace zjig::test {
namespace {

using namespace std::chrono_literals;

// Queues n bytes that count up in steps of 7 (each byte tells its place).
void QueueCounting(ScriptLink& s, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) s.driver.rx.push_back(static_cast<uint8_t>(i * 7));
}

TEST(ReadBlock, TakesExactlyTheBlockAndRefusesMore) {
    for (uint32_t n : {256u, 257u, 512u, 1025u}) {
        SCOPED_TRACE(n);
        {
            ScriptLink s;
            QueueCounting(s, n);
            EXPECT_EQ(s.link.ReadBlock(n, "data block"), n);
            EXPECT_TRUE(s.driver.rx.empty());
            EXPECT_EQ(s.driver.readSizes, std::vector<uint32_t>{n});
            EXPECT_EQ(s.link.buffer[n - 1], static_cast<uint8_t>((n - 1) * 7));
        }
        {
            // One byte too many: out of protocol, and nothing is consumed.
            ScriptLink s;
            QueueCounting(s, n + 1);
            try {
                s.link.ReadBlock(n, "data block");
                FAIL() << "a block with a byte too many was taken";
            } catch (const JigBlockOverrun& e) {
                EXPECT_EQ(e.Queued(), n + 1);
                EXPECT_EQ(e.Expected(), n);
            }
            EXPECT_EQ(s.driver.rx.size(), n + 1);
            EXPECT_TRUE(s.driver.readSizes.empty());
        }
        {
            // One byte missing: no answer, the partial block stays queued.
            ScriptLink s;
            QueueCounting(s, n - 1);
            EXPECT_THROW(s.link.ReadBlock(n, "data block"), JigNoAnswer);
            EXPECT_EQ(s.driver.rx.size(), n - 1);
        }
    }
    ScriptLink s;
    EXPECT_THROW(s.link.ReadBlock(kTransferBufferSize + 1, "too big"), std::invalid_argument);
}

TEST(ReadBlock, AnOverrunIsAProtocolErrorNamingTheWait) {
    ScriptLink s;
    s.link.context = "block 3 of 512";
    QueueCounting(s, 300);
    try {
        s.link.ReadBlock(256, "data block");
        FAIL();
    } catch (const JigProtocolError& e) {
        const std::string what = e.what();
        EXPECT_NE(what.find("300 bytes queued"), std::string::npos) << what;
        EXPECT_NE(what.find("block 3 of 512"), std::string::npos) << what;
    }
}

// A JIG that answers any byte with a block of `block` bytes, of which only
// the first `sent` reach the host.
struct SilentMidBlock {
    sim::SimDriver driver;
    WaitLimits limits;
    JigLink link;
    std::shared_ptr<sim::SimSerial> device = std::make_shared<sim::SimSerial>("jig");
    SilentMidBlock(uint32_t block, uint32_t sent) {
        device->Start([block](sim::SimSerial& s) {
            for (;;) {
                s.DeviceGet();
                s.DeviceSend(std::vector<uint8_t>(block, 0x5A));
            }
        });
        device->StopAnsweringAfterDeviceBytes(sent);
        driver.Plug(device);
        uint32_t count = 0;
        EXPECT_EQ(driver.CreateDeviceInfoList(count), FtStatus::Ok);
        EXPECT_EQ(driver.Open(0, link.handle), FtStatus::Ok);
        link.driver = &driver;
        link.limits = &limits;
        link.isOpen = true;
    }
    ~SilentMidBlock() { device->Stop(); }
};

TEST(IdleLimit, CountsFromTheLastByteThatArrived) {
    // 100 bytes of a 256-byte block come at once, then nothing. Counting from
    // the last byte the wait ends after the limit; a wait that restarted its
    // limit once it saw the partial block would wait twice the limit.
    SilentMidBlock jig(256, 100);
    jig.limits.idleMs = 1000;
    jig.link.buffer[0] = 'R';
    const auto start = sim::Clock::now();
    jig.link.WriteBuffer(1);
    try {
        jig.link.ReadBlock(256, "data block");
        FAIL() << "a partial block was taken";
    } catch (const JigNoAnswer& e) {
        EXPECT_FALSE(e.DeviceGone());
        EXPECT_NE(std::string(e.what()).find("data block"), std::string::npos);
    }
    EXPECT_GE(sim::Clock::now() - start, 1000ms - 1ms);  // to the millisecond
    // After the last byte no more than the limit was waited, counted in the
    // limits of the waits that ran out (a loaded machine cannot change them).
    const auto lastByte = jig.device->LastAnswerAt();
    ASSERT_TRUE(lastByte);
    EXPECT_LE(jig.driver.RanOutMsSince(*lastByte), 1000u);
    EXPECT_EQ(jig.device->Available(), 100u);  // nothing of the partial block taken
}

TEST(LongOperationLimit, DefaultsToAMinuteAndATestCanShortenIt) {
    EXPECT_EQ(WaitLimits{}.longOperationMs.load(), 60000u);
    // A wait that covers an erase ends at the long-operation limit, not at
    // the idle limit (set far beyond it here).
    SilentMidBlock jig(1, 0);
    jig.limits.idleMs = 60000;
    jig.limits.longOperationMs = 200;
    jig.link.buffer[0] = 'W';
    jig.link.WriteBuffer(1);
    const auto start = std::chrono::steady_clock::now();
    try {
        jig.link.ReadAck("ready byte after the erase", jig.limits.longOperationMs.load());
        FAIL() << "no byte was sent";
    } catch (const JigNoAnswer& e) {
        EXPECT_EQ(e.LimitMs(), 200u);  // what the failure report names
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
}

TEST(FailureTail, TheStepsAfterAFailureShareOneLimitUntilTheLinkCloses) {
    // A JIG that answers the first byte and then nothing.
    SilentMidBlock jig(1, 1);
    jig.limits.idleMs = 60000;
    jig.limits.failureMarkMs = 300;
    const auto start = sim::Clock::now();
    std::vector<bool> answered;
    for (uint8_t step : {'A', 'B', 'C', 'D'}) {
        bool ok = false;
        WithFailureMarkLimit(jig.limits, [&] {
            jig.link.buffer[0] = step;
            jig.link.WriteBuffer(1);
            jig.link.ReadAck("answer to the step");
            ok = true;
        });
        answered.push_back(ok);
    }
    // The answer that came was taken; every step was sent, none waited past
    // the one tail begun by the first: 300 ms in all, not 300 ms each.
    EXPECT_EQ(answered, (std::vector<bool>{true, false, false, false}));
    EXPECT_EQ(jig.device->HostWrittenLog(), (std::vector<uint8_t>{'A', 'B', 'C', 'D'}));
    EXPECT_LE(jig.driver.RanOutMsSince(start), 300u);
    EXPECT_EQ(jig.limits.idleMs.load(), 60000u);
    // Closing the link ends the tail: the next operation waits as usual.
    ASSERT_TRUE(jig.limits.FailureTailEnd());
    jig.link.Close();
    EXPECT_FALSE(jig.limits.FailureTailEnd());
}

}  // namespace
}  // namespace zjig::test
