// A family added from one place: the selector, the external board's items,
// the three main buttons, the job table and the terminal front end's modes
// and usage text all pick it up.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "app/family.h"
#include "app/main_form.h"
#include "app/operation.h"
#include "cli/command.h"
#include "link/jig_link.h"
#include "tests/support/fixture.h"

namespace zjig::test {
namespace {

using namespace std::chrono_literals;

// A small family of the tests' own: a selector item between ENE and ITE, the
// fourth item on the external board, a check and a read job.
struct DemoFamily {
    std::atomic<int> checks{0};
    std::atomic<int> jobRuns{0};

    Family Make() {
        Family f;
        f.id = "demo";
        f.selectorItem = "Demo chip";
        f.selectorOrder = 55;
        f.externalRadio = 3;
        f.externalItem = "Demo";
        f.cliName = "demo";
        f.cliExternalName = "external-demo";
        f.cliOrder = 15;
        f.hasBoardList = true;
        f.check = [this](Program& p) {
            ++checks;
            SendEndMark(p, true);
        };
        f.read = [](Program& p) { StartJob(p, "READ_DEMO"); };
        f.jobs = {{"READ_DEMO", [this](Program& p) {
                       ++jobRuns;
                       SendEndMark(p, true);
                       CloseJigLink(p);
                       p.CurrentJob.Set("NONE");
                   }}};
        return f;
    }
};

TEST(FamilyRegistry, ATestFamilyRegisteredInOnePlaceIsPickedUpEverywhere) {
    SimProgram s;
    DemoFamily demo;
    RegisterFamily(s.p(), demo.Make());

    // The selector and the external board's choice.
    const auto items = s.p().form.Items("CBox_Selector");
    const auto ene = std::find(items.begin(), items.end(), "ENE  (KB90XX)");
    ASSERT_NE(ene, items.end());
    EXPECT_EQ(*(ene + 1), "Demo chip");
    EXPECT_EQ(s.p().form.Items("RadioGroup_EXT_BOARD"),
              (std::vector<std::string>{"ENE", "ITE", "Nuvoton", "Demo"}));

    // Chosen in the selector, its branches answer the main buttons.
    SelectMode(s.p(), "Demo chip");
    EXPECT_TRUE(s.p().form.Enabled("BitBtn_READ"));
    StartCheck(s.p());
    EXPECT_EQ(demo.checks.load(), 1);
    StartRead(s.p());
    ASSERT_TRUE(s.WaitIdle());
    EXPECT_EQ(demo.jobRuns.load(), 1);
    EXPECT_EQ(s.p().op.outcome, Outcome::Succeeded);

    // On the external board by its radio item.
    SelectMode(s.p(), "External board");
    s.p().form.SetItemIndex("RadioGroup_EXT_BOARD", 3);
    ASSERT_NE(FindFamily(s.p(), true), nullptr);
    EXPECT_EQ(FindFamily(s.p(), true)->id, "demo");

    // The terminal front end's modes, their options and the usage text.
    const auto modes = cli::ModesOf(s.p().families);
    std::vector<std::string> names;
    for (const auto& m : modes) names.push_back(m.name);
    EXPECT_EQ(names,
              (std::vector<std::string>{"ene", "demo", "ite", "nuvoton-spi", "nuvoton-jtag", "mec",
                                        "edid", "keyboard", "external-ene", "external-ite",
                                        "external-nuvoton", "external-demo"}));
    cli::Command c;
    std::string error;
    ASSERT_TRUE(cli::ParseCommand({"demo", "read", "x", "--board", "B"}, modes, c, error)) << error;
    EXPECT_EQ(c.mode->item, "Demo chip");
    EXPECT_EQ(c.mode->family, "demo");
    cli::Command external;
    ASSERT_TRUE(cli::ParseCommand({"external-demo", "check"}, modes, external, error)) << error;
    EXPECT_EQ(external.mode->item, "External board");
    EXPECT_EQ(external.mode->radio, 3);
    cli::Command cable;
    EXPECT_FALSE(cli::ParseCommand({"demo", "read", "x", "--cable", "30"}, modes, cable, error));
    EXPECT_NE(error.find("(ene, ite)"), std::string::npos) << error;
    EXPECT_NE(cli::UsageText(modes).find("external-demo"), std::string::npos);
}

// A family's own controls and windows: defined by its install, its list off
// whenever a mode is chosen, its window closed, with nothing of them in the
// main window's code.
TEST(FamilyRegistry, AFamilysOwnControlsFollowTheModeSelection) {
    SimProgram s;
    DemoFamily demo;
    Family f = demo.Make();
    f.install = [](Program& p) {
        p.form.Define("ComboBox_DEMO", ListWith({"Select", "Demo 1"}, 0));
        p.form.Define("TForm_DEMO", ControlWith("Demo window", true, false));
    };
    f.ownControls = {"ComboBox_DEMO"};
    f.windowsClosedOnSelection = {"TForm_DEMO"};
    f.onSelect = [](Program& p) {
        p.form.SetEnabled("ComboBox_DEMO", true);
        p.form.SetVisible("TForm_DEMO", true);
        return true;
    };
    RegisterFamily(s.p(), f);
    ASSERT_TRUE(s.p().form.Has("ComboBox_DEMO"));

    SelectMode(s.p(), "Demo chip");
    EXPECT_TRUE(s.p().form.Enabled("ComboBox_DEMO"));
    EXPECT_TRUE(s.p().form.Visible("TForm_DEMO"));
    SelectMode(s.p(), "EDID (LCD)");
    EXPECT_FALSE(s.p().form.Enabled("ComboBox_DEMO"));
    EXPECT_FALSE(s.p().form.Visible("TForm_DEMO"));
}

TEST(FamilyRegistry, AModeWhoseNameSaysExternalIsNoExternalBoard) {
    SimProgram s;
    DemoFamily demo;
    Family f = demo.Make();
    f.selectorItem = "External flash";
    f.externalRadio = -1;
    f.externalItem.clear();
    f.cliExternalName.clear();
    RegisterFamily(s.p(), f);

    SelectMode(s.p(), "External flash");
    EXPECT_FALSE(ExternalBoardModeChosen(s.p()));
    ASSERT_NE(FindFamily(s.p(), true), nullptr);
    EXPECT_EQ(FindFamily(s.p(), true)->id, "demo");
    StartCheck(s.p());
    EXPECT_EQ(demo.checks.load(), 1);

    SelectMode(s.p(), "External board");
    EXPECT_TRUE(ExternalBoardModeChosen(s.p()));
}

TEST(FamilyRegistry, ANotBuiltModeSaysSoWhenChosenAndWhenItsButtonsArePressed) {
    SimProgram s;
    RegisterFamily(s.p(), NotBuiltFamily("later", "Later chip", 57, "later", 16));
    SelectMode(s.p(), "Later chip");
    EXPECT_TRUE(s.ui.HasEntry(kModeNotBuilt, colors::Red));
    s.ui.ClearRecords();
    StartCheck(s.p());
    EXPECT_TRUE(s.ui.HasEntry(kModeNotBuilt, colors::Red));
    s.ui.ClearRecords();
    for (auto press : {&StartRead, &StartWrite}) {
        s.ui.ClearRecords();
        press(s.p());
        EXPECT_TRUE(s.ui.HasEntry(kModeNotBuilt, colors::Red));
        EXPECT_FALSE(s.p().link.isOpen);
        EXPECT_TRUE(s.p().CurrentJob.Is("NONE"));
    }
}

TEST(FamilyRegistry, SameIdReplacesAndOrderDecidesThePlace) {
    FamilyRegistry r;
    r.Add(NotBuiltFamily("b", "B", 20, "b", 2));
    r.Add(NotBuiltFamily("a", "A", 10, "a", 1));
    r.Add(NotBuiltFamily("b", "B2", 5, "b", 2));
    EXPECT_EQ(r.SelectorItems(), (std::vector<std::string>{kSelectModeItem, "B2", "A"}));
    EXPECT_EQ(r.ById("b")->selectorItem, "B2");
    EXPECT_EQ(r.BySelectorItem("A")->id, "a");
    EXPECT_EQ(r.BySelectorItem(""), nullptr);
    EXPECT_EQ(r.ByExternalRadio(0), nullptr);
}

}  // namespace
}  // namespace zjig::test
