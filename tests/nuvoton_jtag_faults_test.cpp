// Nuvoton JTAG faults: the erase limit, batch answers other than 0x22, a
// block changed on the way, a JIG that vanishes or falls silent. Every one
// ends in the done state with the reminder to take the power off, 'O' unless
// the JIG vanished, and the simulated flash shows how far the operation got.
#include <gtest/gtest.h>

#include "tests/support/family_faults.h"
#include "tests/support/nuvoton_jtag_helpers.h"

namespace zjig::test {
namespace {

using ::zjig::test::PrintTo;

const std::string kPowerOff =
    " ++++++++++++++++++++++++++++++++++\n Please disconnect the power supply\n from the "
    "motherboard!\n ++++++++++++++++++++++++++++++++++\n\n";

std::vector<uint8_t> Image() {
    std::vector<uint8_t> v(131072);
    for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<uint8_t>((i * 31) ^ (i >> 9));
    return v;
}

sim::SimNuvJtagFaults Bad(uint8_t mode, int index, uint8_t answer) {
    sim::SimNuvJtagFaults f;
    f.badAnswer = sim::SimNuvJtagFaults::BadAnswer{mode, index, answer};
    return f;
}
sim::SimNuvJtagFaults Corrupt(int block) {
    sim::SimNuvJtagFaults f;
    f.corruptDataOfBlock = block;
    return f;
}
sim::SimNuvJtagFaults StuckBusy() {
    sim::SimNuvJtagFaults f;
    f.stuckBusy = true;
    return f;
}

// How the host's traffic ends: the failure mark, or anything but it after
// the JIG vanished.
enum class Mark { O, Gone };

struct NuvJtag {
    static constexpr const char* kId = "nuvoton-jtag";
    using Rig = NuvRig;
    struct Setup {
        uint32_t idleMs = 300;
    };
    using Fault = std::function<void(NuvRig&)>;
    using End = Mark;
    struct More {
        int blocksProgrammed = -1;  // write: blocks the chip took; -1: not checked
        int lastProgress = -1;      // the gauge's progress at the end; -1: not checked
    };
    static constexpr size_t kBlockBytes = 256;

