// The main window's behaviour without any window toolkit: control states,
// mode selection, the three main buttons and the close request.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "app/jobs.h"
#include "app/main_form.h"
#include "app/jig_open.h"
#include "app/operation.h"
#include "wiring/send_settings.h"
#include "tests/support/case_name.h"
#include "tests/support/fixture.h"

namespace zjig::test {
namespace {

using namespace std::chrono_literals;
using ::zjig::test::PrintTo;

// What the main window offers right after a mode is chosen, with the example
// lists in the data folder: the buttons and lists the mode uses are enabled,
// the rest are not, and the log or the settings view is shown.
struct ChosenModeCase {
    std::string name;
    std::string item;
    // One character per control of kOffered, in order: 1 enabled, 0 not.
    std::string enabled;
    bool logShown;
};

const std::vector<std::string> kOffered = {
    "BitBtn_CheckConn",     "BitBtn_READ",      "BitBtn_WRITE", "BitBtn_Settings",
    "BitBtn_SendSettings",  "ComboBox_MB",      "ComboBox_FFC", "CheckBox_OneToOne",
    "RadioGroup_EXT_BOARD", "ComboBox_MEC_CHIP"};

class ModeChosen : public ::testing::TestWithParam<ChosenModeCase> {};

TEST_P(ModeChosen, OffersWhatTheModeUses) {
    const ChosenModeCase& c = GetParam();
    SimProgram s;
    for (const auto& e :
         std::filesystem::directory_iterator(std::filesystem::path(ZJIG_SOURCE_DIR) / "data"))
        std::filesystem::copy_file(e.path(), s.dir / e.path().filename().string());
    SelectMode(s.p(), c.item);
    ASSERT_TRUE(s.WaitIdle());
    std::string enabled;
    for (const auto& control : kOffered) enabled += s.p().form.Enabled(control) ? '1' : '0';
    EXPECT_EQ(enabled, c.enabled);
    EXPECT_EQ(s.p().form.Visible("RichEdit"), c.logShown);
}

INSTANTIATE_TEST_SUITE_P(
    EveryMode, ModeChosen,
    ::testing::Values(
        //                      check, READ, WRITE, view, send, board, cable, 1-to-1, ext, MEC
        ChosenModeCase{"Edid", "EDID (LCD)", "1110000000", true},
        // The lists first; "Send settings" once a board line and a cable are chosen.
        ChosenModeCase{"Ene", "ENE  (KB90XX)", "1001011100", false},
        ChosenModeCase{"Ite", "ITE  (IT8XXX)", "1001011100", false},
        // No cable list (the default pinout needs no board line either).
        ChosenModeCase{"NuvotonJtag", "Nuvoton JTAG", "1001110100", false},
        // Nothing to send: READ and WRITE at once.
        ChosenModeCase{"NuvotonSpi", "Nuvoton SPI", "1110000000", true},
        // The chip list in the MEC frame.
        ChosenModeCase{"Mec", "MEC JTAG", "1111000001", false},
        // The board's kind first; its check comes after its settings.
        ChosenModeCase{"ExternalBoard", "External board", "0000000010", false}),
    [](const ::testing::TestParamInfo<ChosenModeCase>& info) { return info.param.name; });

// A family of the tests' own gets the controls of each phase from what it
// declares, with no state named anywhere in it: chosen, after its settings
// (sent through the button's handler), after a check that prepared the chip,
// after a transfer. "-": the phase is not reached (no settings to send, or a
// mode that is not ready).
struct DeclaredCase {
    const char* name;
    bool needsSettings, hasCable, transferNeedsCheck, checkBeforeTransfer, transfers, ready;
    //                check, READ, WRITE, view, send, board, cable, 1-to-1, ext, MEC
    const char* chosen;
    const char* afterSettings;
    const char* afterCheck;
    const char* afterTransfer;
};

class DeclaredStates : public ::testing::TestWithParam<DeclaredCase> {};

TEST_P(DeclaredStates, FollowWhatTheFamilyUses) {
    const DeclaredCase& c = GetParam();
    SimProgram s;
    Family f;
    f.id = "declared";
    f.selectorItem = "Declared chip";
    f.selectorOrder = 55;
    f.needsSettings = c.needsSettings;
    f.hasBoardList = c.needsSettings;
    f.hasCable = c.hasCable;
    f.hasOneToOne = c.needsSettings;
    f.transferNeedsCheck = c.transferNeedsCheck;
    f.onSelect = [ready = c.ready](Program&) { return ready; };
    f.check = [](Program& p) { SendEndMark(p, true); };
    if (c.checkBeforeTransfer) f.checkBeforeTransfer = [](Program&) { return true; };
    if (c.transfers) {
        f.read = [](Program& p) { CloseJigLink(p); };
        f.write = OwnEndBody([](Program& p) { CloseJigLink(p); });
    }
    if (c.needsSettings) {
        f.sendSettings = [](Program&) { return SettingsResult::Sent; };
        f.settingsSent = [](Program& p) { p.SettingsSent = true; };
    }
    RegisterFamily(s.p(), f);
    auto offered = [&] {
        std::string enabled;
        for (const auto& control : kOffered) enabled += s.p().form.Enabled(control) ? '1' : '0';
        return enabled;
    };

    SelectMode(s.p(), "Declared chip");
    EXPECT_EQ(offered(), c.chosen);
    if (c.needsSettings && c.ready) {
        SendBoardSettings(s.p());
        EXPECT_EQ(offered(), c.afterSettings);
    }
    EnterPhase(s.p(), ModePhase::Checked);
    EXPECT_EQ(offered(), c.afterCheck);
    EnterPhase(s.p(), ModePhase::Transferred);
    EXPECT_EQ(offered(), c.afterTransfer);
}

INSTANTIATE_TEST_SUITE_P(
    Declared, DeclaredStates,
    ::testing::Values(
        // A board line and a cable: READ and WRITE once the settings are sent.
        DeclaredCase{"BoardAndCable", true, true, false, false, true, true, "1001011100",
                     "1111011100", "1111011100", "1111011100"},
        // A board line only, the chip prepared by its check: READ and WRITE
        // between a check and the end of a transfer, the check offered again.
        DeclaredCase{"PreparedByItsCheck", true, false, true, false, true, true, "1001110100",
                     "1001110100", "0111110100", "1000110100"},
        // No board wiring: READ and WRITE at once, whether or not they run
        // the check first.
        DeclaredCase{"NoWiring", false, false, false, false, true, true, "1110000000", "-",
                     "1110000000", "1110000000"},
        DeclaredCase{"NoWiringCheckFirst", false, false, false, true, true, true, "1110000000", "-",
                     "1110000000", "1110000000"},
        // A check only, or a mode whose lists did not load: nothing but the check.
        DeclaredCase{"CheckOnly", false, false, false, false, false, true, "1000000000", "-",
                     "1000000000", "1000000000"},
        DeclaredCase{"NotReady", true, true, false, false, true, false, "1000000000", "-",
                     "1000000000", "1000000000"}),
    [](const ::testing::TestParamInfo<DeclaredCase>& info) { return info.param.name; });

// The Nuvoton JTAG mode without its motherboard list offers nothing of the
// wiring: the lists of the mode chosen before it are not its own.
TEST(ModeSelection, NuvotonJtagWithoutItsListOffersNoSettings) {
    SimProgram s;
    const std::filesystem::path data = std::filesystem::path(ZJIG_SOURCE_DIR) / "data";
    std::filesystem::copy_file(data / "MB connection ENE.txt", s.dir / "MB connection ENE.txt");
    SelectMode(s.p(), "ENE  (KB90XX)");
    ASSERT_GT(s.p().form.Items("ComboBox_MB").size(), 1u);
    SelectMode(s.p(), "Nuvoton JTAG");
    EXPECT_TRUE(s.ui.HasEntry("Not found file: ", colors::Red));
    for (const char* control : {"ComboBox_MB", "BitBtn_SendSettings", "BitBtn_READ"})
        EXPECT_FALSE(s.p().form.Enabled(control)) << control;
}

// A mode whose list is missing leaves "ALL OFF", whose disabled view toggle
// cannot bring back the log the mode chosen before had hidden: the red
// "Not found file" line shows it.
TEST(ModeSelection, MissingListShowsTheLogTheModeBeforeHid) {
    struct Case {
        const char* before;
        const char* beforeList;
        const char* missing;
    };
    const Case cases[] = {
        {"ENE  (KB90XX)", "MB connection ENE.txt", "Nuvoton JTAG"},
        {"ITE  (IT8XXX)", "MB connection ITE.txt", "ENE  (KB90XX)"},
        {"ENE  (KB90XX)", "MB connection ENE.txt", "ITE  (IT8XXX)"},
    };
    const std::filesystem::path data = std::filesystem::path(ZJIG_SOURCE_DIR) / "data";
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.before) + " then " + c.missing);
        SimProgram s;
        std::filesystem::copy_file(data / c.beforeList, s.dir / c.beforeList);
        SelectMode(s.p(), c.before);
        ASSERT_FALSE(s.p().form.Visible("RichEdit"));
        SelectMode(s.p(), c.missing);
        EXPECT_TRUE(s.ui.HasEntry("Not found file: ", colors::Red));
        EXPECT_FALSE(s.p().form.Enabled("BitBtn_Settings"));
        EXPECT_TRUE(s.p().form.Visible("RichEdit"));
    }
}

