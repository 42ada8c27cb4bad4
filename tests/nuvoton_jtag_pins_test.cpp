// The Nuvoton JTAG pin map parsed from a motherboard line.
#include "chips/nuvoton_jtag/pins.h"

#include <gtest/gtest.h>

#include <array>

#include "tests/wiring_support.h"

namespace zjig::test {
namespace {

// One program object serves all three parses, so the second check shows "default" replacing the
// values the first parse stored. A line that starts with a capitalised "Default" and has no TDO
// key gets a format error, not the default map.
TEST(ParseNuvotonPins, DefaultParsedOrFormatError) {
    ScriptedProgram s;
    // This is a reference into s.p, so it shows the result of each later parse without being
    // fetched again.
    auto& pins = NuvotonPins(s.p);
    EXPECT_EQ(ParseNuvotonPins(s.p, "FFC_PINS=26 JENK=5 TCK=14 TMS=15 TDI=16 TDO=8"),
              NuvParse::NuvParsed);
    EXPECT_EQ(
        (std::array<int, 6>{pins.FFC_PINS, pins.JENK, pins.TCK, pins.TMS, pins.TDI, pins.TDO}),
        (std::array<int, 6>{26, 5, 14, 15, 16, 8}));
    // "default" anywhere wins over the keys.
    EXPECT_EQ(ParseNuvotonPins(s.p, "X default FFC_PINS=26 JENK=5"), NuvParse::NuvDefault);
    EXPECT_EQ(
        (std::array<int, 6>{pins.FFC_PINS, pins.JENK, pins.TCK, pins.TMS, pins.TDI, pins.TDO}),
        (std::array<int, 6>{30, 7, 19, 20, 21, 10}));
    EXPECT_EQ(ParseNuvotonPins(s.p, "Default FFC_PINS=26 JENK=5 TCK=14 TMS=15 TDI=16"),
              NuvParse::NuvFormatError);
    // None of the three parses writes to the log, not even the refused one.
    EXPECT_TRUE(s.ui.Entries().empty());
}

}  // namespace
}  // namespace zjig::test
