// A JIG that falls silent in the middle of a transfer, in every family: the
// wait that meets the silence runs to its limit, and everything after it (the
// failure mark, the supply off, the JTAG port released) shares one short
// limit, so the operation ends within the limit plus that.
//
// What is measured is the time the program chose to wait: the limits of the
// waits it asked the simulated driver for after the JIG's last answer that
// ran out. A loaded machine makes each wait last longer than asked, never
// changes what was asked, so the verdict does not depend on its speed.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "app/main_form.h"
#include "keyboard/keyboard_test.h"
#include "maintenance/firmware_update.h"
#include "sim/edid/sim_edid.h"
#include "sim/keyboard/sim_keyboard.h"
#include "sim/maintenance/bootloader.h"
#include "tests/support/case_name.h"
#include "tests/support/ene_helpers.h"
#include "tests/support/ite_helpers.h"
#include "tests/support/mec_helpers.h"
#include "tests/support/nuvoton_jtag_helpers.h"
#include "tests/support/nuvoton_spi_helpers.h"

namespace zjig::test {
namespace {

using ::zjig::test::PrintTo;

using namespace std::chrono_literals;

constexpr uint32_t kIdleMs = 300;
// The failure tail's limit: the program's own default.
constexpr uint32_t kTailMs = 500;

// The end every silent case must reach: failed, the window usable, the link
// closed, the host's last frames `tail` (the failure mark and the steps after
// it, each sent although nothing answers, `awaited` of them waiting for an
// answer), and no more waited after the last answer than `limitMs` (the wait
// that met the silence) plus the failure tail.
void ExpectEndedWithin(SimProgram& s, uint32_t limitMs, const std::vector<uint8_t>& tail,
                       int awaited) {
    ASSERT_TRUE(s.WaitIdle());
    EXPECT_EQ(s.p().op.outcome, Outcome::Failed) << s.ui.LogText();
    EXPECT_TRUE(s.p().CurrentJob.Idle());
    EXPECT_FALSE(s.p().link.isOpen);
    EXPECT_EQ(s.driver.OpenCount(), 0);
    const auto wire = s.jig->Serial()->HostWrittenLog();
    ASSERT_GE(wire.size(), tail.size());
    EXPECT_EQ(std::vector<uint8_t>(wire.end() - static_cast<long>(tail.size()), wire.end()), tail);

    const auto lastAnswer = s.jig->Serial()->LastAnswerAt();
    ASSERT_TRUE(lastAnswer);
    // The wait that met the silence and each awaited answer of the tail ran
    // out (however short a loaded machine left them)...
    int ranOut = 0;
    for (const auto& w : s.driver.Waits()) ranOut += w.ranOut && w.at >= *lastAnswer;
    EXPECT_GE(ranOut, 1 + awaited);
    // ...and all of them together asked for no more than this.
    EXPECT_LE(s.driver.RanOutMsSince(*lastAnswer), uint64_t{limitMs} + kTailMs) << s.ui.LogText();
}

// A program with the idle limit of these cases and the real failure tail.
template <class Rig>
void Limits(Rig& r) {
    r.p().limits.idleMs = kIdleMs;
    r.p().limits.failureMarkMs = kTailMs;
}

// An ITE read (a generic chip or the IT8580) whose JIG falls silent for
// good in the middle of block 6.
void IteReadFallsSilent(bool it8580) {
    IteRig r;
    Limits(r);
    if (it8580) r.chip().Make8580();
    r.MotherboardMode();
    sim::SimIteFaults f;
    f.readBlockAt = 5;
    f.readFault = sim::SimIteFault::Mute;
    r.chip().SetFaults(f);
    r.s.ui.AnswerSave((r.s.dir / "out.bin").string());
    StartRead(r.p());
    ExpectEndedWithin(r.s, kIdleMs, {'O'}, 1);
}

struct SilentCase {
    const char* name;
    std::function<void()> run;
};

std::vector<SilentCase> Cases() {
    return {
        {"EneRead",
         [] {
             EneRig r;
             Limits(r);
             r.MotherboardMode();
             // Version text (15), 'K' 'V' and 'I' answered, two blocks with
             // their 'G', then part of the third block.
             auto serial = r.s.jig->Serial();
             serial->StopAnsweringAfterDeviceBytes(serial->DeviceBytesSent() + 15 + 2 + 2 * 257 +
                                                   100);
             r.s.ui.AnswerSave((r.s.dir / "out.bin").string());
             StartRead(r.p());
             ExpectEndedWithin(r.s, kIdleMs, {'O'}, 1);
         }},
        {"NuvotonSpiRead",
         [] {
             NpceRig r;
             Limits(r);
             r.MotherboardMode();
             r.Inject([](auto& f) { f.silentInReadBlock = 3; });
             r.s.ui.AnswerSave((r.s.dir / "out.bin").string());
             StartRead(r.p());
             ExpectEndedWithin(r.s, kIdleMs, {'O'}, 1);
         }},
        {"NuvotonJtagRead",
         [] {
             NuvRig r;
             Limits(r);
             r.Ready();
             auto serial = r.s.jig->Serial();
             serial->StopAnsweringAfterDeviceBytes(serial->DeviceBytesSent() + 15 + 256 * 7 + 100);
             r.s.ui.AnswerSave((r.s.dir / "out.bin").string());
             StartRead(r.p());
             ExpectEndedWithin(r.s, kIdleMs, {'O'}, 1);
         }},
        {"IteRead", [] { IteReadFallsSilent(false); }},
        {"It8580Read", [] { IteReadFallsSilent(true); }},
        {"MecRead",
         [] {
             MecRig r;
             Limits(r);
             r.Mode();
             // Version (15), 4 acks and the ID (4), two acks of the mode
             // writes, two blocks and part of the third.
             auto serial = r.s.jig->Serial();
             serial->StopAnsweringAfterDeviceBytes(serial->DeviceBytesSent() + 15 + 3 + 4 + 2 +
                                                   2 * 1025 + 100);
             r.s.ui.AnswerSave((r.s.dir / "out.bin").string());
             StartRead(r.p());
             // The failure mark, then the JTAG port released: "RESET_ALTERA"
             // and 'J' 'S', each sent in the same short tail.
             ExpectEndedWithin(r.s, kIdleMs, {'O', 'S', 'R', 'J', 'S'}, 3);
         }},
        {"EdidRead",
         [] {
             SimProgram s;
             Limits(s);
             SelectMode(s.p(), "EDID (LCD)");
             auto serial = s.jig->Serial();
             // The version text, then 100 bytes of the EEPROM's answer.
             serial->StopAnsweringAfterDeviceBytes(serial->DeviceBytesSent() + 15 + 100);
             s.ui.AnswerSave((s.dir / "out.bin").string());
             StartRead(s.p());
             ExpectEndedWithin(s, kIdleMs, {'O'}, 1);
         }},
        {"KeyboardTest",
         [] {
             SimProgram s;
             Limits(s);
             auto& kb = sim::Keyboard(*s.jig);
             SelectMode(s.p(), "Keyboard test");
             ASSERT_TRUE(kb.WaitForScans(3, 30s));
             s.jig->Serial()->StopAnswering();
             // The keyboard test's limit is its watchdog; it sends no end mark.
             ExpectEndedWithin(s, kKeyboardWatchdogMs, {'U'}, 0);
         }},
        {"FirmwareUpdate",
         [] {
             SimProgram s("M328_EPM240_v19");
             Limits(s);
             auto& boot = sim::Bootloader(*s.jig);
             boot.pressResetAfter = 30ms;
             boot.silentAtPage = 3;
             s.dir.Write(kFirmwareFileName, std::vector<uint8_t>(1000, 0x5A));
             StartCheck(s.p());
             // Its limit is the single read of the answer to 'W'.
             ExpectEndedWithin(s, FirmwareUpdateStateOf(s.p()).readTimeoutMs.load(), {'W'}, 0);
         }},
    };
}

void PrintTo(const SilentCase& c, std::ostream* os) { *os << c.name; }

class SilentJig : public ::testing::TestWithParam<SilentCase> {};

TEST_P(SilentJig, EndsWithinTheLimitPlusTheFailureTail) { GetParam().run(); }

INSTANTIATE_TEST_SUITE_P(Families, SilentJig, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zjig::test
