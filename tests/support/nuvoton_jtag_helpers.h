// Helpers for the Nuvoton JTAG tests: a program on a simulated JIG with the
// NPCE controller on the default bench, the example list and script beside
// it, and a reader of the 'J' frames on the wire.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/operation.h"
#include "chips/nuvoton_jtag/nuvoton_jtag.h"
#include "sim/nuvoton_jtag/nuvoton_jtag_reach.h"
#include "sim/nuvoton_jtag/sim_nuvoton_jtag.h"
#include "tests/support/family_rig.h"

namespace zjig::test {

// A read or a write leaves "Check connection" to be clicked again before
// READ/WRITE.
struct NuvRig : FamilyRig {
    explicit NuvRig(uint32_t idleMs = 300)
        : FamilyRig(idleMs, {sim::kSimNuvotonJtagFamily,
                             {"BitBtn_CheckConn"},
                             {"BitBtn_READ", "BitBtn_WRITE", "BitBtn_Settings"}}) {
        CopyExample("MB connection NUVOTON.txt");
        CopyExample("NUVOTON.vss");
    }

    sim::SimNuvJtagChip& chip() { return sim::NuvJtagChip(*s.jig); }
    void Script(const std::string& text) { s.dir.Write("NUVOTON.vss", text); }

    // The mode chosen, the first (default pinout) line and the settings sent.
    void Mode() { ListMode("Nuvoton JTAG", "MB connection NUVOTON.txt", 1, ""); }
    // Mode, check, then ready for READ/WRITE; records cleared.
    void Ready() {
        Mode();
        Check();
        ASSERT_TRUE(p().form.Enabled("BitBtn_READ")) << s.ui.LogText();
        ClearRecords();
        BeginOperation(p());
    }

    // The state a read or write leaves, whatever its outcome, with the
    // reminder to take the power off the motherboard.
    void ExpectDoneState() {
        ExpectIdleWindow();
        EXPECT_TRUE(s.ui.Contains(" Please disconnect the power supply\n from the motherboard!\n"));
    }
};

// The host's traffic cut into frames: "JX", "J1", "JS", "JR", "Ji 0A",
// "Jd 0B", "JD 12345678", "JT 05 80 12345678", "JW FE 125" (mode and
// length), "SR", "SW 16 7", "B", and single bytes as themselves ("I", "O").
inline std::vector<std::string> NuvFrames(const std::vector<uint8_t>& w) {
    std::vector<std::string> out;
    auto hex = [](uint32_t v, int digits) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%0*X", digits, v);
        return std::string(buf);
    };
    auto word = [&](size_t i) {
        return uint32_t{w[i]} | (uint32_t{w[i + 1]} << 8) | (uint32_t{w[i + 2]} << 16) |
               (uint32_t{w[i + 3]} << 24);
    };
    for (size_t i = 0; i < w.size();) {
        const uint8_t c = w[i];
        const size_t left = w.size() - i;
        if (c == 'J' && left >= 2) {
            const uint8_t sub = w[i + 1];
            if ((sub == 'i' || sub == 'd') && left >= 3) {
                out.push_back(std::string("J") + char(sub) + " " + hex(w[i + 2], 2));
                i += 3;
            } else if (sub == 'D' && left >= 6) {
                out.push_back("JD " + hex(word(i + 2), 8));
                i += 6;
            } else if (sub == 'T' && left >= 8) {
                out.push_back("JT " + hex(w[i + 2], 2) + " " + hex(w[i + 3], 2) + " " +
                              hex(word(i + 4), 8));
                i += 8;
            } else if (sub == 'W' && left >= 5) {
                const size_t len = w[i + 2] | (w[i + 3] << 8);
                out.push_back("JW " + hex(w[i + 4], 2) + " " + std::to_string(len));
                i += len < 5 ? 5 : len;
            } else {
                out.push_back(std::string("J") + char(sub));
                i += 2;
            }
        } else if (c == 'S' && left >= 4 && w[i + 1] == 'W') {
            out.push_back("SW " + std::to_string(w[i + 2]) + " " + std::to_string(w[i + 3]));
            i += 4;
        } else if (c == 'S' && left >= 2) {
            out.push_back(std::string("S") + char(w[i + 1]));
            i += 2;
        } else {
            out.push_back(std::string(1, char(c)));
            i += 1;
        }
    }
    return out;
}

inline size_t Count(const std::vector<std::string>& frames, const std::string& f) {
    size_t n = 0;
    for (const auto& x : frames) n += x == f;
    return n;
}

}  // namespace zjig::test
