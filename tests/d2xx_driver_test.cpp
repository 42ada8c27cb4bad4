// The D2XX backend over a scripted library: status codes, the device list in
// words, handles, the blocking wait on the library's arrival event, and a
// JIG found through it.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "link/d2xx_driver.h"
#include "link/jig_link.h"

namespace zjig::test {
namespace {

// A library with scripted devices. A device answers the version request 'B'
// with its version text; bytes fed from another thread signal the arrival
// event as the library does.
class ScriptedLibrary : public D2xxApi {
public:
    // One scripted device. Open hands out its address as the handle, so the devices vector must
    // not grow or be reassigned while any handle is open, or Dev would cast a stale pointer.
    struct Device {
        D2xxDeviceInfo info;
        std::string version;  // answer to 'B'; empty: silent
        // Open returns this instead of opening; any value but FT_OK leaves the device closed and
        // the handle untouched.
        uint32_t openStatus = d2xx::FT_OK;
        // ArmArrivalEvent returns this; any value but FT_OK leaves armed false, and WaitArrival on
        // an unarmed device returns false without waiting.
        uint32_t armStatus = d2xx::FT_OK;
        uint32_t queueStatus = d2xx::FT_OK;  // FT_GetQueueStatus (FT_IO_ERROR: unplugged)
        // Bytes waiting for the host: filled by Feed and by Write's answers to 'B', drained by
        // Read, emptied by Purge with the receive bit.
        std::deque<uint8_t> rx;
        bool open = false;
        bool armed = false;
        // Set by Feed only, and cleared by the next WaitArrival whether it ended by signal or by
        // timeout.
        bool signalled = false;
    };

    // waits counts every WaitArrival call, including those refused on an unarmed device;
    // queueQueries counts every GetQueueStatus call.
    struct Counters {
        int queueQueries = 0;
        int waits = 0;
    };

    // Any value but FT_OK also makes CreateDeviceInfoList report zero devices.
    uint32_t listStatus = d2xx::FT_OK;
    std::vector<Device> devices;
    // Outlives the library: how many handles it was asked to close.
    std::shared_ptr<std::atomic<int>> closes = std::make_shared<std::atomic<int>>(0);

    // Returns a copy taken under the lock, so a test can read it while another thread may still be
    // inside the library.
    Counters Count() {
        std::lock_guard lock(m_);
        return counters_;
    }
    bool IsOpen(size_t i) {
        std::lock_guard lock(m_);
        return devices[i].open;
    }
    // Bytes and flag are set together under the lock, and waiters are notified after it is
    // released. The flag is a bool, so two feeds before a wait leave a single signal.
    void Feed(size_t i, const std::string& bytes) {
        {
            std::lock_guard lock(m_);
            devices[i].rx.insert(devices[i].rx.end(), bytes.begin(), bytes.end());
            devices[i].signalled = true;
        }
        cv_.notify_all();
    }
    void SetQueueStatus(size_t i, uint32_t status) {
        std::lock_guard lock(m_);
        devices[i].queueStatus = status;
    }

