// Helpers for the ENE tests: a program on a simulated JIG with the ENE chip,
// set to the ENE mode or the external board, and readers of the wire traffic.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "sim/ene/ene_reach.h"
#include "sim/ene/sim_ene.h"
#include "tests/support/family_rig.h"

namespace zjig::test {

struct EneRig : FamilyRig {
    explicit EneRig(uint32_t idleMs = 300) : FamilyRig(idleMs, {sim::kSimEneFamily, {}, {}}) {}

    sim::SimEneChip& chip() { return sim::EneChip(*s.jig); }

    // The window in the ENE mode with the settings sent for the bench's
    // board (the example list's first line, a 30-contact straight cable), as
    // a technician does it; the wire log and the log start empty afterwards.
    void MotherboardMode() { ListMode("ENE  (KB90XX)", "MB connection ENE.txt", 1, "30 pin"); }
    // "External board" with the ENE board type chosen and its settings sent
    // to the external ENE board plugged in straight.
    void ExternalMode() { ExternalBoard(sim::kSimEneFamily, 0, false); }
};

// The host's traffic cut into commands, for streams without data from the
// host (reads and checks): "SW 10 8" for a CPLD register write, "KV", "KR",
// "B", and single command bytes as themselves ("?", "N", "X", "I", "O").
inline std::vector<std::string> Commands(const std::vector<uint8_t>& wire) {
    std::vector<std::string> out;
    for (size_t i = 0; i < wire.size(); ++i) {
        const uint8_t c = wire[i];
        if (c == 'S' && i + 3 < wire.size() && wire[i + 1] == 'W') {
            out.push_back("SW " + std::to_string(wire[i + 2]) + " " + std::to_string(wire[i + 3]));
            i += 3;
        } else if ((c == 'K' || c == 'S' || c == 'J') && i + 1 < wire.size()) {
            out.push_back(std::string{static_cast<char>(c), static_cast<char>(wire[i + 1])});
            i += 1;
        } else {
            out.push_back(std::string(1, static_cast<char>(c)));
        }
    }
    return out;
}

// The supply switching of the external board folded into "ON" and "OFF".
inline std::vector<std::string> FoldSupply(const std::vector<std::string>& cmds) {
    std::vector<std::string> out;
    for (size_t i = 0; i < cmds.size(); ++i) {
        if (i + 1 < cmds.size() && cmds[i] == "SW 10 8" && cmds[i + 1] == "SW 9 4") {
            out.push_back("ON");
            ++i;
        } else if (i + 3 < cmds.size() && cmds[i] == "SW 8 0" && cmds[i + 1] == "SW 9 0" &&
                   cmds[i + 2] == "SW 10 0" && cmds[i + 3] == "SW 11 0") {
            out.push_back("OFF");
            i += 3;
        } else {
            out.push_back(cmds[i]);
        }
    }
    return out;
}

// The commands other than the per-block '?', 'N' and 'R' of a stream.
inline std::vector<std::string> WithoutBlockSteps(const std::vector<std::string>& cmds) {
    std::vector<std::string> out;
    for (const auto& c : cmds)
        if (c != "?" && c != "N" && c != "R") out.push_back(c);
    return out;
}

inline size_t CountOf(const std::vector<std::string>& cmds, const std::string& c) {
    return static_cast<size_t>(std::count(cmds.begin(), cmds.end(), c));
}

}  // namespace zjig::test
