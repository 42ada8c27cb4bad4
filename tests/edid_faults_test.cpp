// EDID faults: a JIG that falls silent or vanishes in a read or a write, and
// a panel that does not acknowledge. The operations run on the window
// thread; every one ends with its red line, no file saved, 'O' on the wire
// unless the JIG vanished, and the window usable.
#include <gtest/gtest.h>

#include <mutex>

#include "chips/edid/edid.h"
#include "sim/edid/sim_edid.h"
#include "tests/support/family_faults.h"

namespace zjig::test {
namespace {

using ::zjig::test::PrintTo;

struct EdidRig : FamilyRig {
    explicit EdidRig(uint32_t idleMs)
        : FamilyRig(idleMs, {"edid", {"BitBtn_READ", "BitBtn_WRITE"}, {}}) {}
    std::vector<uint8_t> Panel() {
        std::lock_guard lock(s.jig->StateMutex());
        const auto& bytes = sim::EdidPanel(*s.jig).bytes;
        return {bytes.begin(), bytes.end()};
    }
};

// How the host's traffic ends: the failure mark, or anything but it after
// the JIG vanished.
enum class Mark { O, Gone };

struct Edid {
    static constexpr const char* kId = "edid";
    using Rig = EdidRig;
    struct Setup {
        uint32_t idleMs = 300;
    };
    using Fault = std::function<void(EdidRig&)>;
    using End = Mark;
    struct More {};
    static constexpr size_t kBlockBytes = 256;

    static std::unique_ptr<EdidRig> Make(const Setup& setup) {
        auto r = std::make_unique<EdidRig>(setup.idleMs);
        r->ChooseMode("EDID (LCD)");
        // The panel's own EDID: a write of it warns of nothing.
        r->s.dir.Write("image.bin", r->Panel());
        r->ClearRecords();
        return r;
    }
    static std::vector<uint8_t> Content(EdidRig& r) { return r.Panel(); }
    static void ExpectEnd(EdidRig& r, const FaultCase<Edid>& c) {
        const auto wire = r.Wire();
        ASSERT_FALSE(wire.empty());
        if (c.end == Mark::O)
            EXPECT_EQ(wire.back(), 'O');
        else
            EXPECT_NE(wire.back(), 'O');
        EXPECT_TRUE(r.s.ui.Dialogs().empty() || c.op == Op::Write);
    }
};

// The version answer "M328_EPM240_v20" is 15 bytes; the host's 'B' is 1.
std::vector<FaultCase<Edid>> Cases() {
    return {
        {.name = "ReadStopsAfter100DataBytes",
         .op = Op::Read,
         .arrange = [](EdidRig& r) { r.s.jig->Serial()->StopAnsweringAfterDeviceBytes(15 + 100); },
         .red = "The JIG did not answer: no EEPROM data after 'E' 'r' (100 of 258 bytes received) "
                "within 0.3 s.\n"},
        {.name = "ReadJigSilent",
         .op = Op::Read,
         .arrange = [](EdidRig& r) { r.s.jig->Serial()->StopAnsweringAfterDeviceBytes(15); },
         .red = "The JIG did not answer: no EEPROM data after 'E' 'r' (0 of 258 bytes received) "
                "within 0.3 s.\n"},
        {.name = "ReadPanelNotAcknowledging",
         .op = Op::Read,
         .arrange =
             [](EdidRig& r) {
                 std::lock_guard lock(r.s.jig->StateMutex());
                 sim::EdidPanel(*r.s.jig).connected = false;
             },
         .red = kEdidReadFailed},
        {.name = "WriteNoStatus",
         .op = Op::Write,
         .arrange = [](EdidRig& r) { r.s.jig->Serial()->StopAnsweringAfterDeviceBytes(15 + 1); },
         .red = "The JIG did not answer: no status of the EEPROM write within 0.3 s.\n"},
        {.name = "WriteUnpluggedAfterTheData",
         .op = Op::Write,
         .arrange = [](EdidRig& r) { r.s.jig->Serial()->UnplugAfterHostBytes(1 + 2 + 256); },
         .red = "The JIG was disconnected while waiting for status of the EEPROM write.\n",
         .end = Mark::Gone},
    };
}

ZJIG_FAULT_SUITE(EdidFaults, Edid, Cases());

}  // namespace
}  // namespace zjig::test
