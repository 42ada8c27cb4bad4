// Helpers for the Nuvoton SPI tests: a program on a simulated JIG with the
// NPCE chip, set to the "Nuvoton SPI" mode or to the external board, and
// readers of the wire traffic.
#pragma once

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "chips/nuvoton_spi/nuvoton_spi.h"
#include "sim/nuvoton_spi/nuvoton_spi_reach.h"
#include "sim/nuvoton_spi/sim_nuvoton_spi.h"
#include "tests/support/family_rig.h"

namespace zjig::test {

struct NpceRig : FamilyRig {
    explicit NpceRig(uint32_t idleMs = 300, uint32_t longMs = 600)
        : FamilyRig(idleMs, {sim::kSimNuvotonSpiFamily, {"BitBtn_READ", "BitBtn_WRITE"}, {}}) {
        p().limits.longOperationMs = longMs;
        chip().SetEraseTime(std::chrono::milliseconds(20));
    }

    sim::SimNpceChip& chip() { return sim::NpceChip(*s.jig); }

    // The window in the "Nuvoton SPI" mode, the flash on the soldering cable
    // of the default bench; the wire log and the log start empty afterwards.
    void MotherboardMode() {
        ChooseMode("Nuvoton SPI");
        ClearRecords();
    }
    // "External board" with "Nuvoton" chosen and its settings sent to the
    // external Nuvoton board plugged in straight (or mirrored).
    void ExternalMode(bool mirrored = false) {
        ExternalBoard(sim::kSimNuvotonSpiFamily, 2, mirrored);
    }
    void Inject(const std::function<void(sim::SimNpceFaults&)>& f) {
        sim::SimNpceFaults faults;
        f(faults);
        chip().SetFaults(faults);
    }
};

// The host's traffic cut into commands: "SW 10 8" for a CPLD register
// write, "SR", "Nr", "Nw", "JS", "B", single command bytes as themselves ("r",
// "-", "I", "O") and 0x07 as "07". The 256-byte data blocks of a write
// stream (each after "Nw" or "w") are folded into "[block]".
inline std::vector<std::string> NpceCommands(const std::vector<uint8_t>& wire) {
    std::vector<std::string> out;
    bool writing = false;
    for (size_t i = 0; i < wire.size(); ++i) {
        const uint8_t c = wire[i];
        if (writing && (out.back() == "Nw" || out.back() == "w")) {
            out.push_back("[block]");
            i += 255;
            continue;
        }
        if (c == 'S' && i + 3 < wire.size() && wire[i + 1] == 'W') {
            out.push_back("SW " + std::to_string(wire[i + 2]) + " " + std::to_string(wire[i + 3]));
            i += 3;
        } else if ((c == 'S' || c == 'N' || c == 'J') && i + 1 < wire.size()) {
            out.push_back(std::string{static_cast<char>(c), static_cast<char>(wire[i + 1])});
            ++i;
            writing = out.back() == "Nw";
        } else if (c == 0x07) {
            out.push_back("07");
            writing = false;
        } else {
            out.push_back(std::string(1, static_cast<char>(c)));
        }
    }
    return out;
}

// The supply switching of the external board folded into "ON" and "OFF".
inline std::vector<std::string> FoldNpceSupply(const std::vector<std::string>& cmds) {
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

// Consecutive repeats of the per-block steps ("r", "w", "[block]") folded
// into one entry with a count: "r x255".
inline std::vector<std::string> FoldRuns(const std::vector<std::string>& cmds) {
    std::vector<std::string> out;
    for (size_t i = 0; i < cmds.size();) {
        size_t j = i;
        if (cmds[i] == "r") {
            while (j < cmds.size() && cmds[j] == "r") ++j;
            out.push_back("r x" + std::to_string(j - i));
        } else if (cmds[i] == "[block]") {
            // [block] w [block] w ... [block]
            size_t blocks = 0;
            while (j < cmds.size() && cmds[j] == "[block]") {
                ++blocks;
                ++j;
                if (j + 1 < cmds.size() && cmds[j] == "w" && cmds[j + 1] == "[block]") ++j;
            }
            out.push_back("blocks x" + std::to_string(blocks));
        } else {
            out.push_back(cmds[i]);
            j = i + 1;
        }
        i = j;
    }
    return out;
}

}  // namespace zjig::test
