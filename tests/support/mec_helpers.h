// Helpers for the MEC tests: a program on a simulated JIG with the MEC chip,
// in the mode "MEC JTAG" with a chip and a region chosen, and the host's
// traffic cut into MEC commands.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "chips/mec/mec.h"
#include "sim/mec/mec_reach.h"
#include "sim/mec/sim_mec.h"
#include "tests/support/family_rig.h"

namespace zjig::test {

struct MecRig : FamilyRig {
    explicit MecRig(uint32_t idleMs = 300)
        : FamilyRig(idleMs, {sim::kSimMecFamily, {"ComboBox_MEC_CHIP"}, {}}) {
        chip().SetPageEraseTime(std::chrono::microseconds(50));
    }

    sim::SimMecChip& chip() { return sim::MecChip(*s.jig); }
    // Nothing soldered to the soldering cable.
    void NoChip() { Unreachable(); }

    void CopyExampleList() { CopyExample(kMecListFile); }
    // The mode with the example list; chip item and region item chosen as the
    // user does (the region box's index after the chip's click).
    void Mode(int chipItem = 1, int regionItem = 0) {
        CopyExampleList();
        ChooseMode("MEC JTAG");
        Choose(chipItem, regionItem);
        ClearRecords();
    }
    void Choose(int chipItem, int regionItem) {
        p().form.SetItemIndex("ComboBox_MEC_CHIP", chipItem);
        ChooseMecChip(p());
        if (regionItem >= 0) p().form.SetItemIndex("ComboBox_MEC_flash_info", regionItem);
    }
};

// The host's traffic as commands: "B", "SR", "JX", "J1", "JS", "Mj",
// "Mr FF390C", "Mw FF3908=107", "MR 0", "MW" (its data blocks skipped),
// "N", "X", "I", "O".
inline std::vector<std::string> MecCommands(const std::vector<uint8_t>& w) {
    std::vector<std::string> out;
    auto u32 = [&](size_t i) {
        return (uint32_t{w[i]} << 24) | (uint32_t{w[i + 1]} << 16) | (uint32_t{w[i + 2]} << 8) |
               w[i + 3];
    };
    auto hex = [](uint32_t v) {
        char b[16];
        std::snprintf(b, sizeof b, "%X", v);
        return std::string(b);
    };
    bool inWrite = false;
    for (size_t i = 0; i < w.size(); ++i) {
        const uint8_t c = w[i];
        if (inWrite) {
            // A 512-byte block of data, then 'N' (another block) or 'X'.
            i += 512;
            if (i >= w.size()) break;
            out.push_back(std::string(1, static_cast<char>(w[i])));
            inWrite = w[i] == 'N';
            continue;
        }
        if (c == 'M' && i + 1 < w.size()) {
            const char sub = static_cast<char>(w[i + 1]);
            if (sub == 'r' && i + 5 < w.size()) {
                out.push_back("Mr " + hex(u32(i + 2)));
                i += 5;
            } else if (sub == 'w' && i + 9 < w.size()) {
                out.push_back("Mw " + hex(u32(i + 2)) + "=" + hex(u32(i + 6)));
                i += 9;
            } else if (sub == 'R' && i + 5 < w.size()) {
                out.push_back("MR " + hex(u32(i + 2)));
                i += 5;
            } else {
                out.push_back(std::string("M") + sub);
                i += 1;
                if (sub == 'W') inWrite = true;
            }
        } else if ((c == 'S' || c == 'J') && i + 1 < w.size()) {
            out.push_back(std::string{static_cast<char>(c), static_cast<char>(w[i + 1])});
            i += 1;
        } else {
            out.push_back(std::string(1, static_cast<char>(c)));
        }
    }
    return out;
}

inline size_t MecCount(const std::vector<std::string>& cmds, const std::string& c) {
    return static_cast<size_t>(std::count(cmds.begin(), cmds.end(), c));
}

}  // namespace zjig::test
