/*
 * Decides whether the simulated ITE chip can be reached by combining the bench description with
 * the firmware's held pins. A JIG without a completed pin setup is unreachable. On the external
 * ITE board, the board must be of the ITE family, without faulty jumpers and with its supply on,
 * and each of the board's contacts used here must be held under the right frame name. On a
 * motherboard joined by the keyboard cable, each of the fifteen signals in kPins is followed
 * through the wiring and cable to a JIG contact, which must hold that frame. IteBenches lists the
 * named ITE benches.
 */
#include "sim/ite/ite_reach.h"

#include <array>
#include <string>

#include "sim/bench.h"
#include "sim/ite/ite_firmware.h"
#include "sim/ite/sim_ite.h"
#include "sim/wiring/board_model.h"

namespace zjig::sim {

namespace {

// The external ITE board's own contacts (straight numbering).
struct ExtIteBoard {
    uint8_t init, afd, slin, stb, busy;
    std::array<uint8_t, 8> pd;
};
// The data contacts run downward: PD0 is board contact 32 and PD7 is 25.
constexpr ExtIteBoard kIteBoard{4, 5, 3, 6, 22, {32, 31, 30, 29, 28, 27, 26, 25}};

// The firmware's pin frame of each motherboard signal.
struct PinOfSignal {
    const char* frame;
    const char* signal;
};
constexpr PinOfSignal kPins[] = {
    {"IN", "INIT"}, {"DS", "AFD"},  {"AS", "SLIN"}, {"WR", "STB"}, {"K4", "KSI4"},
    {"K5", "KSI5"}, {"BL", "BUSY"}, {"d0", "PD0"},  {"d1", "PD1"}, {"d2", "PD2"},
    {"d3", "PD3"},  {"d4", "PD4"},  {"d5", "PD5"},  {"d6", "PD6"}, {"d7", "PD7"},
};

}  // namespace

bool IteReachable(const SimJig& jig) {
    const SimBench bench = GetBench(jig);
    const SimIteFirmware fw = IteFirmwareState(jig);
    if (!fw.pinsHeld) return false;
    auto held = [&](const std::string& frame, uint8_t contact) {
        return IteFirmwareHolds(fw, frame, contact);
    };
    if (bench.attached == SimBench::Attached::ExternalBoard) {
        const SimExternalBoard& b = bench.external;
        if (b.family != kSimIteFamily || b.faultyJumpers || !fw.supplyOn) return false;
        // Board contacts are turned into JIG contacts through ExtContact before the firmware's
        // held contacts are compared.
        auto at = [&](uint8_t c) { return ExtContact(b, c); };
        const ExtIteBoard& c = kIteBoard;
        for (int i = 0; i < 8; ++i)
            if (!held("d" + std::to_string(i), at(c.pd[static_cast<size_t>(i)]))) return false;
        // The external-board test checks IN, DS, AS, WR, BL and the data pins, plus PW and RS at
        // the two supply contacts; K4 and K5 are not checked here.
        return held("IN", at(c.init)) && held("DS", at(c.afd)) && held("AS", at(c.slin)) &&
               held("WR", at(c.stb)) && held("BL", at(c.busy)) && held("PW", at(kExtSupplyA)) &&
               held("RS", at(kExtSupplyB));
    }
    const SimSignalWiring* w = bench.MotherboardWiring(kSimIteFamily);
    // No ITE wiring, or any join other than the keyboard cable, makes the chip unreachable even
    // when the pins are held.
    if (!w || bench.join != SimJoin::KeyboardCable) return false;
    for (const PinOfSignal& p : kPins)
        if (!held(p.frame, JigContactOf(bench, SignalContact(*w, p.signal)))) return false;
    return true;
}

SimSignalWiring IteDemoWiring() {
    return {{"PD0", 1},  {"PD1", 2},   {"PD2", 3},   {"PD3", 4},   {"PD4", 5},
            {"PD5", 6},  {"PD6", 7},   {"PD7", 8},   {"BUSY", 11}, {"STB", 27},
            {"AFD", 28}, {"INIT", 29}, {"SLIN", 30}, {"KSI4", 13}, {"KSI5", 14}};
}

std::vector<SimNamedBench> IteBenches() {
    // The third entry sets no chip model, so the chip keeps whatever kind it was constructed or
    // last made as.
    return {{"motherboard-ite-8386", DefaultBench, "its ITE chip the 0x8386 with 192 KB",
             [](SimJig& jig) { IteChip(jig).Make8386(); }},
            {"motherboard-ite-8580", DefaultBench, "its ITE chip an IT8580",
             [](SimJig& jig) { IteChip(jig).Make8580(); }},
            {"external-ite", [] { return ExternalBench(kSimIteFamily, false); }}};
}

}  // namespace zjig::sim
