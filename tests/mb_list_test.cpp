// Motherboard connection lists: loading, value extraction, the example
// lists of the three families and the send button's enabling (the ENE, ITE
// and Nuvoton JTAG parsers and the ENE soldering window are tested with
// their families).
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "chips/ene/pins.h"
#include "chips/ite/pins.h"
#include "chips/nuvoton_jtag/pins.h"
#include "tests/wiring_support.h"
#include "wiring/pin_map.h"
#include "tests/support/case_name.h"

namespace zjig::test {
namespace {

using ::zjig::test::PrintTo;

// One row of the extraction table: the line, the key with its "=", the value expected, and whether
// a format error is expected instead of any value.
struct ExtractCase {
    const char* line;
    const char* key;
    std::optional<int> value;  // nullopt: key missing
    // When true, the row's value is not looked at: ExtractPinValue must throw MbListFormatError
    // for this line and key.
    bool formatError = false;
};

// Gives each parameterized row a readable name in the failure output, so a failing row is shown by
// its key and line rather than by its bytes.
void PrintTo(const ExtractCase& c, std::ostream* os) { *os << c.key << " in \"" << c.line << "\""; }

class ExtractPinValueTest : public ::testing::TestWithParam<ExtractCase> {};

// Error rows must throw. The exception must carry the line and the key both through its accessors
// and inside what(). FAIL is reached only when the call returns normally.
TEST_P(ExtractPinValueTest, FollowsTheOneOrTwoCharacterRule) {
    const ExtractCase& c = GetParam();
    if (c.formatError) {
        try {
            ExtractPinValue(c.line, c.key);
            FAIL() << "no format error for " << c.line;
        } catch (const MbListFormatError& e) {
            EXPECT_EQ(e.Line(), c.line);
            EXPECT_EQ(e.Key(), c.key);
            const std::string what = e.what();
            EXPECT_NE(what.find(c.line), std::string::npos) << what;
            EXPECT_NE(what.find(c.key), std::string::npos) << what;
        }
        // Error rows stop here so that their nullopt value is never compared with a real result.
        return;
    }
    auto v = ExtractPinValue(c.line, c.key);
    // This is an ASSERT, so the dereference of c.value below runs only when both sides hold a
    // value.
    ASSERT_EQ(v.has_value(), c.value.has_value()) << c.line;
    if (v) {
        EXPECT_EQ(*v, *c.value) << c.line;
    }
}

// Taken together, the rows give the rule: at most two digits are read right after the key. A
// single digit must be followed by a space or the line's end. A missing key is nullopt, while a
// present key with a bad value throws.
INSTANTIATE_TEST_SUITE_P(
    Lines, ExtractPinValueTest,
    ::testing::Values(ExtractCase{"MB KSO3=5 KSI4=6", "KSO3=", 5},   // one digit, then a space
                      ExtractCase{"MB KSO3=18 KSI5=6", "KSI5=", 6},  // one digit at the very end
                      ExtractCase{"MB KSO3=18 KSI5=6", "KSO3=", 18},
                      ExtractCase{"MB KSO3=123", "KSO3=", 12},        // a third digit is never read
                      ExtractCase{"KSO3=7", "KSO3=", 7},              // key at the start
                      ExtractCase{"MB KSO3=1 X KSO3=2", "KSO3=", 1},  // the first occurrence counts
                      ExtractCase{"MB kso3=5", "KSO3=", std::nullopt},  // keys are case-sensitive
                      ExtractCase{"MB KSI4=5", "KSO3=", std::nullopt},  // absent
                      ExtractCase{"MB KSO3=", "KSO3=", std::nullopt, true},    // nothing after "="
                      ExtractCase{"MB KSO3=A1", "KSO3=", std::nullopt, true},  // a letter
                      ExtractCase{"MB KSO3=5,KSI4=6", "KSO3=", std::nullopt,
                                  true},  // "5," is no number
                      ExtractCase{"MB KSO3= 5", "KSO3=", std::nullopt, true}));

// Zero comes back both for a value outside 1..32 (33 gives 0) and for a missing key ("PD1=" asked
// as "PD0="). A value that is no number throws instead.
TEST(ReadPinValue, AcceptsOnlyContactsOneToThirtyTwo) {
    EXPECT_EQ(ReadPinValue("PD0=0 X", "PD0="), 0);
    EXPECT_EQ(ReadPinValue("PD0=1 X", "PD0="), 1);
    EXPECT_EQ(ReadPinValue("PD0=32 X", "PD0="), 32);
    EXPECT_EQ(ReadPinValue("PD0=33 X", "PD0="), 0);
    EXPECT_EQ(ReadPinValue("PD1=3 X", "PD0="), 0);
    EXPECT_THROW(ReadPinValue("PD0=x", "PD0="), MbListFormatError);
}

// The size is the number that starts the cable item's text. Items that start with no number, such
// as "FFC pins" or the soldering item, give 0. Only the soldering item's text counts as soldering
// chosen.
TEST(CableSize, IsTheNumberOfTheCableItem) {
    EXPECT_EQ(CableSize("24 pin"), 24);
    EXPECT_EQ(CableSize("32 pin"), 32);
    EXPECT_EQ(CableSize("FFC pins"), 0);  // item 0 names no size
    EXPECT_EQ(CableSize("Use soldering wires"), 0);
    EXPECT_EQ(CableSize("9 pin"), 9);
    EXPECT_TRUE(SolderingChosen("Use soldering wires"));
    EXPECT_FALSE(SolderingChosen("30 pin"));
}

// ---- LoadMbList ----

TEST(LoadMbList, SameItemsForCrLfAndLfBlankLinesKeptLastUnterminatedLineDropped) {
    // The three texts use CR LF, LF, and LF with a stray CR inside a line. All of them must give
    // the same items: the blank line stays as an empty item, "B K\rSO3=2" comes out as "B KSO3=2",
    // and the last line without a line end is not listed.
    for (const char* text : {"A KSO3=1\r\n\r\nB KSO3=2\r\nC unterminated",
                             "A KSO3=1\n\nB KSO3=2\nC unterminated", "A KSO3=1\n\nB K\rSO3=2\nC"}) {
        ScriptedProgram s;
        s.dir.Write("MB connection ENE.txt", std::string(text));
        // 0 is the result for a list that was found and loaded.
        ASSERT_EQ(LoadMbList(s.p, BoardListOf("ene")), 0);
        EXPECT_EQ(s.p.form.Items("ComboBox_MB"),
                  (std::vector<std::string>{"Select MB", "A KSO3=1", "", "B KSO3=2"}))
            << text;
    }
}

// Loading a list returns the cable box to item 0, checks one-to-one again and selects the
// placeholder. The Nuvoton JTAG placeholder differs from ENE's "Select MB".
TEST(LoadMbList, ResetsTheChoicesAndNamesTheFirstItemPerFamily) {
    ScriptedProgram s;
    s.dir.Write("MB connection NUVOTON.txt", std::string("X default\n"));
    s.p.form.SetItemIndex("ComboBox_FFC", 4);
    s.p.form.SetChecked("CheckBox_OneToOne", false);
    ASSERT_EQ(LoadMbList(s.p, BoardListOf("nuvoton-jtag")), 0);
    EXPECT_EQ(s.p.form.Items("ComboBox_MB"),
              (std::vector<std::string>{"Select a MB here or now the default settings will be used",
                                        "X default"}));
    EXPECT_EQ(s.p.form.ItemIndex("ComboBox_MB"), 0);
    EXPECT_EQ(s.p.form.ItemIndex("ComboBox_FFC"), 0);
    EXPECT_TRUE(s.p.form.Checked("CheckBox_OneToOne"));
}

// An absent file returns 1 and does not clear or replace the earlier items.
TEST(LoadMbList, MissingFileLeavesTheListAsItWas) {
    ScriptedProgram s;
    s.p.form.SetItems("ComboBox_MB", {"Select MB", "old line"});
    EXPECT_EQ(LoadMbList(s.p, BoardListOf("ite")), 1);
    EXPECT_EQ(s.p.form.Items("ComboBox_MB"), (std::vector<std::string>{"Select MB", "old line"}));
}

// The selector text has two spaces, as the family item does. A missing list logs the file name in
// black after the red prefix, then the folder searched, and leaves the board box disabled.
TEST(LoadMbList, ModeSelectionReportsAMissingList) {
    SimProgram s;
    SelectMode(s.p(), "ITE  (IT8XXX)");
    EXPECT_TRUE(s.ui.HasEntry("Not found file: ", colors::Red));
    EXPECT_TRUE(s.ui.HasEntry("MB connection ITE.txt\n", colors::Black));
    EXPECT_NE(s.ui.LogText(colors::Black).find("Looked in: "), std::string::npos);
    EXPECT_FALSE(s.p().form.Enabled("ComboBox_MB"));
}

// The shipped example lists are copied into the program's folder. ENE's first example must parse
// to pins KSO3=18, KSI4=5, KSI5=6, KSI6=3 and KSI7=2. Every ITE example must parse. Nuvoton's
// first example gives the default settings and its second gives parsed pins.
TEST(ExampleLists, FirstLinesParseToTheSimulatedDefaultBench) {
    ScriptedProgram s;
    for (const char* family : {"ene", "ite", "nuvoton-jtag"}) {
        std::filesystem::copy_file(SourceData(BoardListOf(family).fileName),
                                   s.dir / BoardListOf(family).fileName);
    }
    ASSERT_EQ(LoadMbList(s.p, BoardListOf("ene")), 0);
    const auto ene = s.p.form.Items("ComboBox_MB");
    ASSERT_GE(ene.size(), 2u);
    for (size_t i = 1; i < ene.size(); ++i) EXPECT_NE(ene[i].find("(example)"), std::string::npos);
    s.p.form.SetItemIndex("ComboBox_MB", 1);
    ASSERT_EQ(ParseEnePins(s.p), 0);
    const auto& pins = EnePins(s.p);
    EXPECT_EQ((std::array<int, 5>{pins.KSO3, pins.KSI4, pins.KSI5, pins.KSI6, pins.KSI7}),
              (std::array<int, 5>{18, 5, 6, 3, 2}));

    ASSERT_EQ(LoadMbList(s.p, BoardListOf("ite")), 0);
    const auto ite = s.p.form.Items("ComboBox_MB");
    ASSERT_GE(ite.size(), 2u);
    for (size_t i = 1; i < ite.size(); ++i) {
        EXPECT_NE(ite[i].find("(example)"), std::string::npos);
        EXPECT_TRUE(ParseItePins(s.p, ite[i])) << ite[i];
    }
    ASSERT_EQ(LoadMbList(s.p, BoardListOf("nuvoton-jtag")), 0);
    const auto nuv = s.p.form.Items("ComboBox_MB");
    ASSERT_GE(nuv.size(), 3u);
    EXPECT_EQ(ParseNuvotonPins(s.p, nuv[1]), NuvParse::NuvDefault);
    EXPECT_EQ(ParseNuvotonPins(s.p, nuv[2]), NuvParse::NuvParsed);
}

// ---- parsers ----

// ---- the send button ----

struct EnableCase {
    const char* mode;
    int cableItem;
    int boardItem;
    bool sendEnabled;
    bool oneToOneEnabled;
};

// Rows are mode, cable item, board item, then the expected state of the send button and of
// one-to-one. Cable item 0 or board item 0 keeps send off, except for Nuvoton JTAG. ITE rejects
// cable item 1. ENE accepts it but then disables one-to-one, even with no board chosen.
TEST(UpdateSendSettingsEnable, FollowsModeCableAndBoard) {
    const EnableCase cases[] = {
        {"ITE  (IT8XXX)", 6, 1, true, true},   {"ITE  (IT8XXX)", 1, 1, false, true},
        {"ITE  (IT8XXX)", 0, 1, false, true},  {"ITE  (IT8XXX)", 6, 0, false, true},
        {"ENE  (KB90XX)", 6, 1, true, true},   {"ENE  (KB90XX)", 1, 1, true, false},
        {"ENE  (KB90XX)", 0, 1, false, true},  {"ENE  (KB90XX)", 6, 0, false, true},
        {"ENE  (KB90XX)", 1, 0, false, false}, {"Nuvoton JTAG", 0, 0, true, true},
    };
    for (const auto& c : cases) {
        ScriptedProgram s;
        const auto items = s.p.families.SelectorItems();
        // The mode is chosen by the position of its exact text among the selector items.
        s.p.form.SetItemIndex(
            "CBox_Selector",
            static_cast<int>(std::find(items.begin(), items.end(), c.mode) - items.begin()));
        s.p.form.SetItems("ComboBox_MB", {"Select MB", "B KSO3=1 KSI4=2 KSI5=3 KSI6=4 KSI7=5"});
        s.p.form.SetItemIndex("ComboBox_MB", c.boardItem);
        s.p.form.SetItemIndex("ComboBox_FFC", c.cableItem);
        // One-to-one starts enabled, and send starts opposite to the expected result, so each
        // expectation can only pass if UpdateSendSettingsEnable wrote that state itself.
        s.p.form.SetEnabled("CheckBox_OneToOne", true);
        s.p.form.SetEnabled("BitBtn_SendSettings", !c.sendEnabled);
        UpdateSendSettingsEnable(s.p);
        EXPECT_EQ(s.p.form.Enabled("BitBtn_SendSettings"), c.sendEnabled)
            << c.mode << " cable " << c.cableItem << " board " << c.boardItem;
        EXPECT_EQ(s.p.form.Enabled("CheckBox_OneToOne"), c.oneToOneEnabled)
            << c.mode << " cable " << c.cableItem << " board " << c.boardItem;
    }
}

}  // namespace
}  // namespace zjig::test