    static std::unique_ptr<NuvRig> Make(const Setup& setup) {
        auto r = std::make_unique<NuvRig>(setup.idleMs);
        r->Ready();
        r->s.dir.Write("image.bin", Image());
        return r;
    }
    static std::vector<uint8_t> Content(NuvRig& r) { return r.chip().Flash(); }
    static void ExpectEnd(NuvRig& r, const FaultCase<NuvJtag>& c) {
        const auto frames = NuvFrames(r.Wire());
        ASSERT_FALSE(frames.empty());
        if (c.end == Mark::O)
            EXPECT_EQ(frames.back(), "O");
        else
            EXPECT_NE(frames.back(), "O");
        // The reminder to take the power off the motherboard ends every failure.
        EXPECT_TRUE(r.Red().ends_with(kPowerOff)) << r.Red();
        EXPECT_FALSE(r.s.ui.Contains("Write complete!"));
        EXPECT_FALSE(r.s.ui.Contains("Reading completed successfully."));
        if (c.more.blocksProgrammed >= 0) {
            EXPECT_EQ(r.chip().ProgrammedBlocks().size(),
                      static_cast<size_t>(c.more.blocksProgrammed));
        }
        if (c.more.lastProgress >= 0) {
            ASSERT_FALSE(r.s.ui.GaugeHistory().empty());
            EXPECT_EQ(r.s.ui.GaugeHistory().back().progress, c.more.lastProgress);
        }
    }
};

// The chip's faults, with the erase limit short.
std::function<void(NuvRig&)> InWrite(sim::SimNuvJtagFaults faults) {
    return [faults](NuvRig& r) {
        NuvJtagStateOf(r.p()).eraseLimitMs = 200;
        r.chip().SetFaults(faults);
    };
}
std::function<void(NuvRig&)> Faults(sim::SimNuvJtagFaults faults) {
    return [faults](NuvRig& r) { r.chip().SetFaults(faults); };
}

std::vector<FaultCase<NuvJtag>> Cases() {
    sim::SimNuvJtagFaults unplugRead, unplugWrite;
    unplugRead.unplugInReadBlock = 100;
    unplugWrite.unplugInWriteBlock = 42;
    return {
        // The status never clears: the first erase block times out.
        {.name = "EraseTimeout",
         .op = Op::Write,
         .arrange = InWrite(StuckBusy()),
         .red = "ERASE timeout error\n\n" + kPowerOff,
         .more = {.blocksProgrammed = 0, .lastProgress = 0}},
        {.name = "SetUpAnswer",
         .op = Op::Write,
         .arrange = InWrite(Bad(0xFF, 0, 0x00)),
         .red = "FAULT first !=22h  00h\n\n" + kPowerOff,
         .more = {.blocksProgrammed = 0, .lastProgress = 0}},
        {.name = "DataAnswerAtBlock5",
         .op = Op::Write,
         .arrange = InWrite(Bad(0xFF, 6, 0x13)),
         .red = "FAULT A_gr  !=22h  13h\n\n" + kPowerOff,
         .more = {.blocksProgrammed = 5, .lastProgress = 5}},
        {.name = "CommitAnswerAtBlock7",
         .op = Op::Write,
         .arrange = InWrite(Bad(0x22, 7, 0x44)),
         .red = "FAULT B_gr  !=22h  44h\n\n" + kPowerOff,
         .more = {.blocksProgrammed = 8, .lastProgress = 7}},
        // One byte changed between the host and the controller's RAM: the
        // loader's CRC check refuses the block.
        {.name = "CorruptedOnTheWay",
         .op = Op::Write,
         .arrange = InWrite(Corrupt(300)),
         .red = "FAULT B_gr  !=22h  C3h\n\n" + kPowerOff,
         .more = {.blocksProgrammed = 300, .lastProgress = 300}},
        // The last block failing is not reported as success.
        {.name = "TheLastBlockFailingIsNotReportedAsSuccess",
         .op = Op::Write,
         .arrange = Faults(Bad(0x22, 511, 0x21)),
         .red = "FAULT B_gr  !=22h  21h\n\n" + kPowerOff},
        {.name = "UnpluggedInReadBlock100",
         .setup = {.idleMs = 150},
         .op = Op::Read,
         .arrange = Faults(unplugRead),
         .red = RedPart("disconnected while waiting for 256-byte block after 'J' 'R' (block 101 "
                        "of 512)"),
         .end = Mark::Gone,
         .fileBlocks = kFileNotLooked},
        {.name = "SilentInTheRead",
         .setup = {.idleMs = 150},
         .op = Op::Read,
         .arrange =
             [](NuvRig& r) {
                 r.s.jig->Serial()->StopAnsweringAfterDeviceBytes(
                     r.s.jig->Serial()->DeviceBytesSent() + 15 + 256 * 7 + 100);
             },
         .red = RedPart("no 256-byte block after 'J' 'R' (block 8 of 512)"),
         .fileBlocks = kFileNotLooked},
        {.name = "UnpluggedInWriteBlock42",
         .setup = {.idleMs = 150},
         .op = Op::Write,
         .arrange = Faults(unplugWrite),
         .red =
             RedPart("disconnected while waiting for answer to the data batch (block 43 of 512)"),
         .end = Mark::Gone},
        {.name = "SilentInTheStatusPoll",
         .setup = {.idleMs = 150},
         .op = Op::Write,
         .arrange =
             [](NuvRig& r) {
                 // The version answer, the erase batch's answer, then some
                 // of the status shifts.
                 r.s.jig->Serial()->StopAnsweringAfterDeviceBytes(
                     r.s.jig->Serial()->DeviceBytesSent() + 15 + 1 + 5 + 3);
             },
         .red = RedPart("(erase block 1 of 32)")},
    };
}

ZJIG_FAULT_SUITE(NuvJtagFaults, NuvJtag, Cases());

TEST(NuvJtagScriptFaults, ASilentJigInTheScriptLeavesReadAndWriteDisabled) {
    NuvRig r(150);
    r.Mode();
    // The version, 'J' 'X', 'J' '1', the ID and two answers of the script.
    r.s.jig->Serial()->StopAnsweringAfterDeviceBytes(r.s.jig->Serial()->DeviceBytesSent() + 15 + 1 +
                                                     1 + 4 + 1 + 1);
    r.Check();
    EXPECT_TRUE(r.s.ui.LogText(colors::Red).find("(NUVOTON.vss line 7)") != std::string::npos)
        << r.s.ui.LogText();
    EXPECT_FALSE(r.s.ui.Contains("I`m ready"));
    EXPECT_EQ(r.p().op.outcome, Outcome::Failed);
    EXPECT_TRUE(r.p().CurrentJob.Idle());
    EXPECT_FALSE(r.p().form.Enabled("BitBtn_READ"));
    EXPECT_FALSE(r.p().form.Enabled("BitBtn_WRITE"));
    EXPECT_TRUE(r.p().form.Enabled("BitBtn_CheckConn"));
    EXPECT_TRUE(r.p().form.Enabled("CBox_Selector"));
    EXPECT_FALSE(r.p().link.isOpen);
}

}  // namespace
}  // namespace zjig::test