    uint32_t CreateDeviceInfoList(uint32_t& count) override {
        // With listStatus FT_IO_ERROR and one device, count is 0, as the list-failure test expects
        // n to go from 7 to 0.
        count = listStatus == d2xx::FT_OK ? static_cast<uint32_t>(devices.size()) : 0;
        return listStatus;
    }
    uint32_t GetDeviceInfoDetail(uint32_t index, D2xxDeviceInfo& info) override {
        if (index >= devices.size()) return d2xx::FT_DEVICE_NOT_FOUND;
        info = devices[index].info;
        return d2xx::FT_OK;
    }
    // Index bounds are checked here, so a negative or too-large index gives FT_DEVICE_NOT_FOUND
    // before any device is touched.
    uint32_t Open(int index, Handle& handle) override {
        std::lock_guard lock(m_);
        if (index < 0 || static_cast<size_t>(index) >= devices.size())
            return d2xx::FT_DEVICE_NOT_FOUND;
        Device& d = devices[index];
        if (d.openStatus != d2xx::FT_OK) return d.openStatus;
        d.open = true;
        handle = &d;
        return d2xx::FT_OK;
    }
    uint32_t Close(Handle handle) override {
        std::lock_guard lock(m_);
        // Counted into the shared counter, which survives this library when the driver that owns
        // it is destroyed.
        ++*closes;
        Dev(handle).open = false;
        Dev(handle).armed = false;
        return d2xx::FT_OK;
    }
    uint32_t ResetDevice(Handle) override { return d2xx::FT_OK; }
    uint32_t SetBaudRate(Handle, uint32_t baud) override {
        // Zero is the only rate refused, giving the driver one way to meet FT_INVALID_BAUD_RATE.
        return baud ? d2xx::FT_OK : d2xx::FT_INVALID_BAUD_RATE;
    }
    uint32_t SetDataCharacteristics(Handle, uint8_t, uint8_t, uint8_t) override {
        return d2xx::FT_OK;
    }
    uint32_t SetTimeouts(Handle, uint32_t, uint32_t) override { return d2xx::FT_OK; }
    uint32_t SetLatencyTimer(Handle, uint8_t) override { return d2xx::FT_OK; }
    uint32_t GetDriverVersion(Handle, uint32_t& version) override {
        // A fixed value the JIG test expects to find in its open attempt record.
        version = 0x00021228;
        return d2xx::FT_OK;
    }
    // Each 'B' in the data queues a full copy of the version text: "BB" on a device with version
    // "v1" queues "v1v1", and a silent device queues nothing. Write never sets signalled, so these
    // answers reach the driver through queue queries, not the event.
    uint32_t Write(Handle handle, const uint8_t* data, uint32_t len, uint32_t& written) override {
        std::lock_guard lock(m_);
        Device& d = Dev(handle);
        for (uint32_t i = 0; i < len; ++i)
            if (data[i] == 'B') d.rx.insert(d.rx.end(), d.version.begin(), d.version.end());
        written = len;
        return d2xx::FT_OK;
    }
    uint32_t Read(Handle handle, uint8_t* data, uint32_t len, uint32_t& got) override {
        std::lock_guard lock(m_);
        Device& d = Dev(handle);
        got = 0;
        // Takes at most len bytes in arrival order; with nothing queued it still returns FT_OK
        // with got 0.
        while (got < len && !d.rx.empty()) {
            data[got++] = d.rx.front();
            d.rx.pop_front();
        }
        return d2xx::FT_OK;
    }
    uint32_t GetQueueStatus(Handle handle, uint32_t& rxQueue) override {
        std::lock_guard lock(m_);
        ++counters_.queueQueries;
        // The count is filled in even when the status returned is an error, such as FT_IO_ERROR
        // set through SetQueueStatus.
        rxQueue = static_cast<uint32_t>(Dev(handle).rx.size());
        return Dev(handle).queueStatus;
    }
    uint32_t GetStatus(Handle handle, uint32_t& rxQueue, uint32_t& txQueue,
                       uint32_t& events) override {
        std::lock_guard lock(m_);
        rxQueue = static_cast<uint32_t>(Dev(handle).rx.size());
        txQueue = events = 0;
        return d2xx::FT_OK;
    }
    uint32_t Purge(Handle handle, uint32_t mask) override {
        std::lock_guard lock(m_);
        // Only the receive part of the mask has an effect here.
        if (mask & kPurgeRx) Dev(handle).rx.clear();
        return d2xx::FT_OK;
    }
    uint32_t ArmArrivalEvent(Handle handle) override {
        std::lock_guard lock(m_);
        if (Dev(handle).armStatus != d2xx::FT_OK) return Dev(handle).armStatus;
        Dev(handle).armed = true;
        return d2xx::FT_OK;
    }
    // An auto-reset event: a signal is consumed by the wait it ends.
    bool WaitArrival(Handle handle, uint32_t ms) override {
        std::unique_lock lock(m_);
        ++counters_.waits;
        Device& d = Dev(handle);
        if (!d.armed) return false;
        // The predicate lets a signal set before the wait end it at once. Clearing afterwards
        // makes each signal end one wait only.
        const bool got =
            cv_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return d.signalled; });
        d.signalled = false;
        return got;
    }

private:
    // Valid only for handles Open gave out; any other value is cast and dereferenced.
    Device& Dev(Handle h) { return *static_cast<Device*>(h); }
    std::mutex m_;
    std::condition_variable cv_;
    Counters counters_;
};

