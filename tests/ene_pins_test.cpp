// The ENE pin map parsed from a motherboard line and the ENE soldering
// window that follows the motherboard and cable lists.
#include "chips/ene/pins.h"

#include <gtest/gtest.h>

#include "tests/wiring_support.h"
#include "wiring/pin_map.h"

namespace zjig::test {
namespace {

// The line lacks KSI5, the third key after KSO3 and KSI4. Presetting KSI5 to 77 shows that parsing
// stops there without overwriting it, and it logs nothing.
TEST(ParseEnePins, StopsAtTheFirstMissingKeyKeepingEarlierValues) {
    ScriptedProgram s;
    s.p.form.SetText("ComboBox_MB", "B KSO3=9 KSI4=8 KSI6=4 KSI7=3");
    EnePins(s.p).KSI5 = 77;
    EXPECT_EQ(ParseEnePins(s.p), 1);
    const auto& pins = EnePins(s.p);
    EXPECT_EQ(pins.KSO3, 9);
    EXPECT_EQ(pins.KSI4, 8);
    EXPECT_EQ(pins.KSI5, 77);  // missing: left as it was
    EXPECT_TRUE(s.ui.Entries().empty());
}

// The motherboard list holds three lines: a full pin line, one whose KSO3 value is not a number,
// and one with no keys. Mode selection loads that list.
class SolderWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        s.dir.Write("MB connection ENE.txt",
                    std::string("LA-8681P (JKB1) KSO3=5 KSI4=4 KSI7=2 KSI6=3 KSI5=6\n"
                                "Broken KSO3=x KSI4=4 KSI7=2 KSI6=3 KSI5=6\n"
                                "No keys here\n"));
        SelectMode(s.p(), "ENE  (KB90XX)");
    }
    // Sets the cable item and fires the event, as choosing it in the window would. Item 1 is
    // soldering wires and item 6 is the 30-pin cable.
    void Cable(int item) {
        s.p().form.SetItemIndex("ComboBox_FFC", item);
        Fire(s.p(), Event::CableChosen);
    }
    void Board(int item) {
        s.p().form.SetItemIndex("ComboBox_MB", item);
        Fire(s.p(), Event::BoardChosen);
    }
    bool Shown() { return s.p().form.Visible("TENE_for_solder"); }
    SimProgram s;
};

// The window needs both the soldering choice and a board with all keys. Each caption shows the
// board's value for its own pin, not the order of the line, so KSI5 is "to 6".
TEST_F(SolderWindowTest, OpensOnceBothSolderingAndABoardAreChosen) {
    EXPECT_EQ(s.p().form.Text("KSO3"), "KSO3");  // design-time caption
    Cable(1);                                    // "Use soldering wires" before a board
    EXPECT_FALSE(Shown());
    Board(1);
    ASSERT_TRUE(Shown());
    EXPECT_TRUE(s.p().form.Enabled("BitBtn_SendSettings"));
    EXPECT_FALSE(s.p().form.Enabled("CheckBox_OneToOne"));
    EXPECT_EQ(s.p().form.Text("Label_MB_NAME"),
              "LA-8681P (JKB1) KSO3=5 KSI4=4 KSI7=2 KSI6=3 KSI5=6");
    EXPECT_EQ(s.p().form.Text("KSO3"), "to 5");
    EXPECT_EQ(s.p().form.Text("KSI4"), "to 4");
    EXPECT_EQ(s.p().form.Text("KSI5"), "to 6");
    EXPECT_EQ(s.p().form.Text("KSI6"), "to 3");
    EXPECT_EQ(s.p().form.Text("KSI7"), "to 2");
    Cable(6);  // "30 pin"
    EXPECT_FALSE(Shown());
    EXPECT_TRUE(s.p().form.Enabled("CheckBox_OneToOne"));
    Cable(1);
    EXPECT_TRUE(Shown());
    Board(3);  // a line without the keys
    EXPECT_FALSE(Shown());
    // Choosing the mode again closes the window without an error box.
    SelectMode(s.p(), "ENE  (KB90XX)");
    EXPECT_FALSE(Shown());
    EXPECT_TRUE(s.ui.ErrorBoxes().empty());
}

TEST_F(SolderWindowTest, MalformedLineShowsAnErrorBoxAndClosesTheWindow) {
    Cable(1);
    Board(1);
    ASSERT_TRUE(Shown());
    // The second line fails on KSO3. The box quotes the whole line and the key, then the window
    // closes.
    Board(2);
    EXPECT_FALSE(Shown());
    const auto boxes = s.ui.ErrorBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("Broken KSO3=x KSI4=4 KSI7=2 KSI6=3 KSI5=6"), std::string::npos);
    EXPECT_NE(boxes[0].find("\"KSO3=\""), std::string::npos);
}

}  // namespace
}  // namespace zjig::test
