/*
 * Builds the CPLD's contact routing, writes it to the jig and probes the external board's
 * orientation. Routing state and board state are kept per Program in slots looked up by name.
 * RouteSignal sets per-contact bits in three 4-byte masks (drive, select-high, select-low), or
 * sets the single input-select byte for an input signal. RoutingRegisters turns this into thirteen
 * register writes in one of two orders, and WriteRouting sends them. SendExtBoardSettings probes
 * the board, stores the orientation it finds and then hands the routing to the chosen family.
 */
#include "wiring/routing.h"

#include "app/log.h"
#include "app/program.h"
#include "link/protocol.h"

namespace zjig {

namespace {
const Program::StateKey kRoutingKey{"CPLD routing"};
const Program::StateKey kExtBoardKey{"external board"};
}  // namespace

CpldRouting& CpldRoutingOf(Program& p) { return OwnedState<CpldRouting>(p, kRoutingKey); }
ExtBoardState& ExtBoardOf(Program& p) { return OwnedState<ExtBoardState>(p, kExtBoardKey); }

// Contact c maps to byte (c-1)/8 and bit 1<<((c-1)%8): contact 9 gives byte 1 and bit 0x01, and
// contact 32 gives byte 3 and bit 0x80. Out of range, the outputs are left unchanged.
bool ContactBit(uint8_t contact, int& byteIndex, uint8_t& bit) {
    if (contact < 1 || contact > 32) return false;
    byteIndex = (contact - 1) / 8;
    bit = static_cast<uint8_t>(1u << ((contact - 1) % 8));
    return true;
}

// Example: with n 32, contact 1 becomes 32 and contact 13 becomes 20.
uint8_t MirrorContact(uint8_t contact, uint8_t n) { return static_cast<uint8_t>(n - contact + 1); }

void ClearRouting(CpldRouting& r) {
    r.driveMask.fill(0);
    r.selHighMask.fill(0);
    r.selLowMask.fill(0);
}

void RouteSignal(CpldRouting& r, Signal signal, uint8_t contact) {
    int i = 0;
    uint8_t b = 0;
    const bool inRange = ContactBit(contact, i, b);
    // Sets the drive bit and writes both select bits, clearing any that are not wanted, so routing
    // a contact again replaces its earlier code.
    auto drive = [&](bool high, bool low) {
        if (!inRange) return;
        r.driveMask[i] |= b;
        r.selHighMask[i] = high ? (r.selHighMask[i] | b) : (r.selHighMask[i] & ~b);
        r.selLowMask[i] = low ? (r.selLowMask[i] | b) : (r.selLowMask[i] & ~b);
    };
    switch (signal) {
        case Signal::D_FROM_ENE:
        case Signal::TDO_from_NUV:
            // Only one input contact is kept, and a later one replaces it. Bit 7 is set and the
            // low five bits hold the contact minus one, so contact 5 gives 0x84.
            r.inputSelect = static_cast<uint8_t>(0x80 | ((contact - 1) & 0x1F));
            return;
        case Signal::ZERO:
            // Held low: its code bits only ever set, whatever was routed before.
            if (!inRange) return;
            r.driveMask[i] |= b;
            r.selHighMask[i] |= b;
            r.selLowMask[i] |= b;
            return;
        case Signal::CLK_ENE:
        // The select codes as (high, low): clock/TMS (0,0), data to the board/TCK (0,1), CS/TDI
        // (1,0) and ZERO (1,1).
        case Signal::TMS: drive(false, false); return;
        case Signal::D_TO_ENE:
        case Signal::TCK: drive(false, true); return;
        case Signal::CS_ENE:
        case Signal::TDI_to_NUV: drive(true, false); return;
    }
}

// Thirteen writes: select-high bytes to 36..39 interleaved with select-low bytes to 32..35, the
// drive bytes to 16..19, and the input select to 64, which order B sends first and order A sends
// last.
std::array<std::array<uint8_t, 2>, 13> RoutingRegisters(const CpldRouting& r, WriteOrder order) {
    std::array<std::array<uint8_t, 2>, 13> regs{};
    size_t n = 0;
    auto put = [&](uint8_t reg, uint8_t value) { regs[n++] = {reg, value}; };
    if (order == WriteOrder::B) put(64, r.inputSelect);
    for (int i = 0; i < 4; ++i) {
        put(static_cast<uint8_t>(36 + i), r.selHighMask[i]);
        put(static_cast<uint8_t>(32 + i), r.selLowMask[i]);
    }
    for (int i = 0; i < 4; ++i) put(static_cast<uint8_t>(16 + i), r.driveMask[i]);
    if (order == WriteOrder::A) put(64, r.inputSelect);
    return regs;
}

void WriteRouting(JigLink& link, const CpldRouting& r, WriteOrder order) {
    for (const auto& [reg, value] : RoutingRegisters(r, order))
        SendJigCommand(link, Frame::WR_ALTERA_REG, reg, value);
}

uint8_t OrientationFromLevels(const std::array<uint8_t, 4>& levels) {
    uint8_t o = kExtNotFound;
    // Finding 31-32 low replaces kExtNotFound with kExtMirrored, and finding 1-2 low then adds
    // kExtStraight to whichever value is held.
    if ((levels[3] & 0xC0) == 0) o = kExtMirrored;                            // contacts 31, 32 low
    if ((levels[0] & 0x03) == 0) o = static_cast<uint8_t>(o + kExtStraight);  // contacts 1, 2 low
    return o;
}

bool RouteExternalSpiBoard(Program& p, const ExtSpiContacts& c, bool mirrored) {
    // A mirrored board maps contact x to 33-x, so 1 and 32 swap.
    auto at = [&](uint8_t x) { return mirrored ? static_cast<uint8_t>(33 - x) : x; };
    auto& r = CpldRoutingOf(p);
    // Clearing first means that no contact from an earlier routing stays driven.
    ClearRouting(r);
    RouteSignal(r, Signal::ZERO, at(c.zero1));
    RouteSignal(r, Signal::ZERO, at(c.zero2));
    RouteSignal(r, Signal::CS_ENE, at(c.cs));
    RouteSignal(r, Signal::D_FROM_ENE, at(c.dFrom));
    RouteSignal(r, Signal::D_TO_ENE, at(c.dTo));
    RouteSignal(r, Signal::CLK_ENE, at(c.clk));
    WriteRouting(p.link, r, WriteOrder::A);
    return true;
}

bool SendExtBoardSettings(Program& p, int boardType) {
    JigLink& link = p.link;
    // Probe: drive contacts 1 and 32 and read the contact levels; the board's
    // jumpers pull 1-2 (straight) or 31-32 (mirrored) low.
    SendJigCommand(link, Frame::RESET_ALTERA);
    // Registers 16 and 19 are drive bytes 0 and 3; bit 0x01 and bit 0x80 are contacts 1 and 32 in
    // ContactBit's layout.
    SendJigCommand(link, Frame::WR_ALTERA_REG, 16, 0x01);
    SendJigCommand(link, Frame::WR_ALTERA_REG, 19, 0x80);
    SendJigCommand(link, Frame::WR_ALTERA_REG, 64, 0xA0);
    SendJigCommand(link, Frame::RD_ALTERA_REG);
    // The first four reply bytes hold the contact levels, eight contacts per byte, in the same
    // layout as the masks.
    const std::array<uint8_t, 4> levels = {link.buffer[0], link.buffer[1], link.buffer[2],
                                           link.buffer[3]};
    // A second reset, so that the probe's routing does not stay in place.
    SendJigCommand(link, Frame::RESET_ALTERA);

    const uint8_t o = OrientationFromLevels(levels);
    // The orientation is stored even when the probe fails; ExtBoardPower reads it to choose the
    // supply contacts.
    ExtBoardOf(p).orientation = o;
    if (o == kExtNotFound) {
        AppendLog(p, "\n External board not found/connected!\n\n", colors::Red);
        return false;
    }
    if (o == kExtFault) {
        AppendLog(p, "\n External board fault (jmp 1-2 and 31-32)!\n\n", colors::Red);
        return false;
    }
    // The family is chosen by the board-type radio; the result is false when no family matches or
    // the family has no settings step.
    const Family* family = p.families.ByExternalRadio(boardType);
    if (family && family->externalBoardSettings)
        return family->externalBoardSettings(p, o == kExtMirrored);
    return false;
}

}  // namespace zjig
