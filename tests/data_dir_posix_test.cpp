// Where the programs look for the JIG's files on Linux: --data-dir, the folder
// beside a program run from its build tree, the XDG data folder of an
// installed program.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "launch/data_dir_posix.h"
#include "tests/support/cli_process.h"
#include "tests/support/case_name.h"
#include "tests/support/fixture.h"

namespace zjig::test {
namespace {

using ::zjig::test::PrintTo;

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

TEST(SettingsFile, XdgConfigHomeElseHome) {
    EXPECT_EQ(ChooseSettingsFile("/x/config", "/home/t"),
              fs::path("/x/config/zoltrav-jig/settings.txt"));
    for (const auto& ignored : {std::optional<std::string>(), std::optional<std::string>(""),
                                std::optional<std::string>("config")})
        EXPECT_EQ(ChooseSettingsFile(ignored, "/home/t"),
                  fs::path("/home/t/.config/zoltrav-jig/settings.txt"));
}

// The terminal front end with a folder the user chose in the window: it works
// in it, names it, and says in one line what to do when it holds no list.
TEST(SettingsFile, TerminalFrontEndUsesTheRememberedFolderAndNeverAsks) {
    TempDir config, chosen;
    fs::create_directories(config / "zoltrav-jig");
    config.Write("zoltrav-jig/settings.txt", "data-dir=" + chosen.Path().string() + "\n");
    const char* before = std::getenv("XDG_CONFIG_HOME");
    const std::optional<std::string> saved =
        before ? std::optional<std::string>(before) : std::nullopt;
    ::setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);
    const CliResult r =
        RunCli({"--simulate", "--no-record", "ene", "read", (chosen / "chip").string(), "--board",
                "LA-8681P", "--cable", "30"});
    if (saved)
        ::setenv("XDG_CONFIG_HOME", saved->c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_NE(r.status, 0) << r.out;
    const std::string named = "Data folder: " + chosen.Path().string() +
                              " (your choice, remembered in " +
                              (config / "zoltrav-jig" / "settings.txt").string() + ")\n";
    EXPECT_NE(r.out.find(named), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("None of the JIG's lists is in " + chosen.Path().string() +
                         ": put them there, or choose their folder with --data-dir\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("Looked in: " + chosen.Path().string()), std::string::npos) << r.out;
}

}  // namespace
}  // namespace zjig::test
