// The pace of the simulated JIG each program chooses: the window program's
// demonstration runs at the real wire's pace, the terminal front end and the
// tests answer at once; --sim-timing overrides both.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "app/main_form.h"
#include "app/program.h"
#include "launch/driver_choice.h"
#include "launch/options.h"
#include "compose/subsystems.h"
#include "sim/sim_serial.h"
#include "tests/support/fixture.h"

namespace zjig {
namespace {

using test::RecordingUi;
using test::TempDir;

std::unique_ptr<DriverChoice> Choose(std::vector<std::string> args, SimTiming programDefault) {
    ProgramOptions options;
    std::string error;
    EXPECT_TRUE(TakeProgramOptions(args, options, error)) << error;
    EXPECT_TRUE(args.empty());
    auto choice = DriverChoice::Make(options, error, programDefault);
    EXPECT_NE(choice, nullptr) << error;
    return choice;
}

TEST(SimTiming, EachProgramsDefaultAndTheOptionThatOverridesIt) {
    const struct {
        std::vector<std::string> args;
        SimTiming programDefault;
        bool wire;
    } cases[] = {
        {{"--simulate"}, kWindowSimTiming, true},
        {{"--simulate"}, kTerminalSimTiming, false},
        {{"--simulate", "--sim-timing", "instant"}, kWindowSimTiming, false},
        {{"--simulate", "--sim-timing=wire"}, kTerminalSimTiming, true},
    };
    for (const auto& c : cases) {
        auto choice = Choose(c.args, c.programDefault);
        ASSERT_NE(choice, nullptr);
        ASSERT_NE(choice->SimulatedSerial(), nullptr);
        EXPECT_EQ(choice->SimulatedSerial()->Timing().enabled, c.wire)
            << c.args.back() << (c.programDefault == SimTiming::Wire ? " in the window" : "");
    }
}

TEST(SimTiming, OptionErrors) {
    const struct {
        std::vector<std::string> args;
        const char* error;
    } cases[] = {
        {{"--simulate", "--sim-timing", "fast"}, "unknown --sim-timing fast; one of: instant wire"},
        {{"--sim-timing", "wire"}, "--sim-timing needs --simulate"},
        {{"--simulate", "--sim-timing"}, "--sim-timing needs a value"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        ProgramOptions options;
        std::string error;
        EXPECT_FALSE(TakeProgramOptions(args, options, error));
        EXPECT_EQ(error, c.error);
    }
}

// A read in the window program's default takes at least the time its
// traffic needs on a 921600 baud line with the USB turnaround (a lower
// bound: the simulator cannot deliver a byte before it would arrive).
TEST(SimTiming, TheWindowProgramsReadTakesTheWireTime) {
    auto choice = Choose({"--simulate"}, kWindowSimTiming);
    ASSERT_NE(choice, nullptr);
    sim::SimSerial* serial = choice->SimulatedSerial();
    TempDir dir;
    RecordingUi ui;
    Program p(ui, choice->Driver(), dir.Path());
    ComposeProgram(p);
    SelectMode(p, "EDID (LCD)");
    ui.AnswerSave((dir.Path() / "panel.bin").string());

    serial->ResetFloor();
    const auto start = std::chrono::steady_clock::now();
    StartRead(p);
    ASSERT_TRUE(p.jobs.WaitIdle(std::chrono::seconds(30)));
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    EXPECT_EQ(p.op.outcome, Outcome::Succeeded);
    EXPECT_EQ(dir.Read("panel.bin").size(), 256u);
    const double floor = serial->FloorSeconds();
    EXPECT_GT(floor, 258 * 10.0 / 921600);  // at least the answer's bytes
    EXPECT_GE(wall, 0.9 * floor) << "wall " << wall << " s, floor " << floor << " s";
}

}  // namespace
}  // namespace zjig
