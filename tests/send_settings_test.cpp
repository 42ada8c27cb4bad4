// "Send settings to the programmer" end to end on the simulated JIG: the
// chosen line, cable and 1-to-1 box become CPLD registers, ITE pin frames or
// external-board settings, every outcome is reported, and the simulated board
// answers only when the routing brings each signal to where it expects it.
#include "wiring/send_settings.h"

#include <gtest/gtest.h>

#include "chips/ene/pins.h"
#include "chips/ite/pins.h"
#include "link/protocol.h"
#include "sim/bench.h"
#include "sim/ene/ene_reach.h"
#include "sim/ite/ite_firmware.h"
#include "sim/ite/ite_reach.h"
#include "sim/nuvoton_jtag/nuvoton_jtag_reach.h"
#include "sim/nuvoton_spi/nuvoton_spi_reach.h"
#include "sim/wiring/board_model.h"
#include "tests/wiring_support.h"
#include "wiring/ext_board.h"
#include "wiring/routing.h"

namespace zjig::test {
namespace {

using sim::SimBench;

// First line of the ENE example list as it appears in ComboBox_MB. Its five contacts (KSO3=18,
// KSI4=5, KSI7=2, KSI6=3, KSI5=6) are the worked numbers behind the straight and mirrored CPLD
// pictures below.
const char* kEneLine = "LA-8681P (JKB1) KSO3=18 KSI4=5 KSI7=2 KSI6=3 KSI5=6 (example)";

// Fixture shared by every test here. It owns one SimProgram, and each helper reaches the program,
// the simulated JIG, the UI records or the test directory through it, so all helpers in one test
// see the same state.
class SendSettings : public ::testing::Test {
protected:
    Program& p() { return s.p(); }
    sim::SimJig& jig() { return *s.jig; }
    // Writes a one-line list for a family (besides the example lists).
    void List(const std::string& family, const std::string& text) {
        // The text may hold several lines. In the ENE and Nuvoton JTAG tests the first line of the
        // text is picked with item index 1, and index 0 of the Nuvoton JTAG combo is its default
        // pinout.
        s.dir.Write(BoardListOf(family).fileName, text);
    }
    void Send() {
        // The log is cleared before each send so Wire() holds only this send's bytes. Tests that
        // send twice would otherwise compare against both transfers.
        jig().Serial()->ClearHostWrittenLog();
        // Goes through the program's event handlers, the same path the button takes.
        // RegistersTheHandlersOfItsControls checks that SendSettings has a handler.
        Fire(p(), Event::SendSettings);
    }
    // Everything the host wrote since the last Send(), including a failure mark such as 'O' or the
    // end mark 'I'.
    std::vector<uint8_t> Wire() { return jig().Serial()->HostWrittenLog(); }
    // Reads the simulated CPLD's registers back into a CpldPicture so a test can compare the
    // routing with four contact pairs and one last contact instead of raw register bytes.
    CpldPicture Cpld() { return Picture(jig().CpldRegisters()); }
    // Rewires the simulated bench without sending anything. Reachability can then be probed under
    // another cable or join with the routing already in the CPLD.
    void Bench(const SimBench& b) { sim::SetBench(jig(), b); }
    SimBench Default() { return sim::DefaultBench(); }
    // Both conditions must hold: the driver has no open handle, and the program's own flag says
    // the link is closed. A leak in either one fails the check.
    bool LinkClosed() { return s.driver.OpenCount() == 0 && !p().link.isOpen; }
    Outcome Result() { return p().op.outcome; }

