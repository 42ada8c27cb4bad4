// CPLD routing: signal codes, mirroring, the register write orders as bytes
// on the wire, the external-board probe and supply.
#include "wiring/routing.h"

#include <gtest/gtest.h>

#include "link/protocol.h"
#include "tests/wiring_support.h"
#include "wiring/ext_board.h"

namespace zjig::test {
namespace {

using Mask = std::array<uint8_t, 4>;

// Contact c maps to byte (c-1)/8 and bit (c-1)%8 of each mask. Contact 1 is byte 0, bit 0 (0x01);
// contact 32 is byte 3, bit 7 (0x80).
TEST(RouteSignal, ZeroOnOneAndClockOnThirtyTwo) {
    CpldRouting r;
    RouteSignal(r, Signal::ZERO, 1);
    RouteSignal(r, Signal::CLK_ENE, 32);
    EXPECT_EQ(r.driveMask, (Mask{0x01, 0, 0, 0x80}));
    EXPECT_EQ(r.selHighMask, (Mask{0x01, 0, 0, 0}));
    // ZERO sets the contact in both select masks, while the clock leaves both clear; only
    // driveMask records contact 32.
    EXPECT_EQ(r.selLowMask, (Mask{0x01, 0, 0, 0}));
}

// Every output signal falls into one of four select pairs (high, low): (0,0), (0,1), (1,0) or
// (1,1). These pairs make up the codes shown by Picture in the tests below.
TEST(RouteSignal, SignalCodesAndReadBack) {
    struct Case {
        Signal signal;
        bool high, low;
    };
    for (const Case& c : {Case{Signal::CLK_ENE, false, false}, Case{Signal::TMS, false, false},
                          Case{Signal::D_TO_ENE, false, true}, Case{Signal::TCK, false, true},
                          Case{Signal::CS_ENE, true, false}, Case{Signal::TDI_to_NUV, true, false},
                          Case{Signal::ZERO, true, true}}) {
        CpldRouting r;
        RouteSignal(r, c.signal, 10);  // byte 1, bit 1
        EXPECT_EQ(r.driveMask, (Mask{0, 0x02, 0, 0})) << static_cast<int>(c.signal);
        EXPECT_EQ(r.selHighMask[1], c.high ? 0x02 : 0) << static_cast<int>(c.signal);
        EXPECT_EQ(r.selLowMask[1], c.low ? 0x02 : 0) << static_cast<int>(c.signal);
        // Output signals never touch inputSelect.
        EXPECT_EQ(r.inputSelect, 0) << static_cast<int>(c.signal);
    }
    CpldRouting r;
    RouteSignal(r, Signal::D_FROM_ENE, 7);
    // A read-back signal goes only to inputSelect, as the contact minus one with the top bit set:
    // contact 7 gives 0x80|6 = 0x86.
    EXPECT_EQ(r.inputSelect, 0x86);
    RouteSignal(r, Signal::TDO_from_NUV, 32);
    // A second read-back signal replaces the first: contact 32 gives 0x80|31 = 0x9F. Read-back
    // never sets a drive bit.
    EXPECT_EQ(r.inputSelect, 0x9F);
    EXPECT_EQ(r.driveMask, (Mask{}));
}

TEST(RouteSignal, LaterCallOverridesSelectBitsButZeroOnlySets) {
    CpldRouting r;
    RouteSignal(r, Signal::CS_ENE, 3);
    RouteSignal(r, Signal::D_TO_ENE, 3);
    // The later D_TO_ENE clears the high bit that CS_ENE set on the same contact, so a signal's
    // select bits are assigned, not added.
    EXPECT_EQ(r.selHighMask[0], 0);
    EXPECT_EQ(r.selLowMask[0], 0x04);
    RouteSignal(r, Signal::ZERO, 3);
    // ZERO only sets bits. Over D_TO_ENE it leaves the low bit and adds the high one, giving code
    // 3.
    EXPECT_EQ(r.selHighMask[0], 0x04);
    EXPECT_EQ(r.selLowMask[0], 0x04);
}

TEST(ClearRouting, ZeroesTheMasksAndKeepsTheReadBack) {
    CpldRouting r;
    RouteSignal(r, Signal::ZERO, 5);
    RouteSignal(r, Signal::D_FROM_ENE, 9);
    ClearRouting(r);
    EXPECT_EQ(r.driveMask, (Mask{}));
    EXPECT_EQ(r.selHighMask, (Mask{}));
    EXPECT_EQ(r.selLowMask, (Mask{}));
    // ClearRouting zeroes the three masks but leaves inputSelect as contact 9 set it: 0x80|8 =
    // 0x88.
    EXPECT_EQ(r.inputSelect, 0x88);
}

TEST(MirrorContact, NMinusCPlusOneInEightBits) {
    // For a cable of n contacts, contact c becomes n-c+1: 30-7+1 = 24.
    EXPECT_EQ(MirrorContact(7, 30), 24);
    EXPECT_EQ(MirrorContact(30, 30), 1);
    EXPECT_EQ(MirrorContact(1, 24), 24);
    // A contact beyond a 24-contact cable lands on 0: no bit, and for the
    // read-back contact 32.
    EXPECT_EQ(MirrorContact(25, 24), 0);
    CpldRouting r;
    RouteSignal(r, Signal::CLK_ENE, MirrorContact(25, 24));
    EXPECT_EQ(r.driveMask, (Mask{}));
    RouteSignal(r, Signal::D_FROM_ENE, MirrorContact(25, 24));
    EXPECT_EQ(r.inputSelect, 0x9F);
}

// Builds the bytes of register writes, each sent as 'S', 'W', register, value.
std::vector<uint8_t> RegisterFrames(std::initializer_list<std::pair<int, int>> regs) {
    std::vector<uint8_t> out;
    for (auto [reg, value] : regs) {
        out.insert(out.end(), {'S', 'W', static_cast<uint8_t>(reg), static_cast<uint8_t>(value)});
    }
    return out;
}

// Each mask byte is given a distinct value, so any misplaced register shows up in the byte
// comparison.
TEST(WriteRouting, OrdersAAndBOnTheWire) {
    CpldRouting r;
    r.driveMask = {0x11, 0x12, 0x13, 0x14};
    r.selLowMask = {0x21, 0x22, 0x23, 0x24};
    r.selHighMask = {0x31, 0x32, 0x33, 0x34};
    r.inputSelect = 0x85;
    {
        ScriptedProgram s;
        WriteRouting(s.p.link, r, WriteOrder::A);
        // Order A interleaves the high select bytes (registers 36..39) with the low ones (32..35),
        // then writes the drive bytes (16..19), and sends inputSelect to register 64 last.
        EXPECT_EQ(s.driver.written, RegisterFrames({{36, 0x31},
                                                    {32, 0x21},
                                                    {37, 0x32},
                                                    {33, 0x22},
                                                    {38, 0x33},
                                                    {34, 0x23},
                                                    {39, 0x34},
                                                    {35, 0x24},
                                                    {16, 0x11},
                                                    {17, 0x12},
                                                    {18, 0x13},
                                                    {19, 0x14},
                                                    {64, 0x85}}));
        // Every write waited for its acknowledgement.
        EXPECT_TRUE(s.driver.rx.empty());
    }
    {
        ScriptedProgram s;
        WriteRouting(s.p.link, r, WriteOrder::B);
        // Order B is order A with the inputSelect write moved to the front.
        EXPECT_EQ(s.driver.written, RegisterFrames({{64, 0x85},
                                                    {36, 0x31},
                                                    {32, 0x21},
                                                    {37, 0x32},
                                                    {33, 0x22},
                                                    {38, 0x33},
                                                    {34, 0x23},
                                                    {39, 0x34},
                                                    {35, 0x24},
                                                    {16, 0x11},
                                                    {17, 0x12},
                                                    {18, 0x13},
                                                    {19, 0x14}}));
    }
}

// The scripted JIG acknowledges only the first four writes.
TEST(WriteRouting, AMissingAcknowledgementEndsTheWait) {
    ScriptedProgram s;
    int frames = 0;
    s.driver.onWrite = [&](ScriptDriver& d, const std::vector<uint8_t>&) {
        if (++frames < 5) d.rx.push_back('A');
    };
    CpldRouting r;
    EXPECT_THROW(WriteRouting(s.p.link, r, WriteOrder::A), JigNoAnswer);
    // The fifth write finds no acknowledgement and ends the routing with JigNoAnswer. No further
    // frames follow an unanswered one.
    EXPECT_EQ(frames, 5);
}

// The probe resets the CPLD, writes registers 16, 19 and 64, reads the levels back with 'S' 'r',
// and resets again.
const std::vector<uint8_t> kProbe = {'S',  'R', 'S', 'W', 16,   0x01, 'S', 'W', 19,
                                     0x80, 'S', 'W', 64,  0xA0, 'S',  'r', 'S', 'R'};

// s.levels are the four bytes the probe's read-back answers with. Only bytes 0 and 3 decide the
// orientation.
TEST(SendExtBoardSettings, ProbeAnswersGiveTheOrientation) {
    struct Case {
        uint8_t byte0, byte3;
        uint8_t orientation;
        const char* message;  // red, nullptr when found
    };
    // With contact c at byte (c-1)/8, bit (c-1)%8, byte 0's low two bits are contacts 1-2 and byte
    // 3's top two bits are contacts 31-32. When only 1-2 read low the board is straight; only
    // 31-32 low means mirrored; both low is a fault. When neither pair reads low, the board is not
    // found.
    const Case cases[] = {
        {0xFC, 0xFF, kExtStraight, nullptr},
        {0xFF, 0x3F, kExtMirrored, nullptr},
        {0xFC, 0x3F, kExtFault, "\n External board fault (jmp 1-2 and 31-32)!\n\n"},
        {0xFF, 0xFF, kExtNotFound, "\n External board not found/connected!\n\n"},
        {0xFE, 0x7F, kExtNotFound,
         "\n External board not found/connected!\n\n"},  // one contact of each pair
    };
    for (const Case& c : cases) {
        ScriptedProgram s;
        s.levels = {c.byte0, 0x00, 0x00, c.byte3};
        const bool ok = SendExtBoardSettings(s.p, ExternalRadioOf("ene"));
        EXPECT_EQ(ExtBoardOf(s.p).orientation.load(), c.orientation);
        EXPECT_EQ(ok, c.message == nullptr);
        if (c.message) {
            EXPECT_EQ(s.ui.LogText(colors::Red), c.message);
            // Nothing routed: the CPLD is left reset after the probe.
            EXPECT_EQ(s.driver.written, kProbe);
        }
    }
}

TEST(SendExtBoardSettings, EneBoardMirroredRouting) {
    ScriptedProgram s;
    // Byte 3 at 0x3F pulls contacts 31-32 low, so the board reads as mirrored.
    s.levels = {0xFF, 0xFF, 0xFF, 0x3F};
    ASSERT_TRUE(SendExtBoardSettings(s.p, ExternalRadioOf("ene")));
    CpldRouting expected;
    RouteSignal(expected, Signal::ZERO, 22);
    RouteSignal(expected, Signal::ZERO, 13);
    RouteSignal(expected, Signal::CS_ENE, 20);
    RouteSignal(expected, Signal::D_FROM_ENE, 19);
    RouteSignal(expected, Signal::D_TO_ENE, 16);
    RouteSignal(expected, Signal::CLK_ENE, 21);
    // The expected wire bytes are the probe followed by the routing registers in order A.
    std::vector<uint8_t> frames = kProbe;
    for (auto [reg, value] : RoutingRegisters(expected, WriteOrder::A))
        frames.insert(frames.end(), {'S', 'W', reg, value});
    EXPECT_EQ(s.driver.written, frames);
    std::array<uint8_t, 256> regs{};
    for (auto [reg, value] : RoutingRegisters(CpldRoutingOf(s.p), WriteOrder::A)) regs[reg] = value;
    // Picture lists (contact, code) pairs and the read-back contact. The codes follow the select
    // pairs: ZERO gives 3, CS_ENE 2, D_TO_ENE 1 and CLK_ENE 0, with the read-back on contact 19.
    EXPECT_EQ(Picture(regs), (CpldPicture{{{22, 3}, {13, 3}, {20, 2}, {16, 1}, {21, 0}}, 19}));
}

TEST(SendExtBoardSettings, NuvotonBoardStraightRoutingAndUnknownType) {
    ScriptedProgram s;
    // Byte 0 at 0xFC pulls contacts 1-2 low, so the board reads as straight.
    s.levels = {0xFC, 0xFF, 0xFF, 0xFF};
    ASSERT_TRUE(SendExtBoardSettings(s.p, ExternalRadioOf("nuvoton-spi")));
    std::array<uint8_t, 256> regs{};
    for (auto [reg, value] : RoutingRegisters(CpldRoutingOf(s.p), WriteOrder::A)) regs[reg] = value;
    EXPECT_EQ(Picture(regs), (CpldPicture{{{11, 3}, {20, 3}, {7, 2}, {10, 1}, {8, 0}}, 18}));

    ScriptedProgram none;
    none.levels = {0xFC, 0xFF, 0xFF, 0xFF};
    // With an unknown type (-1), the probe still runs, but the call fails with nothing routed and
    // no log line, unlike a board that is missing.
    EXPECT_FALSE(SendExtBoardSettings(none.p, -1));
    EXPECT_EQ(none.driver.written, kProbe);
    EXPECT_TRUE(none.ui.Entries().empty());
}

TEST(ExtBoardPower, SupplyRegistersByOrientation) {
    struct Case {
        uint8_t orientation;
        std::vector<uint8_t> on;
    };
    // A board that was not found is powered like a straight one; only a mirrored board uses the
    // other registers and bits.
    for (const Case& c : {Case{kExtStraight, RegisterFrames({{10, 0x08}, {9, 0x04}})},
                          Case{kExtMirrored, RegisterFrames({{9, 0x10}, {10, 0x20}})},
                          Case{kExtNotFound, RegisterFrames({{10, 0x08}, {9, 0x04}})}}) {
        ScriptedProgram s;
        ExtBoardOf(s.p).orientation = c.orientation;
        ExtBoardPower(s.p, "ON");
        EXPECT_EQ(s.driver.written, c.on) << int(c.orientation);
        s.driver.written.clear();
        ExtBoardPower(s.p, "OFF");
        // Power off zeroes registers 8 to 11 whatever the orientation.
        EXPECT_EQ(s.driver.written, RegisterFrames({{8, 0}, {9, 0}, {10, 0}, {11, 0}}));
    }
}

TEST(IsExternalMode, ByTheSelectorText) {
    ScriptedProgram s;
    EXPECT_FALSE(IsExternalMode(s.p));
    // Selecting item 8 of "CBox_Selector" makes the mode external; the fresh program starts with
    // any other item.
    s.p.form.SetItemIndex("CBox_Selector", 8);
    EXPECT_TRUE(IsExternalMode(s.p));
}

}  // namespace
}  // namespace zjig::test