ScriptedLibrary::Device MakeDevice(std::string description, std::string serial,
                                   std::string version = "") {
    ScriptedLibrary::Device d;
    // The describe test shows this id as "0403:6001".
    d.info.id = 0x04036001;
    d.info.description = std::move(description);
    d.info.serial = std::move(serial);
    d.version = std::move(version);
    return d;
}

// Checks each code's mapping and its name. The mapping is many to one, e.g.
// FT_FAILED_TO_WRITE_DEVICE to IoError, and the unknown 42 is named "FT_STATUS 42".
TEST(D2xxStatus, MapsEveryLibraryCodeToTheDriverInterface) {
    struct Case {
        uint32_t code;
        FtStatus status;
        const char* name;
    };
    const Case cases[] = {
        {d2xx::FT_OK, FtStatus::Ok, "FT_OK"},
        {d2xx::FT_INVALID_HANDLE, FtStatus::InvalidHandle, "FT_INVALID_HANDLE"},
        {d2xx::FT_DEVICE_NOT_FOUND, FtStatus::DeviceNotFound, "FT_DEVICE_NOT_FOUND"},
        {d2xx::FT_DEVICE_NOT_OPENED, FtStatus::DeviceNotOpened, "FT_DEVICE_NOT_OPENED"},
        {d2xx::FT_IO_ERROR, FtStatus::IoError, "FT_IO_ERROR"},
        {d2xx::FT_INSUFFICIENT_RESOURCES, FtStatus::InsufficientResources,
         "FT_INSUFFICIENT_RESOURCES"},
        {d2xx::FT_INVALID_PARAMETER, FtStatus::InvalidParameter, "FT_INVALID_PARAMETER"},
        {d2xx::FT_INVALID_BAUD_RATE, FtStatus::InvalidBaudRate, "FT_INVALID_BAUD_RATE"},
        {d2xx::FT_DEVICE_NOT_OPENED_FOR_WRITE, FtStatus::DeviceNotOpened,
         "FT_DEVICE_NOT_OPENED_FOR_WRITE"},
        {d2xx::FT_FAILED_TO_WRITE_DEVICE, FtStatus::IoError, "FT_FAILED_TO_WRITE_DEVICE"},
        {d2xx::FT_EEPROM_NOT_PRESENT, FtStatus::OtherError, "FT_EEPROM_NOT_PRESENT"},
        {d2xx::FT_INVALID_ARGS, FtStatus::InvalidParameter, "FT_INVALID_ARGS"},
        {d2xx::FT_NOT_SUPPORTED, FtStatus::OtherError, "FT_NOT_SUPPORTED"},
        {d2xx::FT_OTHER_ERROR, FtStatus::OtherError, "FT_OTHER_ERROR"},
        {d2xx::FT_DEVICE_LIST_NOT_READY, FtStatus::OtherError, "FT_DEVICE_LIST_NOT_READY"},
        // A code a newer library might add is a failure, never success.
        {42, FtStatus::OtherError, "FT_STATUS 42"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MapD2xxStatus(c.code), c.status) << c.name;
        EXPECT_EQ(D2xxStatusName(c.code), c.name);
    }
}

TEST(D2xxStatus, DescribesADeviceListEntry) {
    struct Case {
        D2xxDeviceInfo info;
        const char* text;
    };
    // An entry shows its serial unless marked FT_FLAGS_OPENED; then it shows "in use", and with an
    // empty description only the id and "in use" remain.
    const Case cases[] = {
        {{0, 5, 0x04036001, 0, "A1B2C3", "FT232R USB UART"},
         "FT232R USB UART (0403:6001, serial A1B2C3)"},
        {{d2xx::FT_FLAGS_OPENED, 5, 0x04036015, 0, "", "FT230X Basic UART"},
         "FT230X Basic UART (0403:6015, in use)"},
        // An entry in use by another program has no readable details.
        {{d2xx::FT_FLAGS_OPENED, 3, 0, 0, "", ""}, "0000:0000, in use"},
    };
    for (const Case& c : cases) EXPECT_EQ(DescribeD2xxDevice(c.info), c.text);
}

// The driver owns the library; lib is borrowed and dangles once driver is reset.
struct D2xxFixture : ::testing::Test {
    ScriptedLibrary* lib = nullptr;
    std::unique_ptr<D2xxDriver> driver;