// Only a red line, and only while the view toggle cannot show the log.
TEST(ModeSelection, ARedLineShowsTheHiddenLogOnlyWhenNothingElseCan) {
    SimProgram s;
    const std::filesystem::path data = std::filesystem::path(ZJIG_SOURCE_DIR) / "data";
    std::filesystem::copy_file(data / "MB connection ENE.txt", s.dir / "MB connection ENE.txt");
    SelectMode(s.p(), "ENE  (KB90XX)");
    auto& f = s.p().form;
    ASSERT_FALSE(f.Visible("RichEdit"));
    ASSERT_TRUE(f.Enabled("BitBtn_Settings"));
    AppendLog(s.p(), "red\n", colors::Red);
    EXPECT_FALSE(f.Visible("RichEdit")) << "the toggle can show it";
    ApplyUiState(s.p(), UiState::AllOff);
    AppendLog(s.p(), "black\n", colors::Black);
    EXPECT_FALSE(f.Visible("RichEdit")) << "not a red line";
    AppendLog(s.p(), "red\n", colors::Red);
    EXPECT_TRUE(f.Visible("RichEdit"));
}

TEST(CreateFormModel, StartsInAllOffWithTheLogAndTheCaption) {
    SimProgram s;
    auto& f = s.p().form;
    EXPECT_EQ(f.Text("CBox_Selector"), "    Select mode");
    EXPECT_TRUE(f.Visible("RichEdit"));
    EXPECT_TRUE(f.Enabled("BitBtn_CheckConn"));
    EXPECT_FALSE(f.Enabled("BitBtn_READ"));
    EXPECT_TRUE(f.Checked("CheckBox_OneToOne"));
    EXPECT_EQ(f.Text("ComboBox_FFC"), "FFC pins");
    EXPECT_EQ(f.ItemIndex("RadioGroup_EXT_BOARD"), -1);
    EXPECT_FALSE(f.Visible("TENE_for_solder"));
    EXPECT_EQ(f.Text("TForm_MAIN"),
              "Zoltrav JIG ver. " + s.p().programVersion + "    (only for pcb ver. 3.X)");
}

