// Which driver reaches real JIGs on Windows, and the lines that say so.
#include <gtest/gtest.h>

#include "link/backend_choice.h"
#include "link/d2xx_driver.h"
#include "tests/support/case_name.h"

namespace zjig::test {
namespace {

using ::zjig::test::PrintTo;

// Each case gives the facts ChooseBackend sees, the backend it should choose, and the exact lines
// with their warning flags, in order.
struct ChoiceCase {
    const char* name;
    BackendFacts facts;
    Backend backend;
    std::vector<BackendLine> lines;
};

class BackendChoiceTest : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(BackendChoiceTest, ChoosesAndSaysWhich) {
    const ChoiceCase& c = GetParam();
    // The cases show the rules. A non-empty first fact such as "COM5" picks that port even when
    // the library lists a device. A status other than FT_OK falls back to COM ports even with a
    // count of 3. A count of zero falls back too.
    const BackendDecision d = ChooseBackend(c.facts);
    EXPECT_EQ(d.backend, c.backend);
    // The size is asserted first so the loop below never indexes past d.lines.
    ASSERT_EQ(d.lines.size(), c.lines.size());
    for (size_t i = 0; i < c.lines.size(); ++i) {
        EXPECT_EQ(d.lines[i].text, c.lines[i].text);
        // The text streamed on failure tells which line has the wrong warning flag. Only the
        // missing-library advice is a warning.
        EXPECT_EQ(d.lines[i].warning, c.lines[i].warning) << d.lines[i].text;
    }
}

// The last argument uses each case's name as the test name, so names must be unique and valid test
// identifiers.
INSTANTIATE_TEST_SUITE_P(
    Cases, BackendChoiceTest,
    ::testing::Values(
        ChoiceCase{"LibrarySeesDevices",
                   {"", true, "", d2xx::FT_OK, 2},
                   Backend::D2xx,
                   {{"Driver: FTDI D2XX library (ftd2xx.dll), 2 devices\n", false}}},
        ChoiceCase{"LibrarySeesOneDevice",
                   {"", true, "", d2xx::FT_OK, 1},
                   Backend::D2xx,
                   {{"Driver: FTDI D2XX library (ftd2xx.dll), 1 device\n", false}}},
        ChoiceCase{"LibrarySeesNothing",
                   {"", true, "", d2xx::FT_OK, 0},
                   Backend::Com,
                   {{"Driver: COM ports (FTDI virtual COM port driver)\n", false},
                    {"ftd2xx.dll sees no device.\n", false}}},
        ChoiceCase{"LibraryCannotList",
                   {"", true, "", d2xx::FT_OTHER_ERROR, 3},
                   Backend::Com,
                   {{"Driver: COM ports (FTDI virtual COM port driver)\n", false},
                    {"ftd2xx.dll: FT_CreateDeviceInfoList FT_OTHER_ERROR\n", false}}},
        ChoiceCase{"NoLibrary",
                   {"", false, "ftd2xx.dll: The specified module could not be found", 0, 0},
                   Backend::Com,
                   {{"Driver: COM ports (FTDI virtual COM port driver)\n", false},
                    {"No D2XX library (ftd2xx.dll: The specified module could not be found): "
                     "install FTDI's CDM driver package (ftdichip.com, Drivers, D2XX) to reach "
                     "the JIG through D2XX.\n",
                     true}}},
        // A named port is used as it is, even beside a library with devices.
        ChoiceCase{"NamedPort",
                   {"COM5", true, "", d2xx::FT_OK, 1},
                   Backend::Com,
                   {{"Driver: COM port COM5 (--port)\n", false}}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zjig::test
