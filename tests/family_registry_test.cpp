// A family added from one place: the selector, the external board's items,
// the three main buttons, the job table, the terminal front end's modes and
// usage text, the motherboard list and the external board's routing all pick
// it up.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "app/family.h"
#include "app/fingerprint.h"
#include "app/image_sink.h"
#include "app/main_form.h"
#include "app/operation.h"
#include "cli/command.h"
#include "link/jig_link.h"
#include "tests/support/fixture.h"
#include "tests/wiring_support.h"
#include "wiring/routing.h"
#include "wiring/send_settings.h"

namespace zjig::test {
namespace {

using namespace std::chrono_literals;

// A small family of the tests' own: a selector item between ENE and ITE, the
// fourth item on the external board, a check, a read job and a write of a
// 4-byte image.
struct DemoFamily {
    std::atomic<int> checks{0};
    std::atomic<int> jobRuns{0};
    std::vector<std::vector<uint8_t>> writes;  // the image each write was given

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
        f.fileFilter = "BIN file Demo (*.bin)|*.bin";
        f.initialFileName = "DEMO_";
        f.imageSize = 4;
        f.writeFileLine = "Write to Demo file: ";
        f.write = OwnEndBody([this](Program& p) {
            writes.emplace_back(p.files.ChipImage.begin(), p.files.ChipImage.begin() + 4);
            SendEndMark(p, true);
            CloseJigLink(p);
        });
        f.read = [](Program& p) { StartJob(p, "READ_DEMO"); };
        f.jobs = {{"READ_DEMO", [this](Program& p) {
                       ++jobRuns;
                       SendEndMark(p, true);
                       CloseJigLink(p);
                       p.CurrentJob.SetIdle();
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
    // READ's save step comes from what the family declares.
    const std::string saved = (s.dir / "demo.bin").string();
    s.ui.AnswerSave(saved);
    StartRead(s.p());
    ASSERT_TRUE(s.WaitIdle());
    EXPECT_EQ(demo.jobRuns.load(), 1);
    EXPECT_EQ(s.p().op.outcome, Outcome::Succeeded);
    ASSERT_FALSE(s.ui.Dialogs().empty());
    EXPECT_EQ(s.ui.Dialogs().back().initialName, "DEMO_");
    EXPECT_EQ(s.ui.Dialogs().back().filter, "BIN file Demo (*.bin)|*.bin");
    EXPECT_TRUE(s.ui.HasEntry("Save the file: " + saved + "\n", colors::Black));

    // WRITE's open step too: the image loaded by the size rule with the
    // declared size, the declared line; a refused file never reaches the
    // family's write.
    s.dir.Write("short.bin", std::vector<uint8_t>{1, 2});
    s.ui.AnswerOpen((s.dir / "short.bin").string());
    StartWrite(s.p());
    ASSERT_TRUE(s.WaitIdle());
    EXPECT_EQ(demo.writes, (std::vector<std::vector<uint8_t>>{{1, 2, 0xFF, 0xFF}}));
    EXPECT_TRUE(s.ui.HasEntry("Write to Demo file: " + (s.dir / "short.bin").string() + "\n",
                              colors::Black));
    EXPECT_EQ(s.ui.Dialogs().back().filter, "BIN file Demo (*.bin)|*.bin");
    s.dir.Write("long.bin", std::vector<uint8_t>{1, 2, 3, 4, 5});
    s.ui.AnswerOpen((s.dir / "long.bin").string());
    StartWrite(s.p());
    ASSERT_TRUE(s.WaitIdle());
    EXPECT_EQ(demo.writes.size(), 1u);
    EXPECT_EQ(s.p().op.outcome, Outcome::Failed);
    EXPECT_FALSE(s.p().link.isOpen);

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

// What a family declares of its board wiring: the motherboard list its
// selection loads (the file's name and the list's first item) and its
// external board's contacts, which the board wiring routes through the CPLD.
TEST(FamilyRegistry, AFamilysBoardListAndExternalBoardComeFromItsRecord) {
    ScriptedProgram s;
    DemoFamily demo;
    Family f = demo.Make();
    f.boardList = {"MB connection DEMO.txt", "Select a demo board"};
    f.onSelect = [list = f.boardList](Program& p) { return SelectWithMbList(p, list); };
    static constexpr ExtSpiContacts kDemoBoard{2, 3, 4, 5, 6, 7};
    f.externalBoardSettings = [](Program& p, bool mirrored) {
        return RouteExternalSpiBoard(p, kDemoBoard, mirrored);
    };
    RegisterFamily(s.p, f);

    SelectMode(s.p, "Demo chip");
    EXPECT_TRUE(s.ui.HasEntry("Not found file: ", colors::Red));
    EXPECT_TRUE(s.ui.HasEntry("MB connection DEMO.txt\n", colors::Black));
    s.dir.Write("MB connection DEMO.txt", std::string("Demo board KS=1\r\n"));
    SelectMode(s.p, "Demo chip");
    EXPECT_EQ(s.p.form.Items("ComboBox_MB"),
              (std::vector<std::string>{"Select a demo board", "Demo board KS=1"}));

    // Its external board, found mirrored by the probe: contact c at 33 - c.
    s.levels = {0xFF, 0xFF, 0xFF, 0x3F};
    s.driver.written.clear();
    ASSERT_TRUE(SendExtBoardSettings(s.p, 3));
    std::array<uint8_t, 256> regs{};
    for (auto [reg, value] : RoutingRegisters(CpldRoutingOf(s.p), WriteOrder::A)) regs[reg] = value;
    EXPECT_EQ(Picture(regs), (CpldPicture{{{31, 3}, {30, 3}, {29, 2}, {27, 1}, {26, 0}}, 28}));
    // A board no family configures is refused after the probe.
    EXPECT_FALSE(SendExtBoardSettings(s.p, 4));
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

// A family that reads into the engine's sink and writes, and calls nothing of
// the file side: the engine confirms its image and takes the backup before
// its write, with the hooks it declares.
struct SinkFamily {
    std::mutex m;
    std::vector<std::string> steps;  // what the family was asked to do, in order
    void Step(const std::string& s) {
        std::lock_guard lock(m);
        steps.push_back(s);
    }

    Family Make(bool hooks, bool prepared) {
        Family f;
        f.id = "sinkdemo";
        f.selectorItem = "Sink demo";
        f.selectorOrder = 56;
        f.imageSize = 4;
        f.writeFileLine = "Write to Sink demo file: ";
        f.read = [this](Program& p) {
            Step("read");
            StartJob(p, "READ_SINK_DEMO");
        };
        f.jobs = {{"READ_SINK_DEMO", [](Program& p) {
                       JobEnd end(p);
                       ImageSink& sink = ReadSink(p);
                       const uint8_t first[2] = {0x12, 0x34}, second[2] = {0x56, 0x78};
                       end.End(sink.Append(first, 2) && sink.Append(second, 2) &&
                               sink.Complete("Sink demo read.\n"));
                   }}};
        f.write = OwnEndBody([this](Program& p) {
            Step("write");
            SendEndMark(p, true);
            CloseJigLink(p);
        });
        if (hooks) {
            f.prepareBackup = [this, prepared](Program& p) {
                Step("prepare");
                if (prepared) return true;
                CloseJigLink(p);
                RecordOutcome(p, false);
                return false;
            };
            f.backupRead = [this](Program& p) {
                Step("backup read");
                StartJob(p, "READ_SINK_DEMO");
            };
        }
        return f;
    }
};

struct BackupStepCase {
    const char* name;
    bool backups, hooks, prepared;
    std::vector<std::string> steps;
    bool kept;  // a backup holding what the read appended
    friend void PrintTo(const BackupStepCase& c, std::ostream* os) { *os << c.name; }
};

class BackupStepOfATestFamily : public ::testing::TestWithParam<BackupStepCase> {};

TEST_P(BackupStepOfATestFamily, ComesFromTheEngineWithTheDeclaredHooks) {
    const BackupStepCase& c = GetParam();
    SimProgram s;
    SinkFamily demo;
    RegisterFamily(s.p(), demo.Make(c.hooks, c.prepared));
    s.p().backup.enabled = c.backups;
    s.p().backup.folder = s.dir / "backups";
    SelectMode(s.p(), "Sink demo");
    s.dir.Write("image.bin", std::vector<uint8_t>{1, 2, 3, 4});
    s.ui.AnswerOpen((s.dir / "image.bin").string());
    StartWrite(s.p());
    ASSERT_TRUE(s.WaitIdle());

    EXPECT_EQ(demo.steps, c.steps);
    std::vector<std::filesystem::path> backups;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(s.dir / "backups", ec))
        backups.push_back(e.path());
    if (!c.kept) {
        EXPECT_TRUE(backups.empty());
        EXPECT_FALSE(s.ui.HasEntry("Sink demo read.\n", colors::Blue));
        return;
    }
    ASSERT_EQ(backups.size(), 1u);
    const std::vector<uint8_t> image{0x12, 0x34, 0x56, 0x78};
    EXPECT_EQ(s.dir.Read("backups/" + backups[0].filename().string()), image);
    // The engine's confirmation of the family's image, then the backup's line.
    EXPECT_TRUE(s.ui.HasEntry("Sink demo read.\n", colors::Blue));
    EXPECT_TRUE(s.ui.HasEntry(FingerprintLine(FingerprintOf(image.data(), 4)), colors::Black));
    EXPECT_TRUE(s.ui.HasEntry("Backup of the chip: " + backups[0].string() + "\n", colors::Black));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BackupStepOfATestFamily,
    ::testing::Values(
        BackupStepCase{"BackupsOff", false, true, true, {"write"}, false},
        BackupStepCase{"ItsReadIntoTheBackup", true, false, true, {"read", "write"}, true},
        BackupStepCase{"ItsHooks", true, true, true, {"prepare", "backup read", "write"}, true},
        BackupStepCase{"APreparationThatEndsTheWrite", true, true, false, {"prepare"}, false}),
    [](const auto& info) { return std::string(info.param.name); });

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
        EXPECT_TRUE(s.p().CurrentJob.Idle());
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
