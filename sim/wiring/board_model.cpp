/*
 * Keeps one bench per JIG in module state behind a mutex: SetBench and GetBench copy it in and out
 * under that lock, and ExternalSupplyOn and the contactLevels hook read it the same way. The hook
 * that InstallWiringSim sets takes a snapshot of the CPLD registers first and then works out the
 * 'S' 'r' contact levels from the bench attached at that moment. The rest are helpers for the
 * families' reach tests: finding wiring, mapping cable and external-board contacts, and checking
 * an SPI adapter board's routing.
 */
#include "sim/wiring/board_model.h"

#include <mutex>

#include "sim/sim_jig.h"

namespace zjig::sim {

namespace {

// The mutex guards the bench, because SetBench may run on any thread while a level read or a
// supply check is using it.
struct SimWiring {
    std::mutex m;
    SimBench bench;
};

const SimJig::AttachmentKey kWiringKey{"board model"};

// This one SimWiring, found by kWiringKey, is what SetBench, GetBench, ExternalSupplyOn and the
// installed contactLevels hook all use.
SimWiring& Wiring(const SimJig& jig) { return ModuleState<SimWiring>(jig, kWiringKey); }

// Contact levels as 'S' 'r' reads them. Every contact is pulled high. A
// driven contact is low when it is driven ZERO, or whatever its signal while
// register 64 has bit 5 set (the probe's test drive). An external board's
// jumper joins 1-2 (straight) or 31-32 (mirrored): a contact whose jumper
// partner is low reads low too.
std::array<uint8_t, 4> ContactLevels(const SimBench& bench, const Cpld& cpld) {
    // Bit 5 (0x20) of register 64 is the probe's test drive: while it is set, every contact in the
    // drive mask at register 16 reads low, whatever signal drives it.
    const bool testDrive = cpld.Register(64) & 0x20;
    // Indexed by contact number 1..32; slot 0 stays unused.
    std::array<bool, 33> low{};
    for (uint8_t c = 1; c <= 32; ++c)
        low[c] = cpld.Drives(c, kCpldZero) || (testDrive && cpld.Bit(16, c));
    if (bench.attached == SimBench::Attached::ExternalBoard) {
        const SimExternalBoard& b = bench.external;
        // A jumper shorts its two contacts, so if either one is low, both read low.
        auto jumper = [&](uint8_t x, uint8_t y) {
            const bool l = low[x] || low[y];
            low[x] = low[y] = l;
        };
        // A straight board joins 1-2 and a mirrored board joins 31-32. For example, the probe
        // drives 1 and 32 low on a straight board, so 2 reads low and 31 stays high; a faulty
        // board has both jumpers, so 2 and 31 both read low.
        if (!b.mirrored || b.faultyJumpers) jumper(1, 2);
        if (b.mirrored || b.faultyJumpers) jumper(31, 32);
    }
    std::array<uint8_t, 4> levels{};
    for (uint8_t c = 1; c <= 32; ++c)
        if (!low[c]) levels[(c - 1) / 8] |= static_cast<uint8_t>(1u << ((c - 1) % 8));
    return levels;
}

}  // namespace

const SimSignalWiring* SimMotherboard::Wiring(const std::string& family) const {
    auto it = wiring.find(family);
    return it == wiring.end() ? nullptr : &it->second;
}

uint8_t SignalContact(const SimSignalWiring& wiring, const std::string& signal) {
    auto it = wiring.find(signal);
    return it == wiring.end() ? 0 : it->second;
}

const SimSignalWiring* SimBench::MotherboardWiring(const std::string& family) const {
    return attached == Attached::Motherboard ? board.Wiring(family) : nullptr;
}

SimBench DemoMotherboardBench() {
    SimBench b;
    b.attached = SimBench::Attached::Motherboard;
    b.board.name = "LA-8681P (JKB1)";
    b.join = SimJoin::KeyboardCable;
    b.cableContacts = 30;
    b.cableMirrored = false;
    return b;
}

SimBench ExternalBench(const std::string& family, bool mirrored) {
    SimBench b;
    b.attached = SimBench::Attached::ExternalBoard;
    b.external.family = family;
    b.external.mirrored = mirrored;
    return b;
}

void SetBench(SimJig& jig, const SimBench& bench) {
    auto& w = Wiring(jig);
    std::lock_guard lock(w.m);
    w.bench = bench;
}

SimBench GetBench(const SimJig& jig) {
    auto& w = Wiring(jig);
    std::lock_guard lock(w.m);
    return w.bench;
}

uint8_t ExtContact(const SimExternalBoard& b, uint8_t c) {
    // There is no range check, so callers pass contacts 1..32. Supply contact 20 maps to 13 and 11
    // maps to 22 on a mirrored board.
    return b.mirrored ? static_cast<uint8_t>(33 - c) : c;
}

Cpld::Cpld(const SimJig& jig) : r_(jig.CpldRegisters()) {}

bool ExtSpiBoardReached(const SimExternalBoard& b, const ExtSpiBoard& c, const Cpld& cpld) {
    // With both jumpers fitted, the chip never answers, whatever the routing.
    if (b.faultyJumpers) return false;
    auto at = [&](uint8_t x) { return ExtContact(b, x); };
    // Every contact is mapped through ExtContact, so a mirrored board is checked at the mirrored
    // positions.
    return cpld.Supplies(at(kExtSupplyA)) && cpld.Supplies(at(kExtSupplyB)) &&
           cpld.Drives(at(c.ground1), kCpldZero) && cpld.Drives(at(c.ground2), kCpldZero) &&
           cpld.Drives(at(c.cs), kCpldOut2) && cpld.ReadsBack(at(c.dFromChip)) &&
           cpld.Drives(at(c.dToChip), kCpldOut1) && cpld.Drives(at(c.clk), kCpldOut0);
}

uint8_t JigContactOf(const SimBench& bench, uint8_t c) {
    const uint8_t n = bench.cableContacts;
    // A cable wider than 32 contacts reaches nothing. With 30 mirrored contacts, contact 1 goes to
    // 30, contact 30 goes to 1, and contact 31 goes to 0.
    if (c < 1 || c > n || n > 32) return 0;
    return bench.cableMirrored ? static_cast<uint8_t>(n - c + 1) : c;
}

bool ExternalSupplyOn(const SimJig& jig) {
    const Cpld cpld(jig);
    auto& w = Wiring(jig);
    std::lock_guard lock(w.m);
    // With no external board attached, there is no supply to report.
    if (w.bench.attached != SimBench::Attached::ExternalBoard) return false;
    return cpld.Supplies(ExtContact(w.bench.external, kExtSupplyA)) &&
           cpld.Supplies(ExtContact(w.bench.external, kExtSupplyB));
}

void InstallWiringSim(SimJig& jig) {
    SimWiring& w = Wiring(jig);
    // The lambda keeps a reference to the module's SimWiring, so every later level read sees the
    // bench that SetBench last stored.
    jig.contactLevels = [&w](const SimJig& j) {
        // The register snapshot is taken before the lock; only the bench is read under it.
        const Cpld cpld(j);
        std::lock_guard lock(w.m);
        return ContactLevels(w.bench, cpld);
    };
}

}  // namespace zjig::sim
