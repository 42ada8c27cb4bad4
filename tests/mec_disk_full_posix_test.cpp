// A MEC read onto a disk that fills up (the process's file size limit of
// Linux stands for the full disk).
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/mec_helpers.h"
#include "tests/support/platform_files.h"

namespace zjig::test {
namespace {

TEST(MecDiskFull, ADiskFullKeepsTheBlocksSavedAndEndsWithTheMark) {
    MecRig r(300);
    r.Mode();
    {
        // The file may grow to three blocks and no further.
        const auto limit = LimitFileSize(3 * 1024);
        r.Read("out.bin");
    }

    EXPECT_TRUE(r.s.ui.LogText(colors::Red).ends_with("Error write file.\n"))
        << r.s.ui.LogText(colors::Red);
    EXPECT_TRUE(r.s.ui.Contains("FLASH block 4 of 256 not saved)\n"));
    const auto file = r.s.dir.Read("out.bin");
    const auto flash = r.chip().Flash();
    ASSERT_EQ(file.size(), 3u * 1024);
    EXPECT_TRUE(std::equal(file.begin(), file.end(), flash.begin()));
    const auto cmds = MecCommands(r.Wire());
    EXPECT_EQ(std::vector<std::string>(cmds.end() - 5, cmds.end()),
              (std::vector<std::string>{"X", "O", "Mw FF3908=100", "SR", "JS"}));
    EXPECT_EQ(r.p().op.outcome, Outcome::Failed);
    r.ExpectIdleWindow();
}

}  // namespace
}  // namespace zjig::test