    // Declared after the helpers but used by all of them; each test gets a fresh one from the
    // fixture.
    SimProgram s;
};

// ---- ENE ----

TEST_F(SendSettings, EneStraightThirtyPinRoutesTheLineAndTheBoardAnswers) {
    CopyExampleList(s, "ene");
    // Arguments are mode, list item, cable and the 1-to-1 box; true means straight, false means
    // mirrored, as the CableCase table uses it.
    Choose(p(), "ENE  (KB90XX)", 1, "30 pin", true);
    ASSERT_EQ(p().form.Text("ComboBox_MB"), kEneLine);
    ASSERT_TRUE(p().form.Enabled("BitBtn_SendSettings"));
    ASSERT_FALSE(p().form.Enabled("BitBtn_READ"));
    Send();

    // Straight routing keeps the line's contacts as they are: KSO3=18, KSI4=5, KSI6=3 and KSI5=6
    // go into the pairs, and KSI7=2 is the last value.
    EXPECT_EQ(Cpld(), (CpldPicture{{{18, 3}, {5, 2}, {3, 1}, {6, 0}}, 2}));
    EXPECT_TRUE(sim::EneReachable(jig()));
    // 'B', 'S' 'R', thirteen registers in order A, 'I'.
    std::vector<uint8_t> wire = {'B', 'S', 'R'};
    // The expected bytes are built from the program's own routing in WriteOrder::A. The test
    // therefore checks the framing ('S','W', register, value for each) and the order, not the
    // register numbers.
    for (auto [reg, value] : RoutingRegisters(CpldRoutingOf(p()), WriteOrder::A))
        wire.insert(wire.end(), {'S', 'W', reg, value});
    wire.push_back('I');
    EXPECT_EQ(Wire(), wire);

    // The user's choice is logged as a black prefix followed by blue cable and board lines; the
    // soldering test checks that this prefix is absent there.
    EXPECT_TRUE(s.ui.HasEntry("User select   --> ", colors::Black));
    EXPECT_TRUE(s.ui.HasEntry("1 to 1 (30 pin FFC)\n", colors::Blue));
    EXPECT_TRUE(s.ui.HasEntry(std::string(kEneLine) + "\n", colors::Blue));
    EXPECT_TRUE(s.ui.HasEntry("Settings sent successfully!\n", colors::Black));
    EXPECT_TRUE(s.ui.HasEntry(
        "\n Check GND.\n Connect the motherboard power adapter.\n We are ready for reading or "
        "writing.\n\n",
        colors::Blue));
    // A successful ENE send sets SettingsSent and enables both READ and WRITE; every ENE failure
    // below leaves SettingsSent false.
    EXPECT_TRUE(p().SettingsSent);
    EXPECT_TRUE(p().form.Enabled("BitBtn_READ"));
    EXPECT_TRUE(p().form.Enabled("BitBtn_WRITE"));
    EXPECT_TRUE(p().form.Visible("RichEdit"));
    // The link is opened only for the transfer and is closed again even on success.
    EXPECT_TRUE(LinkClosed());
    EXPECT_EQ(Result(), Outcome::Succeeded);
}

TEST_F(SendSettings, EneMirroredRoutesTheMirroredContacts) {
    CopyExampleList(s, "ene");
    Choose(p(), "ENE  (KB90XX)", 1, "30 pin", false);
    Send();
    EXPECT_TRUE(s.ui.HasEntry("mirrored (30 pin FFC)\n", colors::Blue));
    // Mirroring on a 30-contact cable maps contact c to 30 - c + 1: 18→13, 5→26, 3→28, 6→25 and
    // 2→29.
    EXPECT_EQ(Cpld(), (CpldPicture{{{13, 3}, {26, 2}, {28, 1}, {25, 0}}, 29}));
    // A reference, so this checks that mirroring rewrote the program's stored pins, which later
    // reads and writes use.
    const auto& pins = EnePins(p());  // mirrored in place
    EXPECT_EQ((std::array<int, 5>{pins.KSO3, pins.KSI4, pins.KSI5, pins.KSI6, pins.KSI7}),
              (std::array<int, 5>{13, 26, 25, 28, 29}));
    // The bench's cable is straight: the chip does not answer ...
    EXPECT_FALSE(sim::EneReachable(jig()));
    // ... until the cable is a mirrored one.
    SimBench b = Default();
    // Only the mirroring changes; the default bench's cable keeps its contact count.
    b.cableMirrored = true;
    Bench(b);
    EXPECT_TRUE(sim::EneReachable(jig()));
}

// One row per cable test: the cable and box chosen in the form, the bench's cable size and
// mirroring, and whether the chip should then answer.
struct CableCase {
    const char* cable;
    bool oneToOne;
    uint8_t benchCable;
    bool benchMirrored;
    bool reachable;
};

// Gives gtest a readable parameter description for failure messages instead of a byte dump.
void PrintTo(const CableCase& c, std::ostream* os) {
    *os << c.cable << (c.oneToOne ? ", 1-to-1" : "") << "; bench: " << int(c.benchCable) << " pin"
        << (c.benchMirrored ? " mirrored" : "");
}

class EneCable : public SendSettings, public ::testing::WithParamInterface<CableCase> {};

// The send succeeds in every row, because the program cannot see the bench. Only the chip's answer
// tells a right wiring from a wrong one.
TEST_P(EneCable, OnlyTheRightCableAndBoxReachTheChip) {
    const CableCase& c = GetParam();
    CopyExampleList(s, "ene");
    SimBench b = Default();
    b.cableContacts = c.benchCable;
    b.cableMirrored = c.benchMirrored;
    Bench(b);
    Choose(p(), "ENE  (KB90XX)", 1, c.cable, c.oneToOne);
    Send();
    EXPECT_TRUE(p().SettingsSent);
    EXPECT_EQ(sim::EneReachable(jig()), c.reachable);
}

// Mirroring depends on the cable size: on a mirrored 24-pin choice KSO3=18 becomes 24 - 18 + 1 =
// 7, while a mirrored 30-contact bench carries 18 to 13, so that row fails. Straight contacts
// never move, so any size fits a straight cable.
INSTANTIATE_TEST_SUITE_P(
    Cables, EneCable,
    ::testing::Values(CableCase{"30 pin", true, 30, false, true},
                      CableCase{"30 pin", false, 30, true, true},
                      CableCase{"24 pin", true, 30, false, true},    // straight: any size fits
                      CableCase{"24 pin", false, 30, true, false},   // mirrored, wrong size
                      CableCase{"30 pin", true, 30, true, false},    // box ticked, cable mirrored
                      CableCase{"30 pin", false, 30, false, false},  // box unticked, cable straight
                      CableCase{"24 pin", false, 24, true, true},
                      CableCase{"32 pin", false, 32, true, true}));

// Soldered wires bypass the keyboard cable. After routing for the cable the chip cannot be
// reached, and only a CPLD reset reaches it.
TEST_F(SendSettings, EneSolderedWiresOnlyResetTheCpld) {
    CopyExampleList(s, "ene");
    SimBench b = Default();
    b.join = sim::SimJoin::SolderedWires;
    Bench(b);
    // A routing left from an earlier transfer cuts the soldering cable off.
    Choose(p(), "ENE  (KB90XX)", 1, "30 pin", true);
    Send();
    EXPECT_FALSE(sim::EneReachable(jig()));

    // Choosing soldering wires shows the TENE_for_solder panel.
    Choose(p(), "ENE  (KB90XX)", 1, "Use soldering wires", true);
    EXPECT_TRUE(p().form.Visible("TENE_for_solder"));
    s.ui.ClearRecords();
    Send();
    // Version request, CPLD reset and end mark only; no routing register is written.
    EXPECT_EQ(Wire(), (std::vector<uint8_t>{'B', 'S', 'R', 'I'}));
    EXPECT_TRUE(s.ui.HasEntry("The user chose programming with wire soldering!\n", colors::Red));
    EXPECT_TRUE(s.ui.HasEntry("Settings sent successfully!\n", colors::Black));
    // The soldering choice replaces the "User select" summary with its own red line.
    EXPECT_FALSE(s.ui.HasEntry("User select   --> ", colors::Black));
    EXPECT_TRUE(p().SettingsSent);
    EXPECT_TRUE(p().form.Enabled("BitBtn_READ"));
    EXPECT_TRUE(sim::EneReachable(jig()));
    // The keyboard cable is not reached with the CPLD reset.
    Bench(Default());
    EXPECT_FALSE(sim::EneReachable(jig()));
}

// Big uses contact 25 on a 24-pin cable, which is refused. Small uses 24, which is the last
// contact, and is accepted. Only the version request has gone out when the refusal comes.
TEST_F(SendSettings, EneContactBeyondTheCableIsRefusedAfterOpeningTheLink) {
    List("ene",
         "Big KSO3=25 KSI4=5 KSI7=2 KSI6=3 KSI5=6\nSmall KSO3=24 KSI4=5 KSI7=2 KSI6=3 KSI5=6\n");
    Choose(p(), "ENE  (KB90XX)", 1, "24 pin", true);
    Send();
    EXPECT_TRUE(s.ui.HasEntry("Please select big pins FFC!\n", colors::Red));
    // The refusal comes after the link is opened (the 'B') but before the CPLD reset.
    EXPECT_EQ(Wire(), (std::vector<uint8_t>{'B'}));
    EXPECT_FALSE(p().SettingsSent);
    EXPECT_FALSE(p().form.Enabled("BitBtn_READ"));
    EXPECT_TRUE(LinkClosed());
    EXPECT_EQ(Result(), Outcome::Failed);

    Choose(p(), "ENE  (KB90XX)", 2, "24 pin", true);
    Send();
    EXPECT_TRUE(p().SettingsSent);
}

// Item 1 has no KEY=value pairs at all, and item 2 lacks KSI7. Each failure has its own red
// message, and neither gets past the version request.
TEST_F(SendSettings, EneLineWithoutKeysOrWithAMissingKey) {
    List("ene", "Just a name\nNo KSI7 KSO3=18 KSI4=5 KSI6=3 KSI5=6\n");
    Choose(p(), "ENE  (KB90XX)", 1, "30 pin", true);
    Send();
    // LogText compares all of the red text, so it also proves that exactly one red message was
    // logged.
    EXPECT_EQ(s.ui.LogText(colors::Red), "Please select the correct settings MB!\n");
    EXPECT_EQ(Wire(), (std::vector<uint8_t>{'B'}));
    EXPECT_EQ(Result(), Outcome::Failed);

    s.ui.ClearRecords();
    Choose(p(), "ENE  (KB90XX)", 2, "30 pin", true);
    Send();
    EXPECT_EQ(s.ui.LogText(colors::Red), "Error. Not found settings for KSO or KSI\n");
    EXPECT_EQ(Wire(), (std::vector<uint8_t>{'B'}));
    EXPECT_FALSE(p().SettingsSent);
    EXPECT_TRUE(LinkClosed());
}

// A value that is not a number ("x5", an empty value, "1,") produces an error box naming both the
// line and the quoted key. Where parsing stops the wire depends on the family: ENE and ITE stop
// after 'B', and Nuvoton JTAG stops after its reset and SPI bytes.
TEST_F(SendSettings, MalformedValueShowsAnErrorBoxAndSendsNothingMore) {
    struct Case {
        const char* family;
        const char* mode;
        const char* line;
        const char* key;
        std::vector<uint8_t> wire;  // what reaches the JIG
    };
    const Case cases[] = {
        {"ene", "ENE  (KB90XX)", "Bad KSO3=18 KSI4=x5 KSI7=2 KSI6=3 KSI5=6", "KSI4=", {'B'}},
        {"ene", "ENE  (KB90XX)", "Bad KSO3=18 KSI4=5 KSI7=2 KSI6=3 KSI5=", "KSI5=", {'B'}},
        {"ite",
         "ITE  (IT8XXX)",
         "Bad PD0=1 PD1=2 PD2=3 PD3=4 PD4=5 PD5=6 PD6=7 PD7=8 BUSY=1, STB=27 AFD=28 INIT=29 "
         "SLIN=30 KSI4=13 KSI5=14",
         "BUSY=",
         {'B'}},
        // The Nuvoton sequence resets the CPLD before it parses the line.
        {"nuvoton-jtag",
         "Nuvoton JTAG",
         "Bad FFC_PINS=30 JENK=7 TCK=1x TMS=20 TDI=21 TDO=10",
         "TCK=",
         {'B', 'S', 'R', 'J', 'S'}},
    };
    for (const Case& c : cases) {
        s.ui.ClearRecords();
        List(c.family, std::string(c.line) + "\n");
        Choose(p(), c.mode, 1, "30 pin", true);
        // Counted relative to before this send, so boxes from earlier loop rounds don't matter:
        // each case must add exactly one.
        const size_t boxesBefore = s.ui.ErrorBoxes().size();
        Send();
        const auto boxes = s.ui.ErrorBoxes();
        ASSERT_EQ(boxes.size(), boxesBefore + 1) << c.line;
        EXPECT_NE(boxes.back().find(c.line), std::string::npos) << boxes.back();
        EXPECT_NE(boxes.back().find(std::string("\"") + c.key + "\""), std::string::npos)
            << boxes.back();
        EXPECT_EQ(Wire(), c.wire) << c.line;
        EXPECT_TRUE(LinkClosed()) << c.line;
        EXPECT_FALSE(p().SettingsSent) << c.line;
        EXPECT_EQ(Result(), Outcome::Failed) << c.line;
        // No part of the success report appears after a parse error.
        EXPECT_FALSE(s.ui.Contains("Settings sent successfully!")) << c.line;
    }
}

// ---- Nuvoton JTAG ----

TEST_F(SendSettings, NuvotonJtagDefaultPinoutStraightAndMirrored) {
    CopyExampleList(s, "nuvoton-jtag");
    SelectMode(p(), "Nuvoton JTAG");
    ASSERT_TRUE(p().form.Enabled("BitBtn_SendSettings"));
    // Index 0 is the default pinout, which is not a line of the list file.
    ASSERT_EQ(p().form.ItemIndex("ComboBox_MB"), 0);  // the first item uses the defaults
    Send();
    // Default pinout as routed: JENK=7, TCK=19, TMS=20 and TDI=21 in the pairs, and TDO=10 last.
    EXPECT_EQ(Cpld(), (CpldPicture{{{7, 3}, {19, 1}, {20, 0}, {21, 2}}, 10}));
    EXPECT_TRUE(sim::NuvotonJtagReachable(jig()));
    EXPECT_TRUE(s.ui.HasEntry("Selected default pinout MB for NUVOTON JTAG\n", colors::Blue));
    EXPECT_TRUE(s.ui.HasEntry("Selected 30 pin FFC (TYPE B)\n", colors::Blue));
    // 'B', reset, SPI on, register 64 first (order B), 'I'.
    const auto wire = Wire();
    // The total is 1 + 2 + 2 + 13*4 + 1 = 58 bytes: 'B', reset, SPI on, thirteen four-byte
    // register writes, and 'I'.
    ASSERT_EQ(wire.size(), 1u + 2 + 2 + 13 * 4 + 1);
    // Order B starts the register writes with register 64. The value is compared as sent.
    EXPECT_EQ(std::vector<uint8_t>(wire.begin(), wire.begin() + 9),
              (std::vector<uint8_t>{'B', 'S', 'R', 'J', 'S', 'S', 'W', 64, 0x89}));
    EXPECT_EQ(wire.back(), 'I');
    // A space, 31 '+' and a newline. The closing frame line differs from the opening one only by
    // an extra newline.
    const std::string plus = " " + std::string(31, '+') + "\n";
    EXPECT_TRUE(s.ui.HasEntry("Settings for NUVOTON send\n\n", colors::Blue));
    EXPECT_TRUE(s.ui.HasEntry(plus, colors::Red));
    EXPECT_TRUE(s.ui.HasEntry(
        " Now \n Please connect the power supply\n to the motherboard, then click\n", colors::Red));
    EXPECT_TRUE(s.ui.HasEntry(" *Check connection*\n", colors::Blue));
    EXPECT_TRUE(s.ui.HasEntry(plus + "\n", colors::Red));
    EXPECT_TRUE(p().SettingsSent);
    // Unlike ENE and ITE, a Nuvoton JTAG send leaves READ as it found it.
    EXPECT_FALSE(p().form.Enabled("BitBtn_READ"));  // left as it was
    EXPECT_EQ(Result(), Outcome::Succeeded);
    EXPECT_TRUE(LinkClosed());

    // Mirrored TYPE A on 30 contacts: 7→24, 19→12, 20→11, 21→10 and 10→21, by 30 - c + 1.
    p().form.SetItemIndex("ComboBox_MB", 1);  // the example line naming the default
    p().form.SetChecked("CheckBox_OneToOne", false);
    Send();
    EXPECT_TRUE(s.ui.HasEntry("Selected 30 pin FFC (TYPE A)\n", colors::Blue));
    EXPECT_EQ(Cpld(), (CpldPicture{{{24, 3}, {12, 1}, {11, 0}, {10, 2}}, 21}));
    EXPECT_FALSE(sim::NuvotonJtagReachable(jig()));
    SimBench b = Default();
    b.cableMirrored = true;
    Bench(b);
    EXPECT_TRUE(sim::NuvotonJtagReachable(jig()));
}

// TDO=30 does not fit FFC_PINS=24. The check runs after the reset and SPI bytes, and the transfer
// ends with the failure mark 'O'.
TEST_F(SendSettings, NuvotonJtagContactOutsideItsCableRoutesNothing) {
    List("nuvoton-jtag", "Far FFC_PINS=24 JENK=7 TCK=19 TMS=20 TDI=21 TDO=30\n");
    SelectMode(p(), "Nuvoton JTAG");
    p().form.SetItemIndex("ComboBox_MB", 1);
    Send();
    EXPECT_TRUE(s.ui.HasEntry(
        "Error. Contact 30 is not a contact of the 24 pin FFC -> Far FFC_PINS=24 JENK=7 TCK=19 "
        "TMS=20 TDI=21 TDO=30\n\n",
        colors::Red));
    EXPECT_EQ(Wire(), (std::vector<uint8_t>{'B', 'S', 'R', 'J', 'S', 'O'}));
    EXPECT_FALSE(p().SettingsSent);
    EXPECT_EQ(Result(), Outcome::Failed);
}

TEST_F(SendSettings, NuvotonJtagOwnPinoutAndFormatError) {
    List("nuvoton-jtag",
         "Board FFC_PINS=26 JENK=5 TCK=14 TMS=15 TDI=16 TDO=8\n"
         "No TDO FFC_PINS=30 JENK=7 TCK=19 TMS=20 TDI=21\n");
    SelectMode(p(), "Nuvoton JTAG");
    p().form.SetItemIndex("ComboBox_MB", 1);
    Send();
    EXPECT_TRUE(
        s.ui.HasEntry("Board FFC_PINS=26 JENK=5 TCK=14 TMS=15 TDI=16 TDO=8\n", colors::Black));
    EXPECT_TRUE(s.ui.HasEntry("Selected 26 pin FFC (TYPE B)\n", colors::Blue));
    EXPECT_EQ(Cpld(), (CpldPicture{{{5, 3}, {14, 1}, {15, 0}, {16, 2}}, 8}));
    EXPECT_FALSE(sim::NuvotonJtagReachable(jig()));  // not this bench's wiring

    s.ui.ClearRecords();
    p().form.SetItemIndex("ComboBox_MB", 2);
    Send();
    EXPECT_TRUE(s.ui.HasEntry("No TDO FFC_PINS=30 JENK=7 TCK=19 TMS=20 TDI=21\n", colors::Black));
    EXPECT_TRUE(
        s.ui.HasEntry("Error settings format -> No TDO FFC_PINS=30 JENK=7 TCK=19 TMS=20 TDI=21\n\n",
                      colors::Red));
    EXPECT_EQ(Wire(), (std::vector<uint8_t>{'B', 'S', 'R', 'J', 'S', 'O'}));
    EXPECT_FALSE(p().SettingsSent);
    EXPECT_EQ(Result(), Outcome::Failed);
    EXPECT_TRUE(LinkClosed());
}

// ---- ITE ----

TEST_F(SendSettings, IteStraightHandsTheContactsToTheFirmware) {
    CopyExampleList(s, "ite");
    Choose(p(), "ITE  (IT8XXX)", 1, "30 pin", true);
    ASSERT_TRUE(p().form.Enabled("BitBtn_SendSettings"));
    Send();
    const auto fw = sim::IteFirmwareState(jig());
    // ITE settings travel as named pin frames that the simulated firmware records in the order
    // received; the data frames d0 to d7 come last.
    EXPECT_EQ(fw.framesSeen, (std::vector<std::string>{"IN=29", "DS=28", "AS=30", "WR=27", "K4=13",
                                                       "K5=14", "BL=11", "d0=1", "d1=2", "d2=3",
                                                       "d3=4", "d4=5", "d5=6", "d6=7", "d7=8"}));
    EXPECT_TRUE(sim::IteReachable(jig()));
    EXPECT_TRUE(s.ui.HasEntry("Settings sent successfully!\n", colors::Black));
    EXPECT_TRUE(s.ui.HasEntry(
        "Check GND. Connect the motherboard power adapter.\nWe are ready for reading or writing.\n",
        colors::Blue));
    EXPECT_TRUE(p().SettingsSent);
    EXPECT_TRUE(p().form.Enabled("BitBtn_READ"));
    // The first example line sets a 128-kilobyte flash.
    EXPECT_EQ(ItePins(p()).flashKb, 128);
    EXPECT_EQ(Wire().back(), 'I');
    EXPECT_EQ(Result(), Outcome::Succeeded);
    EXPECT_TRUE(LinkClosed());

    // The second example line asks for the 192-kilobyte flash; it is wired
    // elsewhere, so the controller no longer answers.
    Choose(p(), "ITE  (IT8XXX)", 2, "30 pin", true);
    Send();
    // The 192 KB warning is red, and the choice is kept in ItePins.
    EXPECT_TRUE(s.ui.HasEntry("Warning! Selected FLASH ITE size 192KB\n", colors::Red));
    EXPECT_TRUE(ItePins(p()).flash192);
    EXPECT_FALSE(sim::IteReachable(jig()));
}

TEST_F(SendSettings, IteMirroredNeedsAMirroredCableOfTheRightSize) {
    CopyExampleList(s, "ite");
    SimBench b = Default();
    b.cableMirrored = true;
    Bench(b);
    Choose(p(), "ITE  (IT8XXX)", 1, "30 pin", false);
    Send();
    EXPECT_TRUE(s.ui.HasEntry("mirrored (30 pin FFC)\n", colors::Blue));
    // Mirrored on 30 contacts, INIT=29 becomes 2.
    EXPECT_EQ(ItePins(p()).INIT, 2);  // 30 - 29 + 1
    EXPECT_TRUE(sim::IteReachable(jig()));
    // A mirrored 32-pin choice puts INIT on 32 - 29 + 1 = 4, not 2. The send still succeeds, but
    // the bench's 30-contact cable no longer reaches the chip.
    Choose(p(), "ITE  (IT8XXX)", 1, "32 pin", false);
    Send();
    EXPECT_TRUE(p().SettingsSent);
    EXPECT_FALSE(sim::IteReachable(jig()));
}

// Contact 30 does not exist on a 28-contact cable, so the line is refused before any pin frame is
// sent.
TEST_F(SendSettings, IteMirroredContactBeyondTheCableIsRefused) {
    CopyExampleList(s, "ite");  // its first line uses contacts up to 30
    Choose(p(), "ITE  (IT8XXX)", 1, "28 pin", false);
    Send();
    EXPECT_TRUE(s.ui.HasEntry("Please select big pins FFC!\n", colors::Red));
    EXPECT_EQ(Wire(), (std::vector<uint8_t>{'B'}));
    // The firmware never saw a frame, so the refusal came before setup.
    EXPECT_TRUE(sim::IteFirmwareState(jig()).framesSeen.empty());
    EXPECT_FALSE(p().SettingsSent);
    EXPECT_EQ(Result(), Outcome::Failed);
    EXPECT_TRUE(LinkClosed());
    // Straight, a 28-contact cable cannot reach contact 30 either; a 30-contact one can.
    Choose(p(), "ITE  (IT8XXX)", 1, "28 pin", true);
    Send();
    EXPECT_FALSE(p().SettingsSent);
    Choose(p(), "ITE  (IT8XXX)", 1, "30 pin", true);
    Send();
    EXPECT_TRUE(p().SettingsSent);
}

// Contact 0 gets a message naming the key and the cable. A contact above the cable's size (31 on
// 30) gets the "big pins" message instead. Both come before any CPLD reset.
TEST_F(SendSettings, EneContactOutsideTheCableIsRefusedBeforeAnyRouting) {
    struct Case {
        const char* line;
        const char* cable;
        bool straight;
        const char* red;
    };
    const Case cases[] = {
        {"B KSO3=0 KSI4=5 KSI7=2 KSI6=3 KSI5=6", "30 pin", false,
         "Error. KSO3=0 is not a contact of the 30 pin FFC.\n"},
        {"B KSO3=18 KSI4=5 KSI7=0 KSI6=3 KSI5=6", "30 pin", true,
         "Error. KSI7=0 is not a contact of the 30 pin FFC.\n"},
        {"B KSO3=31 KSI4=5 KSI7=2 KSI6=3 KSI5=6", "30 pin", true, "Please select big pins FFC!\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // The list file is written directly with a CRLF ending. The expected messages show the
        // line is still parsed, so the trailing "\r" is not taken into KSI5.
        s.dir.Write("MB connection ENE.txt", std::string(c.line) + "\r\n");
        Choose(p(), "ENE  (KB90XX)", 1, c.cable, c.straight);
        // Cleared after Choose so that the red text holds only what Send logged.
        s.ui.ClearRecords();
        Send();
        EXPECT_EQ(s.ui.LogText(colors::Red), c.red);
        EXPECT_FALSE(p().SettingsSent);
        EXPECT_EQ(Result(), Outcome::Failed);
        EXPECT_TRUE(LinkClosed());
        // The version request only: no CPLD reset, no routing.
        EXPECT_EQ(Wire(), (std::vector<uint8_t>{'B'}));
    }
}

// A frame failure after an earlier success disables READ and WRITE again. A refused setup fails
// before any pin frame is sent.
TEST_F(SendSettings, IteFailedPinFrameOrRefusedSetup) {
    CopyExampleList(s, "ite");
    Choose(p(), "ITE  (IT8XXX)", 1, "30 pin", true);
    Send();
    ASSERT_TRUE(p().form.Enabled("BitBtn_READ"));

    sim::FailItePinFrame(jig(), "BL");
    s.ui.ClearRecords();
    Send();
    EXPECT_EQ(s.ui.LogText(colors::Red), "Protocol error when setting pins.\n");
    EXPECT_FALSE(p().form.Enabled("BitBtn_READ"));
    EXPECT_FALSE(p().form.Enabled("BitBtn_WRITE"));
    EXPECT_FALSE(p().SettingsSent);
    EXPECT_FALSE(sim::IteReachable(jig()));
    // Stopped at the failed frame: neither the data frames nor an end mark.
    const auto wire = Wire();
    // The last bytes are the failed frame itself, name then contact 11. Nothing follows it.
    EXPECT_EQ(std::vector<uint8_t>(wire.end() - 3, wire.end()),
              (std::vector<uint8_t>{'B', 'L', 11}));
    EXPECT_EQ(Result(), Outcome::Failed);
    EXPECT_TRUE(LinkClosed());

    sim::FailItePinFrame(jig(), "");
    sim::RefuseIteSetup(jig(), true);
    s.ui.ClearRecords();
    Send();
    EXPECT_EQ(s.ui.LogText(colors::Red), "Error when entering the setup mode.\n");
    // The transfer stops at entering setup: version, reset, then 'T','S'.
    EXPECT_EQ(Wire(), (std::vector<uint8_t>{'B', 'S', 'R', 'T', 'S'}));
    EXPECT_FALSE(p().SettingsSent);
    EXPECT_EQ(Result(), Outcome::Failed);
}

// ---- external board ----

struct ExtCase {
    // Index into RadioGroup_EXT_BOARD: 0 for the ENE board and 2 for the Nuvoton SPI board here;
    // ExternalIteBoardThroughTheFirmware uses 1.
    int radio;
    std::string family;  // whose board it is
    bool mirrored;
};

void PrintTo(const ExtCase& c, std::ostream* os) {
    *os << "radio " << c.radio << ", " << c.family << " board" << (c.mirrored ? ", mirrored" : "");
}

class ExternalBoardSettings : public SendSettings, public ::testing::WithParamInterface<ExtCase> {};

// The send button stays disabled until a board is chosen. A successful external send enables READ
// and WRITE but leaves SettingsSent false, and the board's orientation is stored atomically.
TEST_P(ExternalBoardSettings, BoardAnswersOnlyWithItsSupplyOn) {
    const ExtCase& c = GetParam();
    Bench(sim::ExternalBench(c.family, c.mirrored));
    SelectMode(p(), "External board");
    EXPECT_FALSE(p().form.Enabled("BitBtn_SendSettings"));
    p().form.SetItemIndex("RadioGroup_EXT_BOARD", c.radio);
    Fire(p(), Event::ExternalBoardChosen);
    EXPECT_TRUE(p().form.Enabled("BitBtn_SendSettings"));
    Send();
    EXPECT_TRUE(s.ui.HasEntry("Settings for external board sent successfully!\n", colors::Black));
    EXPECT_EQ(ExtBoardOf(p()).orientation.load(), c.mirrored ? kExtMirrored : kExtStraight);
    for (const char* b : {"BitBtn_Settings", "BitBtn_CheckConn", "BitBtn_READ", "BitBtn_WRITE"})
        EXPECT_TRUE(p().form.Enabled(b)) << b;
    EXPECT_FALSE(p().SettingsSent);
    EXPECT_EQ(Wire().back(), 'I');
    EXPECT_EQ(Result(), Outcome::Succeeded);
    EXPECT_TRUE(LinkClosed());

    // Probes whichever chip this row's board carries.
    auto reachable = [&] {
        return c.family == sim::kSimEneFamily ? sim::EneReachable(jig())
                                              : sim::NuvotonSpiReachable(jig());
    };
    // The settings alone leave the board unpowered. The chip answers only between ExtBoardPower
    // "ON" and "OFF", and both need an open link.
    EXPECT_FALSE(reachable());  // unpowered
    ASSERT_TRUE(OpenJigLink(p(), false));
    ExtBoardPower(p(), "ON");
    EXPECT_TRUE(sim::ExternalSupplyOn(jig()));
    EXPECT_TRUE(reachable());
    // The other family's chip is not on this board.
    EXPECT_FALSE(c.family == sim::kSimEneFamily ? sim::NuvotonSpiReachable(jig())
                                                : sim::EneReachable(jig()));
    ExtBoardPower(p(), "OFF");
    EXPECT_FALSE(reachable());
    CloseJigLink(p());
}

INSTANTIATE_TEST_SUITE_P(EneAndNuvoton, ExternalBoardSettings,
                         ::testing::Values(ExtCase{0, sim::kSimEneFamily, false},
                                           ExtCase{0, sim::kSimEneFamily, true},
                                           ExtCase{2, sim::kSimNuvotonSpiFamily, false},
                                           ExtCase{2, sim::kSimNuvotonSpiFamily, true}));

// The Nuvoton choice is sent to an ENE board, so even with the supply on the ENE chip stays
// silent.
TEST_F(SendSettings, ExternalWrongBoardTypeDoesNotReachTheChip) {
    Bench(sim::ExternalBench(sim::kSimEneFamily, false));
    SelectMode(p(), "External board");
    p().form.SetItemIndex("RadioGroup_EXT_BOARD", 2);  // Nuvoton chosen, ENE plugged in
    Fire(p(), Event::ExternalBoardChosen);
    Send();
    ASSERT_TRUE(OpenJigLink(p(), false));
    ExtBoardPower(p(), "ON");
    EXPECT_FALSE(sim::EneReachable(jig()));
    ExtBoardPower(p(), "OFF");
    CloseJigLink(p());
}

// Three benches that fail the same way: a default-constructed SimBench, the default keyboard bench
// with no external board, and an ENE board with faulty jumpers. READ is enabled beforehand to
// prove that the failure disables it. Each ends with 'O'.
TEST_F(SendSettings, ExternalBoardMissingOrFaulty) {
    struct Case {
        SimBench bench;
        const char* message;
    };
    SimBench faulty = sim::ExternalBench(sim::kSimEneFamily, false);
    faulty.external.faultyJumpers = true;
    SimBench nothing;
    for (const Case& c : {Case{nothing, "\n External board not found/connected!\n\n"},
                          Case{Default(), "\n External board not found/connected!\n\n"},
                          Case{faulty, "\n External board fault (jmp 1-2 and 31-32)!\n\n"}}) {
        Bench(c.bench);
        SelectMode(p(), "External board");
        p().form.SetEnabled("BitBtn_READ", true);
        p().form.SetItemIndex("RadioGroup_EXT_BOARD", 0);
        Fire(p(), Event::ExternalBoardChosen);
        s.ui.ClearRecords();
        Send();
        EXPECT_EQ(s.ui.LogText(colors::Red), c.message);
        EXPECT_EQ(Wire().back(), 'O');
        EXPECT_FALSE(p().form.Enabled("BitBtn_Settings"));
        EXPECT_FALSE(p().form.Enabled("BitBtn_READ"));
        EXPECT_FALSE(p().form.Enabled("BitBtn_WRITE"));
        EXPECT_FALSE(sim::EneReachable(jig()));
        EXPECT_EQ(Result(), Outcome::Failed);
        EXPECT_TRUE(LinkClosed());
    }
}

// An ITE external send clears a flash192 flag set earlier and leaves the firmware holding the
// pins. Power is switched through ExtBoardPowerIte, whose reply byte is '&' for both ON and OFF.
TEST_F(SendSettings, ExternalIteBoardThroughTheFirmware) {
    for (bool mirrored : {false, true}) {
        Bench(sim::ExternalBench(sim::kSimIteFamily, mirrored));
        SelectMode(p(), "External board");
        p().form.SetItemIndex("RadioGroup_EXT_BOARD", 1);
        Fire(p(), Event::ExternalBoardChosen);
        ItePins(p()).flash192 = true;
        Send();
        EXPECT_TRUE(
            s.ui.HasEntry("Settings for external board sent successfully!\n", colors::Black));
        EXPECT_FALSE(ItePins(p()).flash192);
        EXPECT_TRUE(sim::IteFirmwareState(jig()).pinsHeld);
        EXPECT_FALSE(sim::IteReachable(jig()));  // the settings leave the supply off
        ASSERT_TRUE(OpenJigLink(p(), false));
        EXPECT_EQ(ExtBoardPowerIte(p(), "ON"), '&');
        EXPECT_TRUE(sim::IteReachable(jig())) << mirrored;
        EXPECT_EQ(ExtBoardPowerIte(p(), "OFF"), '&');
        EXPECT_FALSE(sim::IteReachable(jig()));
        CloseJigLink(p());
    }
}

// ---- the button's surroundings ----

TEST_F(SendSettings, DoesNothingWhileAJobRuns) {
    CopyExampleList(s, "ene");
    Choose(p(), "ENE  (KB90XX)", 1, "30 pin", true);
    // While a job is set, the send handler writes nothing. The job is set back to idle afterwards
    // so the program is not left mid-job.
    p().CurrentJob.Set("READ_ENE");
    Send();
    p().CurrentJob.SetIdle();
    EXPECT_TRUE(Wire().empty());
    EXPECT_FALSE(p().SettingsSent);
}

TEST_F(SendSettings, LostJigEndsTheTransferWithAUsableWindow) {
    CopyExampleList(s, "ite");
    Choose(p(), "ITE  (IT8XXX)", 1, "30 pin", true);
    Send();
    ASSERT_TRUE(p().form.Enabled("BitBtn_READ"));
    s.ui.ClearRecords();
    // The JIG vanishes after the version request and the CPLD reset.
    jig().Serial()->UnplugAfterHostBytes(jig().Serial()->HostBytesWritten() + 3);
    Send();
    // Only the word "disconnected" is required of the red text.
    EXPECT_NE(s.ui.LogText(colors::Red).find("disconnected"), std::string::npos) << s.ui.LogText();
    EXPECT_FALSE(p().SettingsSent);
    EXPECT_FALSE(p().form.Enabled("BitBtn_READ"));
    EXPECT_TRUE(p().CurrentJob.Idle());
    EXPECT_FALSE(p().link.isOpen);
    EXPECT_EQ(Result(), Outcome::Failed);
}

// The four events must have handlers. The KSO/KSI labels start with their own names, and
// Label_MB_NAME holds kEneLine without its " (example)" suffix.
TEST_F(SendSettings, RegistersTheHandlersOfItsControls) {
    for (Event e :
         {Event::BoardChosen, Event::CableChosen, Event::SendSettings, Event::ExternalBoardChosen})
        EXPECT_TRUE(p().handlers.Has(e)) << static_cast<int>(e);
    for (const char* label : {"KSO3", "KSI4", "KSI5", "KSI6", "KSI7"})
        EXPECT_EQ(p().form.Text(label), label);
    EXPECT_EQ(p().form.Text("Label_MB_NAME"),
              "LA-8681P (JKB1) KSO3=18 KSI4=5 KSI7=2 KSI6=3 KSI5=6");
}

}  // namespace
}  // namespace zjig::test
