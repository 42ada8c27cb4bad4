// CPLD pin routing: which JIG contact the CPLD drives with which signal,
// which contact it reads back as the data from the chip, the cable mirroring
// rule, the external board's probe and configuration.
//
// Contacts count 1..32 on the JIG side. In every 32-contact mask contact k is
// bit (k-1) mod 8 of byte (k-1) div 8; a contact outside 1..32 sets no bit.
//
// CPLD registers ("WR_ALTERA_REG" register, value):
//   8..11   supply mask (external board only), contacts 1-8 .. 25-32
//   16..19  driveMask bytes 0..3: the contact is driven
//   32..35  selLowMask bytes 0..3: low bit of the driven contact's signal code
//   36..39  selHighMask bytes 0..3: high bit of the signal code
//   64      inputSelect: bit 7 a read-back contact is selected, bits 0..4 its
//           number minus 1; the external-board probe writes 0xA0
// Signal codes: 0 CLK_ENE/TMS, 1 D_TO_ENE/TCK, 2 CS_ENE/TDI_to_NUV, 3 ZERO
// (held at logic 0); D_FROM_ENE/TDO_from_NUV is the read-back.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

namespace zjig {

struct Program;
struct JigLink;

struct CpldRouting {
    std::array<uint8_t, 4> driveMask{};
    std::array<uint8_t, 4> selHighMask{};
    std::array<uint8_t, 4> selLowMask{};
    // Survives ClearRouting: keeps its last value until a read-back signal is
    // routed again.
    uint8_t inputSelect = 0;
};

// External-board orientation from the last probe.
enum ExtOrientation : uint8_t {
    kExtNotFound = 0,
    kExtMirrored = 1,
    kExtStraight = 2,
    kExtFault = 3,
};

struct ExtBoardState {
    std::atomic<uint8_t> orientation{kExtNotFound};
};

// The program's CPLD routing (what the next WriteRouting sends) and the
// external board's state.
CpldRouting& CpldRoutingOf(Program& p);
ExtBoardState& ExtBoardOf(Program& p);

// Byte and bit of a contact in a 32-contact mask; false outside 1..32.
bool ContactBit(uint8_t contact, int& byteIndex, uint8_t& bit);
// A mirrored cable of n contacts brings contact c to n - c + 1 (8-bit).
uint8_t MirrorContact(uint8_t contact, uint8_t n);

// Zeroes the three masks; inputSelect is left as it is.
void ClearRouting(CpldRouting& r);
// The signals the CPLD routes: ENE's (and the external board's) and Nuvoton
// JTAG's, under the names of the routing tables.
enum class Signal : uint8_t {
    CLK_ENE,
    D_TO_ENE,
    CS_ENE,
    D_FROM_ENE,
    ZERO,
    TMS,
    TCK,
    TDI_to_NUV,
    TDO_from_NUV,
};
// Routes a signal to a contact (a driven signal on a contact outside 1..32
// sets no bit).
void RouteSignal(CpldRouting& r, Signal signal, uint8_t contact);

enum class WriteOrder {
    A,  // 36, 32, 37, 33, 38, 34, 39, 35, 16, 17, 18, 19, 64 (ENE, external board)
    B,  // 64, 36, 32, 37, 33, 38, 34, 39, 35, 16, 17, 18, 19 (Nuvoton JTAG)
};
// The thirteen (register, value) pairs in the order given.
std::array<std::array<uint8_t, 2>, 13> RoutingRegisters(const CpldRouting& r, WriteOrder order);
// Writes the thirteen routing registers, each waiting for its acknowledgement.
void WriteRouting(JigLink& link, const CpldRouting& r, WriteOrder order);

// An SPI adapter board on the external connector, as a family declares it:
// its contacts for the straight orientation (mirrored: 33 - c).
struct ExtSpiContacts {
    uint8_t zero1, zero2, cs, dFrom, dTo, clk;
};
// Routes an SPI adapter board through the CPLD (the two held-low contacts,
// CS_ENE, D_FROM_ENE, D_TO_ENE, CLK_ENE; order A): a family's
// externalBoardSettings step for such a board. True.
bool RouteExternalSpiBoard(Program& p, const ExtSpiContacts& c, bool mirrored);
// Orientation from the four contact-level bytes of the probe.
uint8_t OrientationFromLevels(const std::array<uint8_t, 4>& levels);
// Probes and configures the external board of a type (the item index of
// the external board's choice); true on success. Logs its own failure
// messages. The board is configured by the family whose externalRadio it is
// (its externalBoardSettings step); a type no family configures fails.
bool SendExtBoardSettings(Program& p, int boardType);

}  // namespace zjig
