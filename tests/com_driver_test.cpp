// The COM backend over scripted ports: the port list (hardware IDs, names,
// order), the line settings, the driver version, the blocking wait, and the
// JIG found through it.
#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "link/com_driver.h"
#include "link/jig_link.h"

namespace zjig::test {
namespace {

// The table pins the parser's rules. Matching is case-insensitive (the lowercase "vid_10c4" gives
// 0x10C4). A vendor with no product is still found, with product 0. A non-hex digit ("04G3"), a
// three-digit vendor or an empty ID is rejected.
TEST(ComPorts, ReadsTheUsbIdsOfAHardwareId) {
    struct Case {
        const char* id;
        bool found;
        uint16_t vendor, product;
    };
    const Case cases[] = {
        {"FTDIBUS\\COMPORT&VID_0403&PID_6001", true, 0x0403, 0x6001},
        {"USB\\VID_0403&PID_6015&REV_1000", true, 0x0403, 0x6015},
        {"usb\\vid_10c4&pid_ea60", true, 0x10C4, 0xEA60},
        {"USB\\VID_0403", true, 0x0403, 0},
        {"ACPI\\PNP0501", false, 0, 0},
        {"USB\\VID_04G3&PID_6001", false, 0, 0},
        {"USB\\VID_040", false, 0, 0},
        {"", false, 0, 0},
    };
    for (const Case& c : cases) {
        const auto ids = ParseUsbIds(c.id);
        // ASSERT stops at the first row whose presence is wrong, and the continue skips the value
        // checks for rows with no IDs.
        ASSERT_EQ(ids.has_value(), c.found) << c.id;
        if (!ids) continue;
        EXPECT_EQ(ids->vendor, c.vendor) << c.id;
        EXPECT_EQ(ids->product, c.product) << c.id;
    }
}

// ComPortNumber reads the digits after a case-insensitive "COM" and gives 0 when there are none,
// when they are not digits, when the name is already a device path, or when it has another prefix.
// ComDevicePath prefixes "\\.\" unless the name already has it, and keeps the name's case.
TEST(ComPorts, NamesAndPaths) {
    struct Case {
        const char* name;
        unsigned number;
        const char* path;
    };
    const Case cases[] = {
        {"COM5", 5, "\\\\.\\COM5"},        {"com12", 12, "\\\\.\\com12"},
        {"\\\\.\\COM3", 0, "\\\\.\\COM3"}, {"COM", 0, "\\\\.\\COM"},
        {"COMX", 0, "\\\\.\\COMX"},        {"LPT1", 0, "\\\\.\\LPT1"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ComPortNumber(c.name), c.number) << c.name;
        EXPECT_EQ(ComDevicePath(c.name), c.path) << c.name;
    }
}

// Only entries with vendor 0403 are kept, whatever the product, so the ACPI and 10C4 ports drop
// out. Numbering is numeric, not textual: COM3 comes before COM10, and CNCA0, which has no COM
// number, ends up after them.
TEST(ComPorts, KeepsTheFtdiPortsInTheOrderOfTheirNumbers) {
    const std::vector<ComPortEntry> all = {
        {"COM10", "FTDIBUS\\COMPORT&VID_0403&PID_6001", "USB Serial Port (COM10)", ""},
        {"COM1", "ACPI\\PNP0501", "Communications Port (COM1)", ""},
        {"COM3", "FTDIBUS\\COMPORT&VID_0403&PID_6015", "USB Serial Port (COM3)", ""},
        {"CNCA0", "USB\\VID_0403&PID_6001", "", ""},
        {"COM4", "USB\\VID_10C4&PID_EA60", "CP210x (COM4)", ""},
    };
    std::vector<std::string> names;
    for (const auto& e : FtdiPorts(all)) names.push_back(e.name);
    EXPECT_EQ(names, (std::vector<std::string>{"COM3", "COM10", "CNCA0"}));
}

// Each of the first three parts becomes two hex digits that read as its decimal value: "2.12.36"
// gives 02, 12, 36, so 0x00021236, and "2.8.2" gives 0x00020802. A fourth part is ignored. Fewer
// parts, non-digits, a three-digit part or trailing letters give 0.
TEST(ComPorts, PacksADriverVersionAsTheD2xxLibraryReportsIt) {
    struct Case {
        const char* text;
        uint32_t packed;
    };
    const Case cases[] = {
        {"2.12.36.4", 0x00021236},
        {"2.12.36", 0x00021236},
        {"2.8.2.0", 0x00020802},
        {"", 0},
        {"2.12", 0},
        {"x.1.2", 0},
        {"123.1.1", 0},
        {"2.12.36a", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(PackDriverVersion(c.text), c.packed) << c.text;
}

// Ports that answer the version request 'B' with their version text; bytes
// fed from another thread wake a pending wait.
class ScriptedPorts : public ComApi {
public:
    struct Port {
        ComPortEntry entry;
        std::string version;
        std::string openRefusal;  // non-empty: Open fails with it
        // A gone port still moves bytes, but Queues, Read and Write then return false, as a
        // removed device would.
        bool gone = false;
        // Set by Open and cleared by Close; tests read it to see which port the driver holds.
        bool open = false;
        // Filled by Feed and by Write's answer to 'B', drained by Read, and cleared by Purge.
        std::deque<uint8_t> rx;
        uint32_t baud = 0;
        uint8_t bits = 0, stopBits = 9, parity = 9;
        int lineSets = 0;
    };
    // Handles point into this vector's elements, so it must not grow or shrink once a port is
    // open.
    std::vector<Port> ports;
    // These counters, with waits, let the idle-wait test prove the driver sleeps in WaitArrival
    // rather than spinning on Queues.
    int queueQueries = 0;
    int waits = 0;

    // This is a linear search with no lock. It throws for an unknown name so that a misspelt port
    // fails the test loudly.
    Port& ByName(const std::string& name) {
        for (auto& p : ports)
            if (p.entry.name == name) return p;
        throw std::runtime_error("no port " + name);
    }
    // The append happens under the mutex, and the notify follows after the lock is released, so a
    // woken WaitArrival can take the mutex at once.
    void Feed(const std::string& name, const std::string& bytes) {
        {
            std::lock_guard lock(m_);
            auto& rx = ByName(name).rx;
            rx.insert(rx.end(), bytes.begin(), bytes.end());
        }
        cv_.notify_all();
    }

    std::vector<ComPortEntry> ListPorts() override {
        std::vector<ComPortEntry> out;
        for (const auto& p : ports) out.push_back(p.entry);
        return out;
    }
    // A port matches when its ComDevicePath equals the requested path, so the driver must pass the
    // "\\.\" form. The handle is the address of the matching Port.
    bool Open(const std::string& devicePath, Handle& handle, std::string& why) override {
        std::lock_guard lock(m_);
        for (auto& p : ports) {
            if (ComDevicePath(p.entry.name) != devicePath) continue;
            if (!p.openRefusal.empty()) {
                why = p.openRefusal;
                return false;
            }
            p.open = true;
            handle = &p;
            return true;
        }
        why = "The system cannot find the file specified";
        return false;
    }
    // Only the flag is cleared; queued bytes stay.
    void Close(Handle handle) override { P(handle).open = false; }
    // The values are recorded and counted and always accepted, so any rejection of bad settings
    // must come from ComDriver itself.
    bool SetLine(Handle handle, uint32_t baud, uint8_t bits, uint8_t stopBits,
                 uint8_t parity) override {
        Port& p = P(handle);
        p.baud = baud;
        p.bits = bits;
        p.stopBits = stopBits;
        p.parity = parity;
        ++p.lineSets;
        return true;
    }
    bool SetTimeouts(Handle, uint32_t, uint32_t) override { return true; }
    // Only the receive queue exists here, so any transmit bits in the mask are ignored.
    bool Purge(Handle handle, uint32_t mask) override {
        std::lock_guard lock(m_);
        if (mask & kPurgeRx) P(handle).rx.clear();
        return true;
    }
    // The counts are filled even for a gone port, while the return value reports failure. Transmit
    // is always 0.
    bool Queues(Handle handle, uint32_t& rxQueue, uint32_t& txQueue) override {
        std::lock_guard lock(m_);
        ++queueQueries;
        rxQueue = static_cast<uint32_t>(P(handle).rx.size());
        txQueue = 0;
        return !P(handle).gone;
    }
    // This copies at most len bytes from the front and returns early with a short count rather
    // than waiting.
    bool Read(Handle handle, uint8_t* data, uint32_t len, uint32_t& got) override {
        std::lock_guard lock(m_);
        auto& rx = P(handle).rx;
        got = 0;
        while (got < len && !rx.empty()) {
            data[got++] = rx.front();
            rx.pop_front();
        }
        return !P(handle).gone;
    }
    // Each 'B' queues the whole version text, so "BB" queues it twice; other bytes are accepted
    // and dropped.
    bool Write(Handle handle, const uint8_t* data, uint32_t len, uint32_t& written) override {
        std::lock_guard lock(m_);
        Port& p = P(handle);
        for (uint32_t i = 0; i < len; ++i)
            if (data[i] == 'B') p.rx.insert(p.rx.end(), p.version.begin(), p.version.end());
        written = len;
        return !p.gone;
    }
    // The predicate compares against the size seen on entry, which absorbs spurious wakeups. The
    // wait also ends after ms with no data, so callers must re-query Queues.
    void WaitArrival(Handle handle, uint32_t ms) override {
        std::unique_lock lock(m_);
        ++waits;
        const size_t before = P(handle).rx.size();
        cv_.wait_for(lock, std::chrono::milliseconds(ms),
                     [&] { return P(handle).rx.size() != before; });
    }

private:
    // This turns the opaque handle back into the Port that Open stored.
    static Port& P(Handle h) { return *static_cast<Port*>(h); }
    std::mutex m_;
    std::condition_variable cv_;
};

ScriptedPorts::Port FtdiPort(const std::string& name, std::string version = "") {
    ScriptedPorts::Port p;
    p.entry = {name, "FTDIBUS\\COMPORT&VID_0403&PID_6001", "USB Serial Port (" + name + ")",
               "2.12.36.4"};
    p.version = std::move(version);
    return p;
}

// Make gives ComDriver ownership of the ScriptedPorts and keeps a raw pointer for feeding and
// inspection; that pointer is valid only while driver lives.
struct ComFixture : ::testing::Test {
    ScriptedPorts* ports = nullptr;
    std::unique_ptr<ComDriver> driver;

    void Make(std::vector<ScriptedPorts::Port> list,
              std::optional<std::string> named = std::nullopt) {
        auto owned = std::make_unique<ScriptedPorts>();
        owned->ports = std::move(list);
        ports = owned.get();
        driver = std::make_unique<ComDriver>(std::move(owned), named);
    }
    // The device list must be built before Open(0) can index it. EXPECT reports a failure but the
    // handle is still returned.
    FtHandle OpenFirst() {
        uint32_t n = 0;
        EXPECT_EQ(driver->CreateDeviceInfoList(n), FtStatus::Ok);
        FtHandle h = kNoHandle;
        EXPECT_EQ(driver->Open(0, h), FtStatus::Ok);
        return h;
    }
};

// COM7 has a CP210x vendor yet is listed alone, while the FTDI port COM3 is left out. Its "6.7.0"
// packs to 0x00060700.
TEST_F(ComFixture, NamedPortIsTheOnlyDeviceWhateverItsVendor) {
    auto other = FtdiPort("COM7");
    other.entry.hardwareId = "USB\\VID_10C4&PID_EA60";
    other.entry.driverVersion = "6.7.0";
    Make({FtdiPort("COM3"), other}, "COM7");
    uint32_t n = 0;
    ASSERT_EQ(driver->CreateDeviceInfoList(n), FtStatus::Ok);
    ASSERT_EQ(n, 1u);
    FtHandle h = kNoHandle;
    ASSERT_EQ(driver->Open(0, h), FtStatus::Ok);
    EXPECT_TRUE(ports->ByName("COM7").open);
    uint32_t version = 0;
    EXPECT_EQ(driver->GetDriverVersion(h, version), FtStatus::Ok);
    EXPECT_EQ(version, 0x00060700u);
}

TEST_F(ComFixture, NoFtdiPortIsAnEmptyListWithItsReason) {
    auto other = FtdiPort("COM1");
    other.entry.hardwareId = "ACPI\\PNP0501";
    Make({other});
    // Starting at 9 proves the driver writes 0 rather than leaving n alone.
    uint32_t n = 9;
    EXPECT_EQ(driver->CreateDeviceInfoList(n), FtStatus::Ok);
    EXPECT_EQ(n, 0u);
    EXPECT_NE(driver->LastProblem().text.find("0403"), std::string::npos);
}

TEST_F(ComFixture, RefusedPortNamesItselfAndTheReason) {
    auto busy = FtdiPort("COM4");
    busy.openRefusal = "in use by another program";
    Make({busy});
    uint32_t n = 0;
    driver->CreateDeviceInfoList(n);
    // Starting at 3 shows a failed Open resets the handle to kNoHandle.
    FtHandle h = 3;
    EXPECT_EQ(driver->Open(0, h), FtStatus::DeviceNotOpened);
    EXPECT_EQ(h, kNoHandle);
    EXPECT_EQ(driver->LastProblem().text, "COM4: in use by another program");
    // Index 1 is past the one-entry list.
    EXPECT_EQ(driver->Open(1, h), FtStatus::DeviceNotFound);
}

// Stop bits 0 and 2 are accepted but 1 is not. Nine data bits, parity 5 and baud 0 are refused.
// The later reset must replay the accepted values.
TEST_F(ComFixture, LineSettingsAreCheckedKeptAndSetAgainByAReset) {
    Make({FtdiPort("COM3")});
    const FtHandle h = OpenFirst();
    struct Case {
        uint8_t bits, stopBits, parity;
        FtStatus status;
    };
    const Case cases[] = {
        {8, 0, 0, FtStatus::Ok},
        {7, 2, 2, FtStatus::Ok},
        {9, 0, 0, FtStatus::InvalidParameter},
        {8, 1, 0, FtStatus::InvalidParameter},
        {8, 0, 5, FtStatus::InvalidParameter},
    };
    for (const Case& c : cases)
        EXPECT_EQ(driver->SetDataCharacteristics(h, c.bits, c.stopBits, c.parity), c.status)
            << int(c.bits) << " " << int(c.stopBits) << " " << int(c.parity);
    EXPECT_EQ(driver->SetBaudRate(h, 0), FtStatus::InvalidBaudRate);
    ASSERT_EQ(driver->SetBaudRate(h, 921600), FtStatus::Ok);
    auto& port = ports->ByName("COM3");
    // The last accepted settings (7 bits, 2 stop bits, even) come back after a reset.
    port.bits = 0;
    port.baud = 0;
    // Stale bytes must be gone after the reset, showing that ResetDevice purges the receive queue.
    ports->Feed("COM3", "stale");
    ASSERT_EQ(driver->ResetDevice(h), FtStatus::Ok);
    EXPECT_EQ(port.baud, 921600u);
    EXPECT_EQ(port.bits, 7);
    EXPECT_EQ(port.stopBits, 2);
    EXPECT_EQ(port.parity, 2);
    EXPECT_TRUE(port.rx.empty());
}

TEST_F(ComFixture, LatencyTimerIsThePortDriversSetting) {
    Make({FtdiPort("COM3")});
    const FtHandle h = OpenFirst();
    // The COM backend cannot set the latency itself and reports OtherError.
    EXPECT_EQ(driver->SetLatencyTimer(h, 2), FtStatus::OtherError);
}

TEST_F(ComFixture, WaitEndsWhenBytesArrive) {
    Make({FtdiPort("COM3")});
    const FtHandle h = OpenFirst();
    // The bytes arrive in two pieces, so the wait must keep going past the first two and end when
    // the third lands.
    std::thread feeder([&] {
        ports->Feed("COM3", "ab");
        ports->Feed("COM3", "c");
    });
    uint32_t rx = 0;
    EXPECT_EQ(driver->WaitForQueue(h, 3, 10000, rx), FtStatus::Ok);
    // The join comes before the checks so the feeder is finished before the fixture is destroyed.
    feeder.join();
    EXPECT_EQ(rx, 3u);
}

TEST_F(ComFixture, IdleWaitBlocksInsteadOfPolling) {
    Make({FtdiPort("COM3")});
    const FtHandle h = OpenFirst();
    uint32_t rx = 9;
    // A wait that times out with nothing received is still Ok, with rx 0.
    EXPECT_EQ(driver->WaitForQueue(h, 1, 60, rx), FtStatus::Ok);
    EXPECT_EQ(rx, 0u);
    EXPECT_GE(ports->waits, 1);
    // At most three queue queries in 60 ms means the driver blocked in WaitArrival instead of
    // polling.
    EXPECT_LE(ports->queueQueries, 3);
}

TEST_F(ComFixture, GonePortFailsTheWaitAndTheStatus) {
    Make({FtdiPort("COM3")});
    const FtHandle h = OpenFirst();
    ports->ByName("COM3").gone = true;
    uint32_t rx = 0, tx = 0, ev = 0;
    // A gone port makes Queues fail, and both calls turn that into IoError.
    EXPECT_EQ(driver->WaitForQueue(h, 1, 10000, rx), FtStatus::IoError);
    EXPECT_EQ(driver->GetStatus(h, rx, tx, ev), FtStatus::IoError);
}

TEST_F(ComFixture, JigIsFoundAmongThePorts) {
    Make({FtdiPort("COM12", "M328_EPM240_v20"), FtdiPort("COM3")});
    JigLink link;
    WaitLimits limits;
    const JigOpenResult r = OpenJig(link, *driver, limits);
    ASSERT_TRUE(r.Opened());
    EXPECT_EQ(r.versionText, "M328_EPM240_v20");
    // COM12 is listed after COM3, so it is tried first.
    ASSERT_EQ(r.attempts.size(), 1u);
    EXPECT_EQ(r.attempts[0].driverVersion, 0x00021236u);
    EXPECT_TRUE(ports->ByName("COM12").open);
    EXPECT_EQ(ports->ByName("COM12").baud, 921600u);
    // Closing the link must close the port through the driver.
    link.Close();
    EXPECT_FALSE(ports->ByName("COM12").open);
}

}  // namespace
}  // namespace zjig::test
