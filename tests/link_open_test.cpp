// Opening the link: device order, identification, the version check and
// every message.
#include <gtest/gtest.h>

#include <atomic>

#include "maintenance/firmware_update.h"
#include "app/jig_open.h"
#include "app/jobs.h"
#include "link/jig_link.h"
#include "link/protocol.h"
#include "sim/bench.h"
#include "tests/support/fixture.h"

namespace zjig::test {
namespace {

using sim::MakeOtherDevice;
using sim::MakeSilentDevice;
using sim::SimJig;

// A program on a simulated USB bus to which each test plugs its devices;
// the firmware update registers as it does in the programs, then its job is
// replaced by one that counts its starts.
struct Bus {
    TempDir dir;
    RecordingUi ui;
    sim::SimDriver driver;
    std::vector<std::unique_ptr<SimJig>> jigs;
    // Members are built in declaration order, and p takes ui, driver and the folder of dir, so p
    // must stay below them or it would get objects not yet constructed.
    Program p{ui, driver, dir.Path()};
    // Atomic because the counting job may run on another thread than the test, which reads the
    // count only after Updates has waited for the jobs to go idle.
    std::atomic<int> updates{0};

    Bus() {
        // Registering the counting job after RegisterFirmwareUpdate is what replaces the update's
        // job under the same name.
        RegisterFirmwareUpdate(p);
        p.jobs.Register("FWUPDATE", [this](Program& prog) {
            ++updates;
            // Going idle lets WaitIdle in Updates return at once; without it every Updates call
            // would wait until kFarLimit.
            prog.CurrentJob.SetIdle();
        });
    }
    // Each jig is plugged after the devices already on the bus, so it gets the next index; it is
    // powered on first so that it can answer. The reference stays valid as jigs grows because
    // unique_ptr keeps the object in place.
    SimJig& PlugJig(const std::string& version) {
        jigs.push_back(std::make_unique<SimJig>(version));
        jigs.back()->PowerOn();
        driver.Plug(jigs.back()->Serial());
        return *jigs.back();
    }
    // Waits for the jobs to go idle first, so an update started by an open has been counted before
    // the count is read.
    int Updates() {
        p.jobs.WaitIdle(kFarLimit);
        return updates;
    }
};

TEST(OpenJigLink, IdentifiesTheJigAndLogsVersions) {
    Bus b;
    b.PlugJig("M328_EPM240_v20");
    ASSERT_TRUE(OpenJigLinkChecked(b.p));
    EXPECT_EQ(b.p.JigVersion.Get(), "M328_EPM240_v20");
    const std::vector<LogEntry> expected = {
        {"FTDI driver version ", colors::Blue},
        {"21800\n", colors::Blue},
        {"Version FW JIG ", colors::Blue},
        {"M328_EPM240_v20\n", colors::Fuchsia},
    };
    auto entries = b.ui.Entries();
    ASSERT_EQ(entries.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(entries[i].text, expected[i].text);
        EXPECT_EQ(entries[i].color, expected[i].color);
    }
    // One handle stays open, and its port settings are the ones the opening applies.
    auto handles = b.driver.OpenHandles();
    ASSERT_EQ(handles.size(), 1u);
    EXPECT_EQ(handles[0].baud, 921600u);
    EXPECT_EQ(handles[0].bits, 8);
    EXPECT_EQ(handles[0].stopBits, 0);
    EXPECT_EQ(handles[0].parity, 0);
    EXPECT_EQ(handles[0].readTimeoutMs, 200u);
    EXPECT_EQ(handles[0].writeTimeoutMs, 200u);
    EXPECT_EQ(handles[0].latencyMs, 2);
    // Closing releases the handle, so the open count falls back to zero.
    CloseJigLink(b.p);
    EXPECT_EQ(b.driver.OpenCount(), 0);
    EXPECT_EQ(b.Updates(), 0);
}

TEST(OpenJigLink, QuietOpeningLogsNothing) {
    Bus b;
    b.PlugJig("M328_EPM240_v20");
    ASSERT_TRUE(OpenJigLink(b.p, false));
    EXPECT_TRUE(b.ui.Entries().empty());
}

TEST(OpenJigLink, TriesTheLastDeviceFirst) {
    {
        // The other device sits at index 0 and the jig at index 1; it is never written to, and
        // only one open happens.
        Bus b;  // the JIG at the highest index is found first
        auto other = MakeOtherDevice();
        b.driver.Plug(other);
        b.PlugJig("M328_EPM240_v20");
        ASSERT_TRUE(OpenJigLink(b.p, true));
        EXPECT_EQ(other->HostBytesWritten(), 0u);
        EXPECT_EQ(b.driver.TotalOpens(), 1);
    }
    {
        // Here the jig is at index 0, so the other device at index 1 is tried first. It gets a
        // 'B', its answer does not match, and it is closed: two opens, one left open.
        Bus b;  // only the first is a JIG: the other is opened, asked, closed
        b.PlugJig("M328_EPM240_v20");
        auto other = MakeOtherDevice("FT232R USB UART");
        b.driver.Plug(other);
        ASSERT_TRUE(OpenJigLink(b.p, true));
        EXPECT_EQ(other->HostWrittenLog(), Bytes({'B'}));
        EXPECT_EQ(b.driver.TotalOpens(), 2);
        EXPECT_EQ(b.driver.OpenCount(), 1);
        // The other device's answer was logged as a version before it was dropped.
        EXPECT_TRUE(b.ui.HasEntry("FT232R USB UART\n", colors::Fuchsia));
    }
}

TEST(OpenJigLink, VersionBytesAreSanitized) {
    Bus b;
    // The trailing "\r\n" becomes two spaces through SanitizeVersionChar.
    b.PlugJig("M328_EPM240_v20\r\n");
    ASSERT_TRUE(OpenJigLink(b.p, true));
    EXPECT_EQ(b.p.JigVersion.Get(), "M328_EPM240_v20  ");
    CloseJigLink(b.p);
    // The trailing spaces make the versions differ: the update starts.
    b.ui.ClearRecords();
    EXPECT_FALSE(OpenJigLinkChecked(b.p));
    EXPECT_EQ(b.Updates(), 1);
    EXPECT_FALSE(b.p.link.isOpen);
}

TEST(SanitizeVersionChar, KeepsOnlyTheVersionAlphabet) {
    // Every byte value 0 to 255 is checked: digits, letters, '.' and '_' stay, and any other byte
    // becomes a space. For example, 13 ('\r') gives ' '.
    for (int c = 0; c < 256; ++c) {
        const bool keep = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
                          (c >= 'a' && c <= 'z') || c == '.' || c == '_';
        EXPECT_EQ(SanitizeVersionChar(static_cast<uint8_t>(c)), keep ? static_cast<char>(c) : ' ')
            << c;
    }
}

TEST(OpenJigLinkChecked, AnotherVersionStartsTheFirmwareUpdate) {
    Bus b;
    b.PlugJig("M328_EPM240_v19");
    // A different version fails the checked open, starts one update and leaves no handle open.
    EXPECT_FALSE(OpenJigLinkChecked(b.p));
    EXPECT_TRUE(b.ui.HasEntry("M328_EPM240_v19\n", colors::Fuchsia));
    EXPECT_EQ(b.Updates(), 1);
    EXPECT_EQ(b.driver.OpenCount(), 0);
}

TEST(OpenJigLinkChecked, SilentDeviceUpdatesOnlyWithTheMarkerFile) {
    for (bool marker : {false, true}) {
        SCOPED_TRACE(marker);
        Bus b;
        b.driver.Plug(MakeSilentDevice());
        // The empty UPDATE.txt in the program folder is what lets a silent device start the
        // update.
        if (marker) b.dir.Write("UPDATE.txt", "");
        EXPECT_FALSE(OpenJigLinkChecked(b.p));
        EXPECT_EQ(b.p.JigVersion.Get(), "");
        EXPECT_TRUE(b.ui.HasEntry("FTDI found, programmer not respond !\n", colors::Red));
        EXPECT_EQ(b.Updates(), marker ? 1 : 0);
        EXPECT_EQ(b.driver.OpenCount(), 0);
    }
}

TEST(OpenJigLinkChecked, NoDeviceNeverUpdates) {
    Bus b;
    b.dir.Write("UPDATE.txt", "");
    EXPECT_FALSE(OpenJigLinkChecked(b.p));
    // With no device at all, JigVersion reads "NONE", and the marker file alone starts no update.
    EXPECT_EQ(b.p.JigVersion.Get(), "NONE");
    EXPECT_TRUE(b.ui.HasEntry("Not found FTDI device \n", colors::Red));
    EXPECT_EQ(b.Updates(), 0);
}

TEST(OpenJigLink, DriverFailuresAndTheirMessages) {
    struct Case {
        const char* what;
        bool failList, failOpen, failSettings, verbose;
        std::vector<LogEntry> red;  // expected red entries, in order
        bool opens;
    };
    // A list failure is reported only when verbose. An open failure is reported either way.
    // Refused port settings are reported, but the link still opens.
    const std::vector<Case> cases = {
        {"list fails",
         true,
         false,
         false,
         true,
         {{"FT_CreateDeviceInfoList not FT_OK\n", colors::Red}},
         false},
        {"list fails quietly", true, false, false, false, {}, false},
        {"open fails, always reported",
         false,
         true,
         false,
         false,
         {{"FT_Open не FT_OK \n", colors::Red}},
         false},
        {"settings refused, opening goes on",
         false,
         false,
         true,
         false,
         {{"FTDI port settings not FT_OK!", colors::Red}},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bus b;
        b.PlugJig("M328_EPM240_v20");
        b.driver.FailDeviceList(c.failList);
        // Index 0 is the only device plugged in this test.
        b.driver.FailOpen(0, c.failOpen);
        b.driver.FailSettings(c.failSettings);
        EXPECT_EQ(OpenJigLink(b.p, c.verbose), c.opens);
        std::vector<LogEntry> red;
        // Only red entries are compared, because the other lines depend on the verbose flag.
        for (const auto& e : b.ui.Entries())
            if (e.color == colors::Red) red.push_back(e);
        ASSERT_EQ(red.size(), c.red.size());
        for (size_t i = 0; i < red.size(); ++i) EXPECT_EQ(red[i].text, c.red[i].text);
        EXPECT_EQ(b.p.link.isOpen, c.opens);
    }
}

// A device the user may not open: the reason, then where the README
// explains the access (the udev rule, the dialout group).
TEST(OpenJigLink, APermissionProblemPointsToTheAccessSteps) {
    // Only LastProblem is overridden; everything else behaves as in SimDriver.
    struct NoPermission : sim::SimDriver {
        FtProblem LastProblem() const override { return {"/dev/ttyUSB0: Permission denied", true}; }
    };
    TempDir dir;
    RecordingUi ui;
    NoPermission driver;
    SimJig jig("M328_EPM240_v20");
    jig.PowerOn();
    driver.Plug(jig.Serial());
    driver.FailOpen(0, true);
    Program p(ui, driver, dir.Path());
    EXPECT_FALSE(OpenJigLink(p, false));
    const auto entries = ui.Entries();
    // Even with verbose false, three lines appear: the red open failure, the driver's reason in
    // parentheses in black, then the access hint in black.
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].text, "FT_Open не FT_OK \n");
    EXPECT_EQ(entries[1].text, " (/dev/ttyUSB0: Permission denied)\n");
    EXPECT_EQ(entries[1].color, colors::Black);
    EXPECT_EQ(entries[2].text, kJigAccessHint);
    EXPECT_EQ(entries[2].color, colors::Black);
    // jig is declared after driver, so it is destroyed first; it is unplugged before that happens.
    driver.UnplugAll();
}

}  // namespace
}  // namespace zjig::test
