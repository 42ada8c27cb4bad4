// Where the programs look for the JIG's files: --data-dir, the folder beside
// a program run from its build tree, the XDG data folder of an installed
// program; and the log line that names the folder a missing file was looked
// for in.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "app/log.h"
#include "cli/options.h"
#include "tests/wiring_support.h"
#include "wiring/send_settings.h"

namespace zjig::test {
namespace {

namespace fs = std::filesystem;

struct DataDirCase {
    const char* name;
    std::optional<std::string> option;
    bool installed;  // the program lies in the install prefix's bin folder
    std::optional<std::string> xdgDataHome;
    std::optional<std::string> home;
    std::string expected;  // "{exe}" stands for the program's folder
};

class ChooseDataDirTest : public ::testing::TestWithParam<DataDirCase> {};

TEST_P(ChooseDataDirTest, PicksTheFolder) {
    const DataDirCase& c = GetParam();
    TempDir tree;  // a build tree: the example list lies beside the program
    tree.Write("MB connection ENE.txt", "x\n");
    DataDirInputs in;
    if (c.option) in.option = fs::path(*c.option);
    in.executableDir = tree.Path();
    in.installBinDir = c.installed ? tree.Path() : fs::path("/usr/bin");
    in.xdgDataHome = c.xdgDataHome;
    in.home = c.home;
    std::string expected = c.expected;
    if (expected == "{exe}") expected = tree.Path().string();
    EXPECT_EQ(ChooseDataDir(in), fs::path(expected));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChooseDataDirTest,
    ::testing::Values(DataDirCase{"BuildTreeStaysBesideTheProgram", std::nullopt, false, "/x/data",
                                  "/home/t", "{exe}"},
                      DataDirCase{"OptionOverridesTheBuildTree", "/srv/jig", false, "/x/data",
                                  "/home/t", "/srv/jig"},
                      DataDirCase{"OptionOverridesTheInstalledDefault", "/srv/jig", true, "/x/data",
                                  "/home/t", "/srv/jig"},
                      DataDirCase{"InstalledUsesXdgDataHome", std::nullopt, true, "/x/data",
                                  "/home/t", "/x/data/zoltrav-jig"},
                      DataDirCase{"InstalledWithoutXdgUsesHome", std::nullopt, true, std::nullopt,
                                  "/home/t", "/home/t/.local/share/zoltrav-jig"},
                      DataDirCase{"EmptyXdgIsIgnored", std::nullopt, true, "", "/home/t",
                                  "/home/t/.local/share/zoltrav-jig"},
                      DataDirCase{"RelativeXdgIsIgnored", std::nullopt, true, "data", "/home/t",
                                  "/home/t/.local/share/zoltrav-jig"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RunsInstalled, MatchesTheInstallBinFolderThroughDotDotAndLinks) {
    TempDir d;
    fs::create_directories(d / "prefix/bin");
    fs::create_directory_symlink(d / "prefix", d / "link");
    EXPECT_TRUE(RunsInstalled(d / "prefix/bin", d / "prefix/bin"));
    EXPECT_TRUE(RunsInstalled(d / "prefix/bin", d / "prefix/lib/../bin"));
    EXPECT_TRUE(RunsInstalled(d / "link/bin", d / "prefix/bin"));
    EXPECT_FALSE(RunsInstalled(d / "prefix/bin", d / "other/bin"));
}

TEST(RunsInstalled, UnderUsrWithoutAnExampleListBesideIt) {
    // A package made with another prefix than the one compiled in.
    EXPECT_TRUE(RunsInstalled("/usr/bin", "/usr/local/bin"));
    // A build tree elsewhere, list or no list, is never taken for installed.
    TempDir tree;
    EXPECT_FALSE(RunsInstalled(tree.Path(), "/usr/bin"));
    tree.Write("MB connection ENE.txt", "x\n");
    EXPECT_FALSE(RunsInstalled(tree.Path(), "/usr/bin"));
}

TEST(DataFolderLine, MissingListNamesTheFolderAfterTheRedMessage) {
    ScriptedProgram s;
    EXPECT_FALSE(SelectWithMbList(s.p, "ENE"));
    const auto entries = s.ui.Entries();
    ASSERT_GE(entries.size(), 3u);
    const auto n = entries.size();
    EXPECT_EQ(entries[n - 3].text, "Not found file: ");
    EXPECT_EQ(entries[n - 3].color, colors::Red);
    EXPECT_EQ(entries[n - 2].text, "MB connection ENE.txt\n");
    EXPECT_EQ(entries[n - 1].text,
              "Looked in: " + s.dir.Path().string() + " (choose another folder with --data-dir)\n");
    EXPECT_EQ(entries[n - 1].color, colors::Black);
}

TEST(DataFolderLine, RelativeFolderIsShownInFull) {
    ScriptedProgram s;
    s.p.dataDir = "some/where/../data";
    AppendDataFolderLine(s.p);
    const auto entries = s.ui.Entries();
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries.back().text, "Looked in: " + (fs::current_path() / "some/data").string() +
                                       " (choose another folder with --data-dir)\n");
}

}  // namespace
}  // namespace zjig::test
