/*
 * Decides whether the simulated ENE chip answers, from the attached bench and the CPLD's current
 * drive state. It also supplies the ENE demonstration wiring and the ENE named benches.
 */
#include "sim/ene/ene_reach.h"

#include "sim/bench.h"
#include "sim/ene/sim_ene.h"
#include "sim/wiring/cpld_view.h"

namespace zjig::sim {

namespace {
// The external ENE board's SPI contacts.
constexpr ExtSpiBoard kEneBoard{11, 20, 13, 14, 17, 12};
}  // namespace

bool EneReachable(const SimJig& jig) {
    const Cpld cpld(jig);
    const SimBench bench = GetBench(jig);
    // With an external board attached, the motherboard wiring is ignored. The chip answers only if
    // that board is the ENE board and its SPI contacts are reached.
    if (bench.attached == SimBench::Attached::ExternalBoard)
        return bench.external.family == kSimEneFamily &&
               ExtSpiBoardReached(bench.external, kEneBoard, cpld);
    const SimSignalWiring* w = bench.MotherboardWiring(kSimEneFamily);
    // A motherboard without "ene" wiring has no ENE chip to reach.
    if (!w) return false;
    // Over soldered wires the cable mapping plays no part; only the CPLD's reset state counts.
    if (bench.join == SimJoin::SolderedWires) return cpld.InResetState();
    // Maps a signal through the bench's cable to the JIG contact. For example, KSI4 sits at board
    // contact 5 in the demonstration wiring.
    auto at = [&](const char* signal) { return JigContactOf(bench, SignalContact(*w, signal)); };
    // All five conditions must hold; one wrong drive on any contact makes the chip unreachable.
    return cpld.Drives(at("KSO3"), kCpldZero) && cpld.Drives(at("KSI4"), kCpldOut2) &&
           cpld.ReadsBack(at("KSI7")) && cpld.Drives(at("KSI6"), kCpldOut1) &&
           cpld.Drives(at("KSI5"), kCpldOut0);
}

SimSignalWiring EneDemoWiring() {
    return {{"KSO3", 18}, {"KSI4", 5}, {"KSI7", 2}, {"KSI6", 3}, {"KSI5", 6}};
}

std::vector<SimNamedBench> EneBenches() {
    return {
        {"external-ene", [] { return ExternalBench(kSimEneFamily, false); }},
        {"external-ene-mirrored", [] { return ExternalBench(kSimEneFamily, true); }},
        {"motherboard-loose-contact", DefaultBench,
         "its ENE chip's data contact loose: every second read flips a bit",
         [](SimJig& jig) {
             // Read, change and write back, so any other faults already set on the chip are kept.
             SimEneFaults f = EneChip(jig).Faults();
             f.looseDataContact = true;
             EneChip(jig).SetFaults(f);
         }},
    };
}

}  // namespace zjig::sim
