// The log line that names the folder a missing file was looked for in.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/log.h"
#include "tests/wiring_support.h"
#include "wiring/send_settings.h"

namespace zjig::test {
namespace {

namespace fs = std::filesystem;

// SelectWithMbList fails on a fresh ScriptedProgram whose data folder holds no ENE list. The last
// three log entries must be, in order: the red "Not found file: " label, the file name, and then a
// black "Looked in" line naming s.dir with the --data-dir hint.
TEST(DataFolderLine, MissingListNamesTheFolderAfterTheRedMessage) {
    ScriptedProgram s;
    EXPECT_FALSE(SelectWithMbList(s.p, BoardListOf("ene")));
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

// The relative dataDir is shown as an absolute, normalised path. The ".." is resolved against the
// current folder, so "some/where/../data" becomes current_path()/some/data in the "Looked in"
// line.
TEST(DataFolderLine, RelativeFolderIsShownInFull) {
    ScriptedProgram s;
    s.p.dataDir = "some/where/../data";
    AppendDataFolderLine(s.p);
    const auto entries = s.ui.Entries();
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries.back().text, "Looked in: " + (fs::current_path() / "some" / "data").string() +
                                       " (choose another folder with --data-dir)\n");
}

}  // namespace
}  // namespace zjig::test
