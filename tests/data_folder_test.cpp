// The data folder the user chose (remembered in the user's settings), and the
// first start without the JIG's lists: where the examples are found, their
// copy that never replaces a file, the window's offer made once, the log's
// lines of what to do.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "app/main_form.h"
#include "launch/data_folder.h"
#include "launch/user_settings.h"
#include "tests/support/case_name.h"
#include "tests/support/fixture.h"
#include "tests/wiring_support.h"

namespace zjig::test {
namespace {

using ::zjig::test::PrintTo;

namespace fs = std::filesystem;

// Writes a file, making its folders.
void Put(const TempDir& dir, const std::string& name, const std::string& bytes) {
    // Creates the parent folders first, so that a name with subfolders such as
    // "usr/share/doc/.../x.txt" can be written into a fresh TempDir.
    fs::create_directories((dir / name).parent_path());
    dir.Write(name, bytes);
}

// Reads the file as raw bytes and turns them into a string unchanged, so CR LF endings can be
// compared exactly as they were written.
std::string Text(const TempDir& dir, const std::string& name) {
    const auto bytes = dir.Read(name);
    return std::string(bytes.begin(), bytes.end());
}

// The file mixes CR LF and LF endings, a line with no "=", a line with an empty key and a last
// line without LF, and only two keys survive. RememberSetting must then add its key while keeping
// data-dir.
TEST(UserSettings, RoundTripKeepsOtherKeysAndSkipsBrokenLines) {
    TempDir dir;
    dir.Write("settings.txt", "data-dir=C:\\jig=files\r\nno equals sign\n=empty key\nother=1");
    const fs::path file = dir / "settings.txt";
    UserSettings s = LoadUserSettings(file);
    EXPECT_EQ(s.Get("data-dir"), "C:\\jig=files");  // the first "=" splits
    EXPECT_EQ(s.Get("other"), "1");                 // a last line without LF
    EXPECT_EQ(s.values.size(), 2u);

    std::string error;
    ASSERT_TRUE(RememberSetting(file, "jig-files-offered", "yes", error)) << error;
    s = LoadUserSettings(file);
    EXPECT_EQ(s.Get("data-dir"), "C:\\jig=files");
    EXPECT_EQ(s.Get("jig-files-offered"), "yes");
    // After the save, no side file named "settings.txt.new" may remain in the folder.
    EXPECT_FALSE(fs::exists(dir / "settings.txt.new"));
}

// Loading a file that does not exist gives empty settings, and saving creates the nested
// "new/zoltrav-jig" folders. A value holding a line feed must come back neither under its own key
// nor as a separate key "lines" split off from it.
TEST(UserSettings, MissingFileIsEmptyAndSavingMakesTheFolder) {
    TempDir dir;
    const fs::path file = dir / "new" / "zoltrav-jig" / "settings.txt";
    EXPECT_TRUE(LoadUserSettings(file).values.empty());
    UserSettings s;
    s.Set("data-dir", "/srv/jig");
    s.Set("broken", "two\nlines");  // would forge a key of its own
    std::string error;
    ASSERT_TRUE(SaveUserSettings(file, s, error)) << error;
    const UserSettings back = LoadUserSettings(file);
    EXPECT_EQ(back.Get("data-dir"), "/srv/jig");
    EXPECT_FALSE(back.Get("broken"));
    EXPECT_FALSE(back.Get("lines"));
}

// A plain file stands where the settings folder would have to go, so the folder cannot be made.
// SaveUserSettings must return false and explain why in error.
TEST(UserSettings, UnwritableFolderIsReported) {
    TempDir dir;
    dir.Write("file", "x");  // a file where the folder would go
    std::string error;
    EXPECT_FALSE(SaveUserSettings(dir / "file" / "settings.txt", UserSettings{}, error));
    EXPECT_FALSE(error.empty());
}

// One row of the folder choice. The placeholders in remembered and expected are turned into real
// paths by the test's place lambda. missingReported tells whether DecideDataDir must report the
// remembered folder as missing.
struct DecideCase {
    const char* name;
    bool option;
    const char* remembered;  // "{chosen}": a folder that exists; "{gone}": one that does not
    const char* expected;    // "{option}", "{chosen}" or "{default}"
    DataDirChoice::From from;
    bool missingReported;
};

class DecideDataDirTest : public ::testing::TestWithParam<DecideCase> {};

TEST_P(DecideDataDirTest, PicksTheFolder) {
    const DecideCase& c = GetParam();
    TempDir dir;
    const fs::path chosen = dir / "chosen", option = dir / "option", byDefault = dir / "default";
    fs::create_directories(chosen);
    // Maps each placeholder to a path inside the temporary folder. Only "chosen" is created;
    // "gone", "option" and "default" never exist. Any other text is used as a path unchanged.
    auto place = [&](const std::string& t) -> fs::path {
        if (t == "{chosen}") return chosen;
        if (t == "{gone}") return dir / "gone";
        if (t == "{option}") return option;
        if (t == "{default}") return byDefault;
        return t;
    };
    UserSettings s;
    // A null remembered leaves the data-dir key unset, whereas "" stores an empty value. The cases
    // expect both to end at the default without a missing-folder report.
    if (c.remembered) s.Set(settings_keys::kDataDir, place(c.remembered).string());
    // The option folder is never created, yet it wins. Only a remembered folder that does not
    // exist ("{gone}") falls back to the default and sets missingRemembered.
    const DataDirChoice d =
        DecideDataDir(c.option ? std::optional<fs::path>(option) : std::nullopt, s, byDefault);
    EXPECT_EQ(d.folder, place(c.expected));
    EXPECT_EQ(d.from, c.from);
    EXPECT_EQ(d.missingRemembered.has_value(), c.missingReported);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DecideDataDirTest,
    ::testing::Values(DecideCase{"OptionWinsOverTheRememberedFolder", true, "{chosen}", "{option}",
                                 DataDirChoice::From::Option, false},
                      DecideCase{"RememberedFolderWinsOverTheDefault", false, "{chosen}",
                                 "{chosen}", DataDirChoice::From::Remembered, false},
                      DecideCase{"RememberedFolderGoneFallsBackAndIsReported", false, "{gone}",
                                 "{default}", DataDirChoice::From::Default, true},
                      DecideCase{"EmptyRememberedFolderIsNone", false, "", "{default}",
                                 DataDirChoice::From::Default, false},
                      DecideCase{"NothingRememberedUsesTheDefault", false, nullptr, "{default}",
                                 DataDirChoice::From::Default, false}),
    [](const auto& info) { return std::string(info.param.name); });

// ExamplesDirFor is checked on two layouts relative to the program's folder: docs/examples beside
// it, and ../share/doc/zoltrav-jig/examples. A folder counts only when it holds one of the JIG's
// lists, and the result is compared in lexically normal form.
TEST(Examples, FoundBesideTheInstalledProgramOnBothLayouts) {
    TempDir dir;
    // Windows: <install folder>\docs\examples beside the programs.
    Put(dir, "win/docs/examples/MEC settings.txt", "x\n");
    EXPECT_EQ(ExamplesDirFor(dir / "win"), (dir / "win" / "docs" / "examples").lexically_normal());
    // Linux: /usr/bin's programs, /usr/share/doc/zoltrav-jig/examples.
    fs::create_directories(dir / "usr" / "bin");
    Put(dir, "usr/share/doc/zoltrav-jig/examples/MB connection ENE.txt", "x\n");
    EXPECT_EQ(ExamplesDirFor(dir / "usr" / "bin"),
              (dir / "usr" / "share" / "doc" / "zoltrav-jig" / "examples").lexically_normal());
    // A folder of examples without a list is none.
    Put(dir, "bare/docs/examples/README.md", "x\n");
    // An examples folder that holds only a README yields an empty path, not the folder.
    EXPECT_EQ(ExamplesDirFor(dir / "bare"), fs::path());
}

// The examples hold two lists, a script and a README, and the data folder already has the
// technician's own ITE list. Only the JIG files are copied, and the README is skipped. The
// existing ITE file is reported as kept and left byte for byte as it was. The missing "jig" folder
// is made.
TEST(Examples, CopyNeverReplacesAFileAndMakesTheFolder) {
    TempDir examples, data;
    examples.Write("MB connection ENE.txt", "LA-8681P (JKB1) KSO3=18 (example)\r\n");
    examples.Write("MB connection ITE.txt", "ITE line (example)\r\n");
    examples.Write("NUVOTON.vss", "script\r\n");
    examples.Write("README.md", "not a JIG file\n");
    Put(data, "jig/MB connection ITE.txt", "the technician's own list\r\n");

    const ExampleCopy copy = CopyExamples(examples.Path(), data / "jig");
    EXPECT_EQ(copy.error, "");
    EXPECT_EQ(copy.copied, (std::vector<std::string>{"MB connection ENE.txt", "NUVOTON.vss"}));
    EXPECT_EQ(copy.kept, (std::vector<std::string>{"MB connection ITE.txt"}));
    EXPECT_EQ(Text(data, "jig/MB connection ITE.txt"), "the technician's own list\r\n");
    EXPECT_EQ(Text(data, "jig/MB connection ENE.txt"), "LA-8681P (JKB1) KSO3=18 (example)\r\n");
    EXPECT_FALSE(fs::exists(data / "jig" / "README.md"));

    // A folder that cannot be made: the reason, nothing copied.
    data.Write("plain", "x");
    // "plain" is a file, so "plain/jig" cannot be created. The copy reports a reason and copies
    // nothing.
    const ExampleCopy refused = CopyExamples(examples.Path(), data / "plain" / "jig");
    EXPECT_FALSE(refused.error.empty());
    EXPECT_TRUE(refused.copied.empty());
}

// fileInFolder names the single file placed in the data folder before asking. offered tells
// whether JigFilesOfferFor must return an offer.
struct OfferCase {
    const char* name;
    bool option;
    bool offeredBefore;
    const char* fileInFolder;  // nullptr: an empty folder
    bool offered;
};

class JigFilesOfferTest : public ::testing::TestWithParam<OfferCase> {};

// An offer needs all three of these: a folder without any list (the NUVOTON.vss script alone does
// not count), no earlier offer recorded in the settings, and a folder that did not come from
// --data-dir.
TEST_P(JigFilesOfferTest, OfferedOnceForAFolderWithoutLists) {
    const OfferCase& c = GetParam();
    TempDir dir;
    if (c.fileInFolder) dir.Write(c.fileInFolder, "x\n");
    DataDirChoice choice;
    choice.folder = dir.Path();
    choice.from = c.option ? DataDirChoice::From::Option : DataDirChoice::From::Default;
    UserSettings s;
    if (c.offeredBefore) s.Set(settings_keys::kJigFilesOffered, "yes");
    // "/examples" is only passed through. The test checks just whether an offer exists and that it
    // names the data folder.
    const auto offer = JigFilesOfferFor(choice, s, "/examples");
    EXPECT_EQ(offer.has_value(), c.offered);
    if (offer) {
        EXPECT_EQ(offer->folder, dir.Path());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JigFilesOfferTest,
    ::testing::Values(OfferCase{"EmptyFolderIsOffered", false, false, nullptr, true},
                      OfferCase{"OnlyTheScriptIsNoList", false, false, "NUVOTON.vss", true},
                      OfferCase{"NotAgain", false, true, nullptr, false},
                      OfferCase{"OptionIsNeverQuestioned", true, false, nullptr, false},
                      OfferCase{"OneListIsEnough", false, false, "MEC settings.txt", false}),
    [](const auto& info) { return std::string(info.param.name); });

// With the default choice and an empty data folder, the one red line names the folder and where
// the examples lie, then gives the --data-dir remedy. kTerminalRemedy selects this terminal
// wording.
TEST(JigFilesLog, MissingListsSayWhatToDoInOneLine) {
    ScriptedProgram s;
    DataDirChoice choice;
    choice.folder = s.dir.Path();
    TempDir examples;
    LogMissingJigLists(s.p, choice, examples.Path(), kTerminalRemedy);
    EXPECT_EQ(s.ui.LogText(colors::Red), "None of the JIG's lists is in " + s.dir.Path().string() +
                                             ": put them there (examples lie in " +
                                             examples.Path().string() +
                                             "), or choose their folder with --data-dir\n");

    // Nothing once a list is there, nor for --data-dir.
    ScriptedProgram t;
    // For the second program, the first call uses From::Option on an empty folder, and the second
    // uses From::Default after a list was written. Neither may log anything, and an empty examples
    // path is accepted.
    choice.folder = t.dir.Path();
    choice.from = DataDirChoice::From::Option;
    LogMissingJigLists(t.p, choice, {}, kWindowRemedy);
    choice.from = DataDirChoice::From::Default;
    t.dir.Write("MB connection NUVOTON.txt", "x\n");
    LogMissingJigLists(t.p, choice, {}, kWindowRemedy);
    EXPECT_EQ(t.ui.LogText(), "");
}

// The folder chosen in the window: remembered, used for the lists and the
// backups from then on, and named in the log at the next start.
TEST(JigFilesLog, ChosenFolderServesTheModeAndIsNamedAtTheNextStart) {
    // UseChosenDataDir points the program at the chosen folder, puts backups in its "backups"
    // subfolder, and records the choice in the settings file that DecideDataDir reads at the next
    // start.
    ScriptedProgram s;
    TempDir chosen, config;
    chosen.Write("MB connection ENE.txt", "LA-8681P (JKB1) KSO3=18 KSI4=5 (example)\r\n");
    const fs::path settingsFile = config / "zoltrav-jig" / "settings.txt";

    UseChosenDataDir(s.p, chosen.Path(), settingsFile);
    EXPECT_EQ(s.p.dataDir, chosen.Path());
    EXPECT_EQ(s.p.backup.folder, chosen / "backups");
    SelectMode(s.p, "ENE  (KB90XX)");
    // The board box fills from the ENE list in the chosen folder, and no "Not found file" line
    // appears. This shows the mode reads from the new dataDir rather than from s.dir.
    EXPECT_EQ(s.p.form.Items("ComboBox_MB").size(), 2u) << s.ui.LogText();
    EXPECT_EQ(s.ui.LogText().find("Not found file"), std::string::npos) << s.ui.LogText();

    // s.dir serves as the default here, and the remembered folder must win over it.
    const DataDirChoice next =
        DecideDataDir(std::nullopt, LoadUserSettings(settingsFile), s.dir.Path());
    EXPECT_EQ(next.folder, chosen.Path());
    ScriptedProgram t;
    // A fresh program logs the choice as the user's own and names the settings file that remembers
    // it.
    LogDataDirChoice(t.p, next, settingsFile);
    EXPECT_EQ(t.ui.LogText(), "Data folder: " + chosen.Path().string() +
                                  " (your choice, remembered in " + settingsFile.string() + ")\n");
}

}  // namespace
}  // namespace zjig::test
