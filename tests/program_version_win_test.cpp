// The version the caption shows comes from the executable's own version
// resource on Windows.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/main_form.h"
#include "app/program_version_win.h"
#include "tests/support/fixture.h"

namespace zjig::test {
namespace {

// Every program of the build carries the project's version, the window
// program included; a file without a version resource, or no file, has none.
TEST(ProgramVersionResource, ReadFromTheExecutable) {
    const std::filesystem::path bin = RunningExecutable().parent_path();
    const std::string version = FormatProgramVersion(ZJIG_PROJECT_VERSION_NUMBERS);
    TempDir dir;
    dir.Write("plain.exe", std::string("MZ not a program"));
    const struct {
        const char* name;
        std::filesystem::path file;
        std::string version;
    } cases[] = {
        {"this test program", RunningExecutable(), version},
        {"the window program", bin / "zoltrav-jig.exe", version},
        {"the terminal front end", bin / "zoltrav-jig-cli.exe", version},
        {"a file without a resource", dir / "plain.exe", "NOT FOUND"},
        {"no file", dir / "missing.exe", "NOT FOUND"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ProgramVersionOfFile(c.file), c.version);
    }
    EXPECT_EQ(BuildProgramVersion(), version);
}

}  // namespace
}  // namespace zjig::test