TEST(ProgramVersion, FourthNumberModulo256) {
    EXPECT_EQ(FormatProgramVersion(5, 4, 6414, 49112), "5.4.6414.216");
    EXPECT_EQ(FormatProgramVersion(1, 0, 0, 1), "1.0.0.1");
}

TEST(ModeSelection, LogsThePurpleBannerAndResetsTheWindow) {
    SimProgram s;
    s.p().SettingsSent = true;
    s.p().form.SetVisible("TENE_for_solder", true);
    s.p().gauge.SetProgress(7);
    s.p().form.SetItemIndex("RadioGroup_EXT_BOARD", 1);
    SelectMode(s.p(), "EDID (LCD)");
    const std::string v = s.p().programVersion;
    EXPECT_EQ(s.ui.LogText(colors::Purple), "================================\nSoft version  --> " +
                                                v + "\nMode selected --> EDID (LCD)\n");
    EXPECT_FALSE(s.p().SettingsSent);
    EXPECT_FALSE(s.p().form.Visible("TENE_for_solder"));
    EXPECT_EQ(s.p().gauge.Get().progress, 0);
    EXPECT_EQ(s.p().form.ItemIndex("RadioGroup_EXT_BOARD"), -1);
    EXPECT_TRUE(s.p().form.Enabled("BitBtn_READ"));  // EDID: RD_WR_ON
}

TEST(ModeSelection, ExternalBoardOpensTheRadioGroupAndClosesCheckConnection) {
    SimProgram s;
    SelectMode(s.p(), "External board");
    EXPECT_FALSE(s.p().form.Enabled("BitBtn_CheckConn"));
    EXPECT_TRUE(s.p().form.Enabled("RadioGroup_EXT_BOARD"));
    EXPECT_FALSE(s.p().form.Visible("RichEdit"));
}

