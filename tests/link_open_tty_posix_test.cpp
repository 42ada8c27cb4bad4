// Opening the link through the Linux tty backend with a port named by the
// user that cannot be used.
#include <gtest/gtest.h>

#include "app/jig_open.h"
#include "app/program.h"
#include "link/tty_driver.h"
#include "tests/support/fixture.h"

namespace zjig::test {
namespace {

// A serial device named with --port that cannot be used: the described red
// line, then the path and the reason in black.
TEST(OpenJigLink, APortThatCannotBeUsedIsNamedWithItsReason) {
    TempDir dir;
    dir.Write("plain-file", std::string("x"));
    const std::string missing = (dir.Path() / "ttyUSB9").string();
    const std::string plain = (dir.Path() / "plain-file").string();
    const struct {
        std::string path;
        std::vector<LogEntry> log;
    } cases[] = {
        {missing,
         {{"Not found FTDI device \n", colors::Red},
          {" (" + missing + ": No such file or directory)\n", colors::Black}}},
        {plain,
         {{"FT_Open не FT_OK \n", colors::Red},
          {" (" + plain + ": not a serial device)\n", colors::Black},
          {"FTDI found, programmer not respond !\n", colors::Red}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        RecordingUi ui;
        TtyDriver driver(c.path);
        Program p(ui, driver, dir.Path());
        EXPECT_FALSE(OpenJigLink(p, true));
        const auto entries = ui.Entries();
        ASSERT_EQ(entries.size(), c.log.size());
        for (size_t i = 0; i < entries.size(); ++i) {
            EXPECT_EQ(entries[i].text, c.log[i].text);
            EXPECT_EQ(entries[i].color, c.log[i].color);
        }
    }
}

}  // namespace
}  // namespace zjig::test
