// The CPLD as the connector sees it, for the reach tests of the families'
// sim modules (sim/<family>/): which JIG contacts the routing registers drive
// with which signal, which contact is read back as the chip's data, whether
// the soldering cable passes straight through, and which contacts get the
// external board's supply. The view is a snapshot of the registers.
#pragma once

#include <array>
#include <cstdint>

#include "sim/wiring/bench_setup.h"

namespace zjig::sim {

class SimJig;

// Signal codes of the CPLD's outputs (kCpldZero: held at logic 0).
inline constexpr int kCpldOut0 = 0, kCpldOut1 = 1, kCpldOut2 = 2, kCpldZero = 3;

class Cpld {
public:
    explicit Cpld(const SimJig& jig);
    explicit Cpld(const std::array<uint8_t, 256>& registers) : r_(registers) {}

    // The bit of a JIG contact (1..32) in the 4-byte mask starting at firstReg.
    bool Bit(uint8_t firstReg, uint8_t contact) const {
        if (contact < 1 || contact > 32) return false;
        return (r_[firstReg + (contact - 1) / 8] >> ((contact - 1) % 8)) & 1;
    }
    // Driven with signal code 0..3.
    bool Drives(uint8_t contact, int code) const {
        return Bit(16, contact) && Bit(36, contact) == ((code >> 1) & 1) &&
               Bit(32, contact) == (code & 1);
    }
    // Reads the contact back as the data from the chip, and leaves it undriven.
    bool ReadsBack(uint8_t contact) const {
        if (contact < 1 || contact > 32) return false;
        return r_[64] == (0x80 | (contact - 1)) && !Bit(16, contact);
    }
    // No contact driven or selected: the soldering cable passes straight through.
    bool InResetState() const {
        for (uint8_t reg : {16, 17, 18, 19, 32, 33, 34, 35, 36, 37, 38, 39, 64})
            if (r_[reg]) return false;
        return true;
    }
    bool Supplies(uint8_t contact) const { return Bit(8, contact); }
    uint8_t Register(uint8_t reg) const { return r_[reg]; }
    bool NoSupply() const { return !r_[8] && !r_[9] && !r_[10] && !r_[11]; }

private:
    std::array<uint8_t, 256> r_;
};

// An SPI adapter board's own contacts (straight numbering), as the ENE and
// Nuvoton external boards are built.
struct ExtSpiBoard {
    uint8_t ground1, ground2, cs, dFromChip, dToChip, clk;
};

// Whether the chip of an SPI adapter board plugged in as `board` is reached:
// its jumpers sound, its supply on, its grounds held at 0, CS, data to the
// chip and clock driven with their signals, its data read back.
bool ExtSpiBoardReached(const SimExternalBoard& board, const ExtSpiBoard& contacts,
                        const Cpld& cpld);

// The external board's supply through the CPLD supply mask.
bool ExternalSupplyOn(const SimJig& jig);

}  // namespace zjig::sim