TEST(FindFamily, FirstMatchingRowWins) {
    struct Case {
        const char* mode;
        int radio;
        bool sent;
        const char* forRead;  // the family's id; "" for none
        const char* forCheck;
    };
    const std::vector<Case> cases = {
        {"ENE  (KB90XX)", -1, true, "ene", "ene"},
        {"ENE  (KB90XX)", -1, false, "ene", ""},
        {"ITE  (IT8XXX)", -1, false, "ite", ""},
        {"Nuvoton SPI", -1, false, "nuvoton-spi", "nuvoton-spi"},
        {"Nuvoton JTAG", -1, false, "nuvoton-jtag", ""},
        {"Nuvoton JTAG", -1, true, "nuvoton-jtag", "nuvoton-jtag"},
        // EDID has no connection check: "Check connection" answers an empty line.
        {"EDID (LCD)", -1, true, "edid", "edid"},
        {"MEC JTAG", -1, false, "mec", "mec"},
        {"External board", 0, false, "ene", "ene"},
        {"External board", 1, false, "ite", "ite"},
        {"External board", 2, false, "nuvoton-spi", "nuvoton-spi"},
        {"External board", -1, false, "", ""},
        {"Keyboard test", -1, true, "keyboard", "keyboard"},
        {"    Select mode", -1, true, "", ""},
    };
    auto id = [](const Family* f) { return f ? f->id : std::string(); };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " radio " + std::to_string(c.radio));
        SimProgram s;
        const auto items = s.p().families.SelectorItems();
        int index = 0;
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i] == c.mode) index = static_cast<int>(i);
        s.p().form.SetItemIndex("CBox_Selector", index);
        s.p().form.SetItemIndex("RadioGroup_EXT_BOARD", c.radio);
        s.p().SettingsSent = c.sent;
        EXPECT_EQ(id(FindFamily(s.p(), false)), c.forRead);
        EXPECT_EQ(id(FindFamily(s.p(), true)), c.forCheck);
    }
}

TEST(ReadWrite, WithoutAJigTheWindowGoesBackToItsStartState) {
    for (bool write : {false, true}) {
        SimProgram s;
        s.driver.UnplugAll();
        SelectMode(s.p(), "EDID (LCD)");
        s.p().SettingsSent = true;
        s.p().form.SetVisible("TENE_for_solder", true);
        s.ui.ClearRecords();
        write ? StartWrite(s.p()) : StartRead(s.p());
        EXPECT_EQ(s.ui.LogText(), "Error communication to JIG (READ)\n");
        EXPECT_TRUE(s.ui.HasEntry("Error communication to JIG (READ)\n", colors::Red));
        EXPECT_FALSE(s.p().form.Enabled("BitBtn_READ"));
        EXPECT_FALSE(s.p().SettingsSent);
        EXPECT_FALSE(s.p().form.Visible("TENE_for_solder"));
        EXPECT_EQ(s.p().form.ItemIndex("CBox_Selector"), 0);
    }
}

TEST(ReadWrite, WithNoModeTheLinkIsOpenedAndClosedSilently) {
    SimProgram s;
    StartRead(s.p());
    EXPECT_TRUE(s.ui.Entries().empty());
    EXPECT_EQ(s.driver.TotalOpens(), 1);
    EXPECT_EQ(s.driver.OpenCount(), 0);
}

