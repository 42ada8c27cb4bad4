// The simulated device's byte streams: wire timing, its floor accounting
// and the injectable faults.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "sim/sim_driver.h"
#include "sim/sim_jig.h"

namespace zjig::sim {
namespace {

using namespace std::chrono_literals;

// A device whose firmware answers every byte with the byte plus one, n times.
std::shared_ptr<SimSerial> Echo(int answerLength = 1) {
    auto dev = std::make_shared<SimSerial>("echo");
    dev->Start([answerLength](SimSerial& s) {
        for (;;) {
            uint8_t b = s.DeviceGet();
            std::vector<uint8_t> out(static_cast<size_t>(answerLength),
                                     static_cast<uint8_t>(b + 1));
            s.DeviceSend(out);
        }
    });
    return dev;
}

TEST(SimSerial, AnswersArriveAfterTheirWireTime) {
    auto dev = Echo(256);
    WireTiming t;
    t.enabled = true;
    t.usbLatency = 1000us;
    dev->SetTiming(t);
    const uint8_t b = 7;
    auto start = Clock::now();
    ASSERT_TRUE(dev->HostWrite(&b, 1));
    auto got = dev->HostWait(256, 1000);
    auto took = Clock::now() - start;
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, 256u);
    // 1 byte out, 256 back, each at 10 bits per byte at 921600 baud, plus two latencies.
    const double floor = 2 * 0.001 + 257 * 10.0 / 921600;
    EXPECT_NEAR(dev->FloorSeconds(), floor, 1e-5);
    // Not before its wire time, however fast the simulator runs.
    EXPECT_GE(std::chrono::duration<double>(took).count(), floor - 1e-4);
}

// A device whose firmware takes a byte, then runs `work` and echoes it.
std::shared_ptr<SimSerial> Worker(std::function<void(SimSerial&)> work) {
    auto dev = std::make_shared<SimSerial>("worker");
    dev->Start([work](SimSerial& s) {
        for (;;) {
            const uint8_t b = s.DeviceGet();
            work(s);
            s.DeviceSend({b});
        }
    });
    return dev;
}

TEST(SimSerial, AWaitRunsOutOnlyWhileTheFirmwareIsIdle) {
    const uint8_t b = 1;
    // Still working on the host's byte past the wait's limit (its thread
    // held up on a loaded machine): the answer comes all the same.
    auto held = Worker([](SimSerial&) { std::this_thread::sleep_for(200ms); });
    held->HostWrite(&b, 1);
    EXPECT_EQ(*held->HostWait(1, 10), 1u);
    // In a delay of its own the firmware is idle: the wait runs out.
    auto delaying = Worker([](SimSerial& s) { s.DeviceDelay(std::chrono::hours(1)); });
    delaying->HostWrite(&b, 1);
    EXPECT_EQ(*delaying->HostWait(1, 10), 0u);
    // A delay counts from the arrival of the byte: one already over when the
    // firmware gets to it lets no time pass.
    auto late = Worker([](SimSerial& s) {
        std::this_thread::sleep_for(200ms);
        s.DeviceDelay(100ms);
    });
    late->HostWrite(&b, 1);
    EXPECT_EQ(*late->HostWait(1, 150), 1u);
}

TEST(SimSerial, ReadReturnsWhatCameWithinItsTimeOut) {
    auto dev = Echo(3);
    const uint8_t b = 1;
    dev->HostWrite(&b, 1);
    uint8_t buf[8] = {};
    auto start = Clock::now();
    auto n = dev->HostRead(buf, 8, 100);
    EXPECT_GE(Clock::now() - start, 100ms);
    ASSERT_TRUE(n);
    EXPECT_EQ(*n, 3u);
    EXPECT_EQ(buf[0], 2);
}

TEST(SimSerial, FaultsAsTheHostSeesThem) {
    {
        auto dev = Echo(4);
        dev->UnplugAfterDeviceBytes(6);
        const uint8_t b[2] = {1, 2};
        dev->HostWrite(b, 1);
        dev->HostWrite(b + 1, 1);
        EXPECT_FALSE(dev->HostWait(8, 500));  // gone once 6 bytes were sent
        EXPECT_TRUE(dev->Gone());
        EXPECT_FALSE(dev->HostWrite(b, 1));
    }
    {
        auto dev = Echo(1);
        dev->UnplugAfterHostBytes(2);
        const uint8_t b[3] = {1, 2, 3};
        EXPECT_TRUE(dev->HostWrite(b, 3));
        EXPECT_TRUE(dev->Gone());
        EXPECT_EQ(dev->HostBytesWritten(), 2u);
    }
    {
        auto dev = Echo(1);
        dev->StopAnsweringAfterDeviceBytes(1);
        const uint8_t b[2] = {1, 2};
        dev->HostWrite(b, 2);
        auto got = dev->HostWait(2, 100);
        ASSERT_TRUE(got);
        EXPECT_EQ(*got, 1u);  // still plugged in, just silent
        dev->InjectToHost({0xEE, 0xEF});
        EXPECT_EQ(dev->Available(), 3u);
        dev->HostPurge(true, true);
        EXPECT_EQ(dev->Available(), 0u);
    }
}

// The count an arrival event is built on: every byte that reached the host,
// read or not, so that a byte coming after a read still wakes the waiter.
TEST(SimSerial, ArrivalsCountEveryByteThatReachedTheHost) {
    auto dev = Echo(3);
    const uint8_t b = 1;
    dev->HostWrite(&b, 1);
    auto arrived = dev->HostWaitArrived(0, 60'000);
    ASSERT_TRUE(arrived);
    ASSERT_GE(*arrived, 1u);
    arrived = dev->HostWaitArrived(2, 60'000);
    ASSERT_TRUE(arrived);
    EXPECT_EQ(*arrived, 3u);
    // Read two, purge the last: the count stays, and nothing new runs out
    // at its limit.
    uint8_t buf[2];
    ASSERT_EQ(*dev->HostRead(buf, 2, 0), 2u);
    dev->HostPurge(true, false);
    EXPECT_EQ(*dev->HostWaitArrived(3, 10), 3u);
    // A byte after the reads wakes a wait for more than the three.
    dev->HostWrite(&b, 1);
    arrived = dev->HostWaitArrived(3, 60'000);
    ASSERT_TRUE(arrived);
    EXPECT_GT(*arrived, 3u);
    EXPECT_LE(*arrived, 6u);
    dev->Unplug();
    EXPECT_FALSE(dev->HostWaitArrived(6, 60'000));
}

TEST(SimDriver, ListsOnlyPluggedDevicesAndOpensEachOnce) {
    SimDriver d;
    auto a = Echo(), b = Echo();
    d.Plug(a);
    d.Plug(b);
    uint32_t count = 0;
    ASSERT_EQ(d.CreateDeviceInfoList(count), FtStatus::Ok);
    EXPECT_EQ(count, 2u);
    FtHandle h1, h2;
    ASSERT_EQ(d.Open(1, h1), FtStatus::Ok);
    EXPECT_EQ(d.Open(1, h2), FtStatus::DeviceNotOpened);
    b->Unplug();
    uint32_t rx, tx, ev;
    EXPECT_EQ(d.GetStatus(h1, rx, tx, ev), FtStatus::IoError);
    EXPECT_EQ(d.WaitForQueue(h1, 1, 1000, rx), FtStatus::IoError);
    ASSERT_EQ(d.CreateDeviceInfoList(count), FtStatus::Ok);
    EXPECT_EQ(count, 1u);
}

TEST(SimDriver, RecordsTheLimitOfEveryWaitAndWhetherItRanOut) {
    SimDriver d;
    d.Plug(Echo());
    d.Plug(MakeSilentDevice());
    uint32_t count = 0;
    ASSERT_EQ(d.CreateDeviceInfoList(count), FtStatus::Ok);
    FtHandle echo = kNoHandle, silent = kNoHandle;
    ASSERT_EQ(d.Open(0, echo), FtStatus::Ok);
    ASSERT_EQ(d.Open(1, silent), FtStatus::Ok);
    const auto start = Clock::now();
    const uint8_t b = 1;
    uint32_t written = 0, rx = 0;
    d.Write(echo, &b, 1, written);
    d.Write(silent, &b, 1, written);
    ASSERT_EQ(d.WaitForQueue(echo, 1, 5000, rx), FtStatus::Ok);
    ASSERT_EQ(d.WaitForQueue(silent, 1, 30, rx), FtStatus::Ok);
    ASSERT_EQ(d.SetTimeouts(silent, 20, 20), FtStatus::Ok);
    uint8_t buf[4];
    ASSERT_EQ(d.Read(silent, buf, 4, rx), FtStatus::Ok);
    const auto waits = d.Waits();
    ASSERT_EQ(waits.size(), 3u);
    EXPECT_FALSE(waits[0].ranOut);  // answered
    EXPECT_EQ(waits[1].limitMs, 30u);
    EXPECT_TRUE(waits[1].ranOut);
    EXPECT_EQ(waits[2].limitMs, 20u);  // a read that found too few bytes waits too
    EXPECT_TRUE(waits[2].ranOut);
    EXPECT_EQ(d.RanOutMsSince(start), 50u);
    EXPECT_EQ(d.RanOutMsSince(Clock::now()), 0u);
}

TEST(SimJig, CpldRegistersAndVersion) {
    SimJig jig("M328_EPM240_v20");
    jig.PowerOn();
    auto s = jig.Serial();
    const uint8_t frames[] = {'S', 'W', 16, 0x81, 'S', 'W', 64, 0x86, 'B'};
    s->HostWrite(frames, sizeof frames);
    auto n = s->HostWait(2 + 15, 1000);
    ASSERT_TRUE(n);
    EXPECT_EQ(*n, 17u);
    EXPECT_EQ(jig.CpldRegister(16), 0x81);
    EXPECT_EQ(jig.CpldRegister(64), 0x86);
    const uint8_t reset[] = {'S', 'R'};
    s->HostWrite(reset, 2);
    s->HostWait(18, 1000);
    EXPECT_EQ(jig.CpldRegister(16), 0);
}

}  // namespace
}  // namespace zjig::sim
