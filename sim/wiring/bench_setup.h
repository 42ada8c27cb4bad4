// What is attached to the simulated JIG's connector: a motherboard joined
// through its keyboard connector (a flat cable of some size, straight or
// mirrored) or through soldered wires, an external adapter board plugged in
// straight or mirrored, or nothing. Tests and the demonstration configure it;
// the board model (board_model.h) answers from it.
//
// The model of the connection:
// - Keyboard cable of N contacts: motherboard contact c arrives at JIG contact
//   c (straight) or N - c + 1 (mirrored); a contact beyond N is not connected.
//   A chip answers only when the CPLD drives each of its input signals with
//   the right signal code at the JIG contact its wiring implies, reads back
//   (register 64) the contact of its data output, and does not drive that
//   contact.
// - Soldered wires: the JIG's soldering cable is soldered to the chip's
//   signals, and the CPLD in its reset state (no contact driven, no read-back
//   selected) passes the soldering cable straight through; any routing
//   written to the CPLD cuts it off. The ENE on the board is reached so.
// - Which chips a motherboard carries and where their signals are is data
//   (SimMotherboard::wiring); each family's sim module (sim/<family>/) reads
//   it in its own reach test, built from the CPLD view of cpld_view.h.
// - Contact levels ('S' 'r'): every contact is pulled high; a contact the
//   CPLD drives ZERO reads low, and so does every driven contact while
//   register 64 has bit 5 set (the external-board probe's test drive).
// - External board: a jumper joins its contacts 1-2 (straight) or 31-32
//   (mirrored), so the probe, which drives contacts 1 and 32 low, reads the
//   pair low; a faulty board has both jumpers. Its chip is reached only
//   with its supply on (CPLD supply mask at the two supply contacts, or the
//   firmware's 'T' '1' then 'T' '2' for the ITE board) and its signals routed
//   at the board's contacts.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace zjig::sim {

class SimJig;

// Keyboard-connector contacts of one chip's programming signals, by the
// signal names of the family's motherboard list ("KSO3" -> 18).
using SimSignalWiring = std::map<std::string, uint8_t>;

struct SimMotherboard {
    std::string name;
    // The chips the board carries, by family id ("ene", "nuvoton-jtag",
    // "ite", "nuvoton-spi"): a family present carries that chip's wiring.
    // A family may carry no signals (the Nuvoton SPI flash is reached through
    // the JIG's soldering cable, not the keyboard connector).
    std::map<std::string, SimSignalWiring> wiring;

    // The wiring of a family's chip; nullptr when the board does not carry it.
    const SimSignalWiring* Wiring(const std::string& family) const;
};

// The keyboard-connector contact of a signal; 0 when the wiring lacks it.
uint8_t SignalContact(const SimSignalWiring& wiring, const std::string& signal);

enum class SimJoin { KeyboardCable, SolderedWires };
struct SimExternalBoard {
    // The family whose board it is, by family id: that family's reach test
    // finds its chip on it.
    std::string family;
    bool mirrored = false;
    // Both jumper pairs fitted: a faulty board whose chip never answers.
    bool faultyJumpers = false;
};

struct SimBench {
    enum class Attached { Nothing, Motherboard, ExternalBoard };
    Attached attached = Attached::Nothing;
    SimMotherboard board;
    SimJoin join = SimJoin::KeyboardCable;
    uint8_t cableContacts = 30;
    bool cableMirrored = false;
    SimExternalBoard external;
    // An LCD panel on the JIG's EDID connector (its own connector, beside
    // the keyboard cable); an empty bench carries none.
    bool edidPanel = true;

    // The board's wiring of a family's chip when a motherboard is attached
    // and carries it; nullptr otherwise.
    const SimSignalWiring* MotherboardWiring(const std::string& family) const;
};

// A bench that a name chooses (the terminal front end's --sim-bench).
struct SimNamedBench {
    const char* name;
    // What is attached.
    SimBench (*build)();
    // Shown in parentheses after the name in the usage text; nullptr: nothing.
    const char* note = nullptr;
    // Sets the JIG's chips up for this bench once it is attached (which chip
    // of a family the board carries, say); nullptr: the chips stay as they are.
    void (*prepare)(SimJig&) = nullptr;
};

// The demonstration motherboard without any chip: "LA-8681P (JKB1)" on a
// 30-contact straight cable. Each family adds its chip's wiring to it (see
// sim/bench.h, DefaultBench()).
SimBench DemoMotherboardBench();
// The external board of a family (by id), plugged in straight or mirrored.
SimBench ExternalBench(const std::string& family, bool mirrored);

// Replaces what is attached to the JIG (any thread).
void SetBench(SimJig& jig, const SimBench& bench);
SimBench GetBench(const SimJig& jig);

// The JIG contact a keyboard-connector contact arrives at through the bench's
// cable; 0 when it arrives nowhere.
uint8_t JigContactOf(const SimBench& bench, uint8_t keyboardContact);

// The JIG contact of an external board's own contact c (its straight
// numbering): a mirrored board puts it at 33 - c.
uint8_t ExtContact(const SimExternalBoard& board, uint8_t contact);

// The external board's supply contacts (straight numbering): the CPLD's
// supply mask switches them for the ENE and Nuvoton boards, the firmware's
// PW and RS pins for the ITE board.
inline constexpr uint8_t kExtSupplyA = 20, kExtSupplyB = 11;

}  // namespace zjig::sim
