// The ITE pin map: the parser of "MB connection ITE.txt" lines, the
// firmware's 'T' frames and pin frames, and the external ITE board's pin
// frames and supply answer.
#include "chips/ite/pins.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chips/ite/protocol.h"
#include "tests/support/script_driver.h"
#include "tests/wiring_support.h"
#include "wiring/ext_board.h"
#include "wiring/routing.h"

namespace zjig::test {
namespace {

// A complete pin line with every contact the parser needs and no FLASH token. The tests build
// their variants from it by replacing one token or appending one.
const char* kIteLine =
    "PD0=1 PD1=2 PD2=3 PD3=4 PD4=5 PD5=6 PD6=7 PD7=8 BUSY=11 STB=27 AFD=28 INIT=29 SLIN=30 "
    "KSI4=13 KSI5=14";

// flash192 is set before parsing to show that a line without FLASH=192 puts it back to false and
// flashKb to 128. Contacts() yields pointers in a fixed order: INIT, AFD, SLIN, STB, KSI4, KSI5,
// BUSY, then PD0 to PD7. That is why the values 29, 28, 30, 27, 13, 14, 11, 1…8 appear in this
// order. A good line logs nothing.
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

// Appending FLASH=192 to an otherwise valid line raises both flashKb and the flag, and logs the
// red warning.
TEST(ParseItePins, Flash192Warns) {
    ScriptedProgram s;
    ASSERT_TRUE(ParseItePins(s.p, std::string(kIteLine) + " FLASH=192"));
    EXPECT_EQ(ItePins(s.p).flashKb, 192);
    EXPECT_TRUE(ItePins(s.p).flash192);
    EXPECT_EQ(s.ui.LogText(colors::Red), "Warning! Selected FLASH ITE size 192KB\n");
}

// 0 and 33 both fail, and 32 passes, so PD0 must lie in 1..32 inclusive. Each case gets a fresh
// ScriptedProgram, so log entries from the previous case cannot satisfy HasEntry.
TEST(ParseItePins, Pd0OutsideOneToThirtyTwoIsRefused) {
    for (const char* pd0 : {"0", "33"}) {
        ScriptedProgram s;
        std::string line = kIteLine;
        // Replaces exactly the 5 characters "PD0=1", leaving the rest of the line intact.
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

// Each type writes its frame and returns the single answer byte. Of the seven types, only 2 and 3
// append the value argument 0x33 to their frame.
TEST(TFrames, CommandsByType) {
    const std::vector<std::pair<int, std::vector<uint8_t>>> cases = {
        {1, {0x54, 0x54}}, {2, {0x54, 0x41, 0x33}}, {3, {0x54, 0x44, 0x33}}, {4, {0x54, 0x52}},
        {5, {0x54, 0x53}}, {6, {0x54, 0x33}},       {7, {0x54, 0x39}},
    };
    for (const auto& [type, bytes] : cases) {
        SCOPED_TRACE(type);
        ScriptLink s;
        s.driver.answers = {{'o'}};
        EXPECT_EQ(TCommand(s.link, type, 0x33), 'o');
        EXPECT_EQ(s.driver.written, bytes);
    }
}

// For both 'e' and 'x' the value frame is never sent, so only the register frame is on the wire.
// With two 'o' answers both frames go out and the call succeeds. A refusal of the value frame
// ('e') still makes it fail.
TEST(TFrames, WriteRegSendsNoValueAfterARefusedRegister) {
    for (uint8_t refusal : {uint8_t{'e'}, uint8_t{'x'}}) {
        ScriptLink s;
        s.driver.answers = {{refusal}, {'o'}};
        EXPECT_FALSE(TWriteReg(s.link, 0x2F, 0x80));
        EXPECT_EQ(s.driver.written, (std::vector<uint8_t>{'T', 'A', 0x2F}));
    }
    ScriptLink s;
    s.driver.answers = {{'o'}, {'o'}};
    EXPECT_TRUE(TWriteReg(s.link, 0x2F, 0x80));
    EXPECT_EQ(s.driver.written, (std::vector<uint8_t>{'T', 'A', 0x2F, 'T', 'D', 0x80}));
    ScriptLink t;
    t.driver.answers = {{'o'}, {'e'}};
    EXPECT_FALSE(TWriteReg(t.link, 1, 2));
}

// Only '+' counts as acceptance. The three bytes are written unchanged whatever the answer.
TEST(SendFrame3, AcceptedOnlyWithPlus) {
    for (auto [answer, ok] : {std::pair<uint8_t, bool>{'+', true}, {'-', false}, {'*', false}}) {
        ScriptLink s;
        s.driver.answers = {{answer}};
        EXPECT_EQ(SendFrame3(s.link, 'I', 'N', 29), ok);
        EXPECT_EQ(s.driver.written, (std::vector<uint8_t>{'I', 'N', 29}));
    }
}

TEST(ExtBoardPowerIte, FirmwareFramesAndAnswers) {
    ScriptedProgram s;
    std::vector<uint8_t> answers = {'x', 'y', 'z'};
    size_t n = 0;
    // Every written frame gets the next answer in turn, so the answers line up with the frames in
    // written order.
    s.driver.onWrite = [&](ScriptDriver& d, const std::vector<uint8_t>&) {
        d.rx.push_back(answers[n++]);
    };
    // "ON" writes two frames and returns the answer to the second one. "OFF" writes one frame and
    // returns its answer.
    EXPECT_EQ(ExtBoardPowerIte(s.p, "ON"), 'y');  // the answer to 'T' '2'
    EXPECT_EQ(ExtBoardPowerIte(s.p, "OFF"), 'z');
    EXPECT_EQ(s.driver.written, (std::vector<uint8_t>{'T', '1', 'T', '2', 'T', '0'}));
}

// The two level patterns select plain or mirrored contact numbering. The responder answers 'S' 'r'
// frames with the four level bytes, 'T' '0' with '&', other three-byte frames with '+', and
// anything else with '*' or 'A'.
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
        ASSERT_TRUE(SendExtBoardSettings(s.p, ExternalRadioOf("ite"))) << mirrored;
        // Mirrored numbering maps contact c to 33 - c, for example m(4) is 29 and m(32) is 1.
        auto m = [&](int c) { return static_cast<uint8_t>(mirrored ? 33 - c : c); };
        const std::vector<std::vector<uint8_t>> expected = {
            {'T', 'S'},        {'I', 'N', m(4)},  {'D', 'S', m(5)},  {'A', 'S', m(3)},
            {'W', 'R', m(6)},  {'B', 'L', m(22)}, {'d', '0', m(32)}, {'d', '1', m(31)},
            {'d', '2', m(30)}, {'d', '3', m(29)}, {'d', '4', m(28)}, {'d', '5', m(27)},
            {'d', '6', m(26)}, {'d', '7', m(25)}, {'P', 'W', m(20)}, {'R', 'S', m(11)},
            {'Q', 'Q', 0x51},  {'T', '0'}};
        // Checked first so that the tail slice below never starts before frames.begin(). Only the
        // trailing frames are pinned down; earlier frames are not compared.
        ASSERT_GE(frames.size(), expected.size());
        EXPECT_EQ(std::vector<std::vector<uint8_t>>(
                      frames.end() - static_cast<long>(expected.size()), frames.end()),
                  expected);
        EXPECT_EQ(ItePins(s.p).KSI4, 13);  // left as it was
        // INIT takes the contact used by the 'I' 'N' frame, in both numberings.
        EXPECT_EQ(ItePins(s.p).INIT, m(4));
    }
}

// The supply-off frame answered 'e' instead of '&' makes the whole call fail without logging
// anything.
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
    EXPECT_FALSE(SendExtBoardSettings(s.p, ExternalRadioOf("ite")));
    EXPECT_TRUE(s.ui.Entries().empty());
}

}  // namespace
}  // namespace zjig::test