    // Must run first in each test; a second call replaces the driver and the library with it.
    void Make(std::vector<ScriptedLibrary::Device> devices) {
        auto owned = std::make_unique<ScriptedLibrary>();
        owned->devices = std::move(devices);
        lib = owned.get();
        driver = std::make_unique<D2xxDriver>(std::move(owned));
    }
    // Lists before opening, as every open in these tests does. Failures are EXPECTs, so on error
    // the test goes on with kNoHandle.
    FtHandle OpenFirst() {
        uint32_t n = 0;
        EXPECT_EQ(driver->CreateDeviceInfoList(n), FtStatus::Ok);
        FtHandle h = kNoHandle;
        EXPECT_EQ(driver->Open(0, h), FtStatus::Ok);
        return h;
    }
};

TEST_F(D2xxFixture, ListKeepsEachDevicesDetails) {
    Make({MakeDevice("FT232R USB UART", "A1"), MakeDevice("JIG", "B2")});
    uint32_t n = 0;
    ASSERT_EQ(driver->CreateDeviceInfoList(n), FtStatus::Ok);
    EXPECT_EQ(n, 2u);
    const auto listed = driver->ListedDevices();
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[1].serial, "B2");
}

TEST_F(D2xxFixture, ListFailureIsReportedWithTheLibrarysName) {
    Make({MakeDevice("JIG", "A1")});
    lib->listStatus = d2xx::FT_IO_ERROR;
    // Starts at 7 to show that a failed list reports 0.
    uint32_t n = 7;
    EXPECT_EQ(driver->CreateDeviceInfoList(n), FtStatus::IoError);
    EXPECT_EQ(n, 0u);
    // The problem text is the library call's name followed by the status name.
    EXPECT_EQ(driver->LastProblem().text, "FT_CreateDeviceInfoList: FT_IO_ERROR");
}

TEST_F(D2xxFixture, RefusedOpenNamesTheDeviceAndTheStatus) {
    auto busy = MakeDevice("FT232R USB UART", "A1");
    busy.openStatus = d2xx::FT_DEVICE_NOT_OPENED;
    Make({busy});
    uint32_t n = 0;
    driver->CreateDeviceInfoList(n);
    // Starts at 5 to show a refused open resets the handle to kNoHandle.
    FtHandle h = 5;
    EXPECT_EQ(driver->Open(0, h), FtStatus::DeviceNotOpened);
    EXPECT_EQ(h, kNoHandle);
    // The text joins the index, DescribeD2xxDevice's text and the status name.
    EXPECT_EQ(driver->LastProblem().text,
              "device 0 FT232R USB UART (0403:6001, serial A1): FT_DEVICE_NOT_OPENED");
}

// Without the arrival event every wait would have to poll: such a device is
// closed again and refused.
TEST_F(D2xxFixture, DeviceWhoseEventCannotBeArmedIsClosedAndRefused) {
    auto d = MakeDevice("JIG", "A1");
    // Maps to OtherError, the status Open is expected to return.
    d.armStatus = d2xx::FT_NOT_SUPPORTED;
    Make({d});
    uint32_t n = 0;
    driver->CreateDeviceInfoList(n);
    FtHandle h = kNoHandle;
    EXPECT_EQ(driver->Open(0, h), FtStatus::OtherError);
    EXPECT_FALSE(lib->IsOpen(0));
    EXPECT_NE(driver->LastProblem().text.find("FT_SetEventNotification"), std::string::npos);
}

TEST_F(D2xxFixture, CallsOnAClosedOrUnknownHandleAreRefused) {
    Make({MakeDevice("JIG", "A1")});
    const FtHandle h = OpenFirst();
    EXPECT_EQ(driver->Close(h), FtStatus::Ok);
    EXPECT_FALSE(lib->IsOpen(0));
    uint32_t rx = 0, tx = 0, ev = 0, got = 0;
    uint8_t byte = 0;
    // Both the closed handle and the never-issued 12345 must be stopped by the driver, since the
    // library would cast either to a device.
    EXPECT_EQ(driver->Close(h), FtStatus::InvalidHandle);
    EXPECT_EQ(driver->GetStatus(h, rx, tx, ev), FtStatus::InvalidHandle);
    EXPECT_EQ(driver->Read(h, &byte, 1, got), FtStatus::InvalidHandle);
    EXPECT_EQ(driver->WaitForQueue(h, 1, 10, rx), FtStatus::InvalidHandle);
    EXPECT_EQ(driver->SetBaudRate(12345, 921600), FtStatus::InvalidHandle);
}

