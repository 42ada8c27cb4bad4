// Nuvoton JTAG faults: the erase limit, batch answers other than 0x22, a
// block changed on the way, a JIG that vanishes or falls silent. Every one
// ends in the done state with 'O', and the simulated flash shows how far the
// operation got.
#include <gtest/gtest.h>

#include "tests/support/case_name.h"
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

struct WriteFault {
    const char* name;
    sim::SimNuvJtagFaults faults;
    std::string red;  // the whole red text
    size_t blocksProgrammed;
    int lastProgress;  // the gauge's progress at the end
};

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

class NuvJtagWriteFaults : public ::testing::TestWithParam<WriteFault> {};

TEST_P(NuvJtagWriteFaults, EndInTheDoneStateWithTheFailureMark) {
    const WriteFault& c = GetParam();
    NuvRig r;
    r.Ready();
    NuvJtagStateOf(r.p()).eraseLimitMs = 200;
    r.chip().SetFaults(c.faults);
    r.s.dir.Write("image.bin", Image());
    r.Write("image.bin");

    EXPECT_EQ(r.s.ui.LogText(colors::Red), c.red);
    EXPECT_EQ(r.chip().ProgrammedBlocks().size(), c.blocksProgrammed);
    EXPECT_EQ(r.s.ui.GaugeHistory().back().progress, c.lastProgress);
    EXPECT_EQ(NuvFrames(r.Wire()).back(), "O");
    EXPECT_FALSE(r.s.ui.Contains("Write complete!"));
    EXPECT_EQ(r.p().op.outcome, Outcome::Failed);
    r.ExpectDoneState();
}

INSTANTIATE_TEST_SUITE_P(Cases, NuvJtagWriteFaults,
                         ::testing::Values(
                             // The status never clears: the first erase block times out.
                             WriteFault{"EraseTimeout", StuckBusy(),
                                        "ERASE timeout error\n\n" + kPowerOff, 0, 0},
                             WriteFault{"SetUpAnswer", Bad(0xFF, 0, 0x00),
                                        "FAULT first !=22h  00h\n\n" + kPowerOff, 0, 0},
                             WriteFault{"DataAnswerAtBlock5", Bad(0xFF, 6, 0x13),
                                        "FAULT A_gr  !=22h  13h\n\n" + kPowerOff, 5, 5},
                             WriteFault{"CommitAnswerAtBlock7", Bad(0x22, 7, 0x44),
                                        "FAULT B_gr  !=22h  44h\n\n" + kPowerOff, 8, 7},
                             // One byte changed between the host and the controller's RAM: the
                             // loader's CRC check refuses the block.
                             WriteFault{"CorruptedOnTheWay", Corrupt(300),
                                        "FAULT B_gr  !=22h  C3h\n\n" + kPowerOff, 300, 300}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(NuvJtagWriteFaults, TheLastBlockFailingIsNotReportedAsSuccess) {
    NuvRig r;
    r.Ready();
    r.chip().SetFaults(Bad(0x22, 511, 0x21));
    r.s.dir.Write("image.bin", Image());
    r.Write("image.bin");
    EXPECT_EQ(r.s.ui.LogText(colors::Red), "FAULT B_gr  !=22h  21h\n\n" + kPowerOff);
    EXPECT_EQ(r.p().op.outcome, Outcome::Failed);
}

struct LostJig {
    const char* name;
    bool write;
    std::function<void(NuvRig&)> arrange;
    std::string redHas;
};

class NuvJtagLostJig : public ::testing::TestWithParam<LostJig> {};

TEST_P(NuvJtagLostJig, EndsTheJobInTheDoneState) {
    const LostJig& c = GetParam();
    NuvRig r(150);
    r.Ready();
    c.arrange(r);
    r.s.dir.Write("image.bin", Image());
    if (c.write)
        r.Write("image.bin");
    else
        r.Read("chip.bin");
    const std::string red = r.s.ui.LogText(colors::Red);
    EXPECT_NE(red.find(c.redHas), std::string::npos) << red;
    EXPECT_TRUE(red.ends_with(kPowerOff)) << red;
    EXPECT_FALSE(r.s.ui.Contains("Write complete!"));
    EXPECT_FALSE(r.s.ui.Contains("Reading completed successfully."));
    EXPECT_EQ(r.p().op.outcome, Outcome::Failed);
    r.ExpectDoneState();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NuvJtagLostJig,
    ::testing::Values(
        LostJig{"UnpluggedInReadBlock100", false,
                [](NuvRig& r) {
                    sim::SimNuvJtagFaults f;
                    f.unplugInReadBlock = 100;
                    r.chip().SetFaults(f);
                },
                "disconnected while waiting for 256-byte block after 'J' 'R' (block 101 of 512)"},
        LostJig{"SilentInTheRead", false,
                [](NuvRig& r) {
                    r.s.jig->Serial()->StopAnsweringAfterDeviceBytes(
                        r.s.jig->Serial()->DeviceBytesSent() + 15 + 256 * 7 + 100);
                },
                "no 256-byte block after 'J' 'R' (block 8 of 512)"},
        LostJig{"UnpluggedInWriteBlock42", true,
                [](NuvRig& r) {
                    sim::SimNuvJtagFaults f;
                    f.unplugInWriteBlock = 42;
                    r.chip().SetFaults(f);
                },
                "disconnected while waiting for answer to the data batch (block 43 of 512)"},
        LostJig{"SilentInTheStatusPoll", true,
                [](NuvRig& r) {
                    // The version answer, the erase batch's answer, then some
                    // of the status shifts.
                    r.s.jig->Serial()->StopAnsweringAfterDeviceBytes(
                        r.s.jig->Serial()->DeviceBytesSent() + 15 + 1 + 5 + 3);
                },
                "(erase block 1 of 32)"}),
    [](const auto& info) { return std::string(info.param.name); });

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
    EXPECT_TRUE(r.p().CurrentJob.Is("NONE"));
    EXPECT_FALSE(r.p().form.Enabled("BitBtn_READ"));
    EXPECT_FALSE(r.p().form.Enabled("BitBtn_WRITE"));
    EXPECT_TRUE(r.p().form.Enabled("BitBtn_CheckConn"));
    EXPECT_TRUE(r.p().form.Enabled("CBox_Selector"));
    EXPECT_FALSE(r.p().link.isOpen);
}

}  // namespace
}  // namespace zjig::test