// Before the settings were sent, "Check connection" of a family whose check
// needs them logs the link's lines, one red line asking for the settings and
// the empty line; other modes do not ask.
TEST(CheckConnection, BeforeTheSettingsAsksForThemWhereTheCheckNeedsThem) {
    const struct {
        const char* item;
        bool asks;
    } cases[] = {
        {"ENE  (KB90XX)", true},    {"ITE  (IT8XXX)", true}, {"Nuvoton JTAG", true},
        {"    Select mode", false}, {"EDID (LCD)", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        SimProgram s;
        const auto items = s.p().form.Items("CBox_Selector");
        const auto at = std::find(items.begin(), items.end(), c.item);
        ASSERT_NE(at, items.end());
        s.p().form.SetItemIndex("CBox_Selector", static_cast<int>(at - items.begin()));
        StartCheck(s.p());
        auto entries = s.ui.Entries();
        ASSERT_GE(entries.size(), 3u);
        EXPECT_EQ(entries.back().text, "\n");
        EXPECT_TRUE(s.ui.HasEntry("M328_EPM240_v20\n", colors::Fuchsia));
        EXPECT_EQ(s.ui.HasEntry(kSendSettingsFirst, colors::Red), c.asks);
        if (c.asks) {
            EXPECT_EQ(entries[entries.size() - 2].text, kSendSettingsFirst);
        }
        EXPECT_EQ(s.driver.OpenCount(), 0);
    }
}

// While a job runs the buttons do nothing and every close request is refused
// with one red line saying why; once the job has ended the window closes.
TEST(MainButtons, DoNothingWhileAJobRunsAndCloseIsRefusedWithAReason) {
    SimProgram s;
    s.p().CurrentJob.Set("READ_ENE");  // as if a job ran
    const int opensBefore = s.driver.TotalOpens();
    StartRead(s.p());
    StartWrite(s.p());
    StartCheck(s.p());
    SelectMode(s.p(), "EDID (LCD)");
    EXPECT_EQ(s.driver.TotalOpens(), opensBefore);
    EXPECT_TRUE(s.ui.Entries().empty());
    for (int attempt = 1; attempt <= 2; ++attempt) {
        EXPECT_FALSE(MayClose(s.p()));
        const auto entries = s.ui.Entries();
        ASSERT_EQ(entries.size(), static_cast<size_t>(attempt));
        EXPECT_EQ(entries.back().text, kCloseWhileJobRuns);
        EXPECT_EQ(entries.back().color, colors::Red);
    }
    s.p().CurrentJob.SetIdle();
    EXPECT_TRUE(MayClose(s.p()));
    EXPECT_EQ(s.ui.Entries().size(), 2u);
}

// A refused close lands while the job's progress line is open: the refusal
// stands on a line of its own and the progress line is whole beneath it.
TEST(MainButtons, CloseRefusalNeverSplitsTheProgressLine) {
    SimProgram s;
    s.p().CurrentJob.Set("READ_ENE");
    AppendLog(s.p(), "Mode selected --> ENE\n", colors::Purple);
    AppendLog(s.p(), "Reading, please wait ", colors::Blue);
    AppendLog(s.p(), "... ", colors::Black);
    EXPECT_FALSE(MayClose(s.p()));
    AppendLog(s.p(), "complete.\n", colors::Green);
    EXPECT_FALSE(MayClose(s.p()));  // between lines: no line to repeat
    EXPECT_EQ(s.ui.LogText(), std::string("Mode selected --> ENE\nReading, please wait ... \n") +
                                  kCloseWhileJobRuns + "Reading, please wait ... complete.\n" +
                                  kCloseWhileJobRuns);
    // The repeated line keeps its colours.
    EXPECT_EQ(s.ui.LogText(colors::Blue), "Reading, please wait Reading, please wait ");
    s.p().CurrentJob.SetIdle();
}

// A handler whose operation goes on after a job (the backup read before the
// write) waits for it on the window thread; in the moment between the job's
// end (idle) and the next step a close request is still refused.
TEST(MainButtons, CloseIsRefusedWhileAHandlerWaitsForAJobOfItsOperation) {
    SimProgram s;
    s.p().jobs.Register("TEST_STEP", [](Program& p) { p.CurrentJob.SetIdle(); });
    std::vector<bool> closed;
    s.ui.OnWorkerEnded([&] { closed.push_back(MayClose(s.p())); });
    StartJob(s.p(), "TEST_STEP");
    WaitForJobEnd(s.p());
    EXPECT_EQ(closed, std::vector<bool>{false});
    EXPECT_TRUE(s.ui.HasEntry(kCloseWhileJobRuns, colors::Red));
    // The operation over, the window closes.
    EXPECT_TRUE(MayClose(s.p()));
}

TEST(SmallHandlers, ViewToggleClearAndLinks) {
    SimProgram s;
    ToggleLogView(s.p());
    EXPECT_FALSE(s.p().form.Visible("RichEdit"));
    ToggleLogView(s.p());
    EXPECT_TRUE(s.p().form.Visible("RichEdit"));
    SelectMode(s.p(), "Nuvoton SPI");
    ClearLog(s.p());
    EXPECT_TRUE(s.ui.Entries().empty());
    OpenFirstForum(s.p());
    OpenSecondForum(s.p());
    OpenVideoGuides(s.p());
    auto urls = s.ui.Urls();
    ASSERT_EQ(urls.size(), 3u);
    for (const auto& u : urls) EXPECT_EQ(u.rfind("https://", 0), 0u) << u;
}

}  // namespace
}  // namespace zjig::test
