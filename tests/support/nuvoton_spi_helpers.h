// Helpers for the Nuvoton SPI tests: a program on a simulated JIG with the
// NPCE chip, set to the "Nuvoton SPI" mode or to the external board, and
// readers of the wire traffic.
#pragma once

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "app/main_form.h"
#include "chips/nuvoton_spi/nuvoton_spi.h"
#include "sim/nuvoton_spi/nuvoton_spi_reach.h"
#include "sim/nuvoton_spi/sim_nuvoton_spi.h"
#include "sim/reach.h"
#include "sim/wiring/bench_setup.h"
#include "tests/support/fixture.h"

namespace zjig::test {

struct NpceRig {
    explicit NpceRig(uint32_t idleMs = 300, uint32_t longMs = 600) : s("M328_EPM240_v20", idleMs) {
        p().limits.longOperationMs = longMs;
        chip().SetEraseTime(std::chrono::milliseconds(20));
    }

    SimProgram s;
    Program& p() { return s.p(); }
    sim::SimNpceChip& chip() { return sim::NpceChip(*s.jig); }
    std::vector<uint8_t> Wire() const { return s.jig->Serial()->HostWrittenLog(); }

    // The window in the "Nuvoton SPI" mode, the flash on the soldering cable
    // of the default bench; the wire log and the log start empty afterwards.
    void MotherboardMode() {
        SelectMode(p(), "Nuvoton SPI");
        Clear();
    }
    // "External board" with "Nuvoton" chosen and its settings sent to the
    // external Nuvoton board plugged in straight (or mirrored).
    void ExternalMode(bool mirrored = false) {
        sim::SetBench(*s.jig, sim::ExternalBench(sim::SimExtType::Nuvoton, mirrored));
        SelectMode(p(), "External board");
        p().form.SetItemIndex("RadioGroup_EXT_BOARD", 2);
        Fire(p(), Event::RadioGroup_EXT_BOARDClick);
        ASSERT_TRUE(Fire(p(), Event::BitBtn_SendSettingsClick));
        ASSERT_EQ(p().op.outcome, Outcome::Succeeded) << s.ui.LogText();
        Clear();
    }
    void Clear() {
        s.jig->Serial()->ClearHostWrittenLog();
        s.ui.ClearRecords();
    }
    void Unreachable() {
        sim::RegisterReach(*s.jig, sim::kSimNuvotonSpiFamily,
                           [](const sim::SimJig&) { return false; });
    }
    void Inject(const std::function<void(sim::SimNpceFaults&)>& f) {
        sim::SimNpceFaults faults;
        f(faults);
        chip().SetFaults(faults);
    }

    void Read(const std::string& fileName) {
        s.ui.AnswerSave((s.dir / fileName).string());
        BitBtn_READClick(p());
        EXPECT_TRUE(s.WaitIdle());
    }
    void Write(const std::string& fileName) {
        s.ui.AnswerOpen((s.dir / fileName).string());
        BitBtn_WRITEClick(p());
        EXPECT_TRUE(s.WaitIdle());
    }

    // The state every operation leaves, whatever its outcome.
    void ExpectIdleWindow() {
        EXPECT_TRUE(p().CurrentJob.Is("NONE"));
        EXPECT_TRUE(p().form.Enabled("CBox_Selector"));
        EXPECT_TRUE(p().form.Enabled("BitBtn_READ"));
        EXPECT_TRUE(p().form.Enabled("BitBtn_WRITE"));
        EXPECT_FALSE(p().link.isOpen);
        EXPECT_EQ(s.driver.OpenCount(), 0);
        EXPECT_LT(p().files.ImageFile, 0);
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
