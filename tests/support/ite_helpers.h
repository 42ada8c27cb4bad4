// Helpers for the ITE tests: a program on a simulated JIG with an ITE chip,
// set to the ITE mode (settings sent for a line of the example list) or to
// the external ITE board, and readers of the wire traffic.
#pragma once

#include <string>
#include <vector>

#include "app/operation.h"
#include "sim/bench.h"
#include "sim/ite/ite_firmware.h"
#include "sim/ite/ite_reach.h"
#include "sim/ite/sim_ite.h"
#include "sim/wiring/board_model.h"
#include "tests/support/ene_helpers.h"
#include "tests/support/family_rig.h"

namespace zjig::test {

// The wiring of the example ITE list's second line ("FLASH=192").
inline sim::SimSignalWiring IteLineBWiring() {
    return {{"PD0", 3},  {"PD1", 4},   {"PD2", 5},   {"PD3", 6},   {"PD4", 7},
            {"PD5", 8},  {"PD6", 9},   {"PD7", 10},  {"BUSY", 12}, {"STB", 20},
            {"AFD", 21}, {"INIT", 22}, {"SLIN", 23}, {"KSI4", 15}, {"KSI5", 16}};
}

struct IteRig : FamilyRig {
    explicit IteRig(uint32_t idleMs = 300) : FamilyRig(idleMs, {sim::kSimIteFamily, {}, {}}) {}

    sim::SimIteChip& chip() { return sim::IteChip(*s.jig); }

    // "ITE  (IT8XXX)" with the settings sent for list line `line` (1: the
    // first line, whose wiring the default bench has; 2: the "FLASH=192"
    // line, wired so on the bench) on a 30-contact straight cable.
    void MotherboardMode(int line = 1) {
        if (line == 2) {
            sim::SimBench b = sim::DefaultBench();
            b.board.wiring["ite"] = IteLineBWiring();
            sim::SetBench(*s.jig, b);
        }
        ListMode("ITE  (IT8XXX)", "MB connection ITE.txt", line, "30 pin");
    }
    // "External board", item "ITE", settings sent to the ITE board.
    void ExternalMode(bool mirrored = false) { ExternalBoard(sim::kSimIteFamily, 1, mirrored); }
    void CopyExampleList() { CopyExample("MB connection ITE.txt"); }
};

// The host's ITE traffic cut into frames: "TT", "TA 0", "TD 255", "TR",
// "Tr", "TY", "Tw" (its 128 bytes skipped), "T9" (256 skipped), "T8 3 13"
// (the batch skipped), "T0", "T1", "T2" (external supply), "B" and the
// single end marks "I" and "O". Only for traffic after the settings.
inline std::vector<std::string> IteFrames(const std::vector<uint8_t>& wire) {
    std::vector<std::string> out;
    for (size_t i = 0; i < wire.size(); ++i) {
        const uint8_t c = wire[i];
        if (c != 'T' || i + 1 >= wire.size()) {
            out.push_back(std::string(1, static_cast<char>(c)));
            continue;
        }
        const uint8_t t = wire[++i];
        std::string f = std::string("T") + static_cast<char>(t);
        if ((t == 'A' || t == 'D') && i + 1 < wire.size()) {
            f += " " + std::to_string(wire[++i]);
        } else if (t == 'Y') {
            i += 3;
        } else if (t == 'w') {
            i += 128;
        } else if (t == '9') {
            i += 256;
        } else if (t == '8' && i + 2 < wire.size()) {
            f += " " + std::to_string(wire[i + 1]) + " " + std::to_string(wire[i + 2]);
            i += wire[i + 2] - 2;
        }
        out.push_back(f);
    }
    return out;
}

// The external ITE board's supply folded: "T1", "T2" become "ON", "T0" "OFF".
inline std::vector<std::string> FoldIteSupply(const std::vector<std::string>& frames) {
    std::vector<std::string> out;
    for (size_t i = 0; i < frames.size(); ++i) {
        if (i + 1 < frames.size() && frames[i] == "T1" && frames[i + 1] == "T2") {
            out.push_back("ON");
            ++i;
        } else if (frames[i] == "T0") {
            out.push_back("OFF");
        } else {
            out.push_back(frames[i]);
        }
    }
    return out;
}

inline std::vector<uint8_t> Pattern(size_t n, uint32_t seed) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) {
        seed = seed * 1103515245u + 12345u;
        v[i] = static_cast<uint8_t>(seed >> 16);
    }
    return v;
}

}  // namespace zjig::test
