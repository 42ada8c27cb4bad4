// The ITE pin map: the parser of "MB connection ITE.txt" lines, and the
// external ITE board's pin frames and supply answer.
#include "chips/ite/pins.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/wiring_support.h"
#include "wiring/ext_board.h"
#include "wiring/routing.h"

namespace zjig::test {
namespace {

const char* kIteLine =
    "PD0=1 PD1=2 PD2=3 PD3=4 PD4=5 PD5=6 PD6=7 PD7=8 BUSY=11 STB=27 AFD=28 INIT=29 SLIN=30 "
    "KSI4=13 KSI5=14";

TEST(ParseItePins, StoresTheFifteenContactsAnd128Kilobytes) {
    ScriptedProgram s;
    ItePins(s.p).flash192 = true;
    ASSERT_TRUE(ParseItePins(s.p, kIteLine));
    auto& pins = ItePins(s.p);
    std::vector<int> got;
    for (uint8_t* c : pins.Contacts()) got.push_back(*c);
    EXPECT_EQ(got, (std::vector<int>{29, 28, 30, 27, 13, 14, 11, 1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(pins.flashKb, 128);
    EXPECT_FALSE(pins.flash192);
    EXPECT_TRUE(s.ui.Entries().empty());
}

TEST(ParseItePins, Flash192Warns) {
    ScriptedProgram s;
    ASSERT_TRUE(ParseItePins(s.p, std::string(kIteLine) + " FLASH=192"));
    EXPECT_EQ(ItePins(s.p).flashKb, 192);
    EXPECT_TRUE(ItePins(s.p).flash192);
    EXPECT_EQ(s.ui.LogText(colors::Red), "Warning! Selected FLASH ITE size 192KB\n");
}

TEST(ParseItePins, Pd0OutsideOneToThirtyTwoIsRefused) {
    for (const char* pd0 : {"0", "33"}) {
        ScriptedProgram s;
        std::string line = kIteLine;
        line.replace(line.find("PD0=1"), 5, std::string("PD0=") + pd0);
        EXPECT_FALSE(ParseItePins(s.p, line)) << pd0;
        EXPECT_TRUE(s.ui.HasEntry("Information about the contact number is not found or false! ",
                                  colors::Red));
        EXPECT_TRUE(s.ui.HasEntry("PD0=\n", colors::Black));
    }
    ScriptedProgram s;
    std::string line = kIteLine;
    line.replace(line.find("PD0=1"), 5, "PD0=32");
    EXPECT_TRUE(ParseItePins(s.p, line));
    EXPECT_EQ(ItePins(s.p).PD[0], 32);
}

TEST(SendExtBoardSettings, IteBoardFramesSupplyOffAndAnswer) {
    for (bool mirrored : {false, true}) {
        ScriptedProgram s;
        s.levels = mirrored ? std::array<uint8_t, 4>{0xFF, 0xFF, 0xFF, 0x3F}
                            : std::array<uint8_t, 4>{0xFC, 0xFF, 0xFF, 0xFF};
        s.tAnswer = '*';
        ItePins(s.p).KSI4 = 13;
        std::vector<std::vector<uint8_t>> frames;
        s.driver.onWrite = [&](ScriptDriver& d, const std::vector<uint8_t>& f) {
            frames.push_back(f);
            if (f[0] == 'S' && f[1] == 'r')
                d.rx.insert(d.rx.end(), s.levels.begin(), s.levels.end());
            else if (f == std::vector<uint8_t>{'T', '0'})
                d.rx.push_back('&');
            else if (f.size() == 3 && f[0] != 'S')
                d.rx.push_back('+');
            else
                d.rx.push_back(f[0] == 'T' ? '*' : 'A');
        };
        ASSERT_TRUE(SendExtBoardSettings(s.p, kExtBoardIte)) << mirrored;
        auto m = [&](int c) { return static_cast<uint8_t>(mirrored ? 33 - c : c); };
        const std::vector<std::vector<uint8_t>> expected = {
            {'T', 'S'},        {'I', 'N', m(4)},  {'D', 'S', m(5)},  {'A', 'S', m(3)},
            {'W', 'R', m(6)},  {'B', 'L', m(22)}, {'d', '0', m(32)}, {'d', '1', m(31)},
            {'d', '2', m(30)}, {'d', '3', m(29)}, {'d', '4', m(28)}, {'d', '5', m(27)},
            {'d', '6', m(26)}, {'d', '7', m(25)}, {'P', 'W', m(20)}, {'R', 'S', m(11)},
            {'Q', 'Q', 0x51},  {'T', '0'}};
        ASSERT_GE(frames.size(), expected.size());
        EXPECT_EQ(std::vector<std::vector<uint8_t>>(
                      frames.end() - static_cast<long>(expected.size()), frames.end()),
                  expected);
        EXPECT_EQ(ItePins(s.p).KSI4, 13);  // left as it was
        EXPECT_EQ(ItePins(s.p).INIT, m(4));
    }
}

TEST(SendExtBoardSettings, IteBoardSupplyAnswerOtherThanAmpersandFails) {
    ScriptedProgram s;
    s.levels = {0xFC, 0xFF, 0xFF, 0xFF};
    s.driver.onWrite = [&](ScriptDriver& d, const std::vector<uint8_t>& f) {
        if (f[0] == 'S' && f[1] == 'r')
            d.rx.insert(d.rx.end(), s.levels.begin(), s.levels.end());
        else if (f == std::vector<uint8_t>{'T', 'S'})
            d.rx.push_back('*');
        else if (f == std::vector<uint8_t>{'T', '0'})
            d.rx.push_back('e');
        else
            d.rx.push_back(f.size() == 3 && f[0] != 'S' ? '+' : 'A');
    };
    EXPECT_FALSE(SendExtBoardSettings(s.p, kExtBoardIte));
    EXPECT_TRUE(s.ui.Entries().empty());
}

}  // namespace
}  // namespace zjig::test
