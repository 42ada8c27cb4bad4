// zoltrav-jig-cli on a terminal (a pseudo-terminal): the log in colour.
#include <gtest/gtest.h>

#include "tests/support/cli_process.h"

namespace zjig::test {
namespace {

TEST(CliTerminal, ColoursTheLogOnATerminal) {
    const CliResult r = RunCliOnTerminal({"--simulate", "edid", "check"});
    EXPECT_EQ(r.status, 0) << r.out;
    // Purple banner, blue driver line, fuchsia version, each ending its colour
    // before the line feed.
    EXPECT_NE(r.out.find("\033[35m================================\033[0m"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("\033[34mVersion FW JIG \033[0m"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\033[95mM328_EPM240_v20\033[0m"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace zjig::test