TEST_F(D2xxFixture, DestroyingTheDriverClosesWhatIsOpen) {
    Make({MakeDevice("JIG", "A1"), MakeDevice("JIG", "B2")});
    // Copied before the reset, because lib is destroyed with the driver.
    const auto closes = lib->closes;
    uint32_t n = 0;
    driver->CreateDeviceInfoList(n);
    FtHandle a = kNoHandle, b = kNoHandle;
    ASSERT_EQ(driver->Open(0, a), FtStatus::Ok);
    ASSERT_EQ(driver->Open(1, b), FtStatus::Ok);
    // Neither handle was closed explicitly, so both closes come from the driver's destruction.
    driver.reset();
    EXPECT_EQ(closes->load(), 2);
}

TEST_F(D2xxFixture, WaitEndsWhenBytesArriveFromTheLibrary) {
    Make({MakeDevice("JIG", "A1")});
    const FtHandle h = OpenFirst();
    // Each Feed signals, so the wait may wake after "ab" with 2 bytes queued and must wait again
    // until 4 are there. The 10000 ms limit only bounds a failing run.
    std::thread feeder([&] {
        lib->Feed(0, "ab");
        lib->Feed(0, "cd");
    });
    uint32_t rx = 0;
    EXPECT_EQ(driver->WaitForQueue(h, 4, 10000, rx), FtStatus::Ok);
    feeder.join();
    EXPECT_EQ(rx, 4u);
}

// The wait blocks on the event for what is left of the limit: an idle device
// costs a few queue queries, not a loop of them.
TEST_F(D2xxFixture, IdleWaitBlocksOnTheEventInsteadOfPolling) {
    Make({MakeDevice("JIG", "A1")});
    const FtHandle h = OpenFirst();
    // Starts at 99: a wait that runs out still returns Ok and the real queue of 0.
    uint32_t rx = 99;
    EXPECT_EQ(driver->WaitForQueue(h, 1, 60, rx), FtStatus::Ok);
    EXPECT_EQ(rx, 0u);
    const auto c = lib->Count();
    EXPECT_GE(c.waits, 1);
    // A loop polling the queue through 60 ms would exceed this bound of three queries.
    EXPECT_LE(c.queueQueries, 3);
}

TEST_F(D2xxFixture, UnpluggedDeviceEndsTheWaitWithItsStatus) {
    Make({MakeDevice("JIG", "A1")});
    const FtHandle h = OpenFirst();
    // Set after opening, so the open succeeds and only the wait meets the error.
    lib->SetQueueStatus(0, d2xx::FT_IO_ERROR);
    uint32_t rx = 0;
    EXPECT_EQ(driver->WaitForQueue(h, 1, 10000, rx), FtStatus::IoError);
}

TEST_F(D2xxFixture, JigIsFoundThroughTheLibrary) {
    // Only device 0 has a version text to answer 'B'; device 1 stays silent.
    Make({MakeDevice("JIG", "A1", "M328_EPM240_v20"), MakeDevice("other", "B2")});
    JigLink link;
    WaitLimits limits;
    const JigOpenResult r = OpenJig(link, *driver, limits);
    ASSERT_TRUE(r.Opened());
    EXPECT_EQ(r.versionText, "M328_EPM240_v20");
    // The last device is tried first, found silent and closed again.
    ASSERT_EQ(r.attempts.size(), 2u);
    // This first attempt is device 1.
    EXPECT_FALSE(r.attempts[0].answered);
    EXPECT_FALSE(lib->IsOpen(1));
    EXPECT_TRUE(lib->IsOpen(0));
    // The second attempt is device 0, carrying the version GetDriverVersion gave.
    EXPECT_EQ(r.attempts[1].driverVersion, 0x00021228u);
    link.Close();
    // Closing the link closes the library handle it held.
    EXPECT_FALSE(lib->IsOpen(0));
}

}  // namespace
}  // namespace zjig::test
