// A MEC read onto a disk that fills up (the process's file size limit of
// Linux stands for the full disk).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tests/support/mec_helpers.h"
#include "tests/support/platform_files.h"

namespace zjig::test {
namespace {

// The disk fills up at a block's end, or in the middle of the fourth block
// (the file keeps no part of a block that did not fit).
TEST(MecDiskFull, ADiskFullKeepsTheBlocksSavedAndEndsWithTheMark) {
    for (const size_t limitBytes : {3 * 1024, 3 * 1024 + 100}) {
        SCOPED_TRACE("file size limit " + std::to_string(limitBytes));
        MecRig r(300);
        r.Mode();
        {
            const auto limit = LimitFileSize(limitBytes);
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
}

}  // namespace
}  // namespace zjig::test
