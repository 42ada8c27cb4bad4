// Helpers for the MEC tests: a program on a simulated JIG with the MEC chip,
// in the mode "MEC JTAG" with a chip and a region chosen, and the host's
// traffic cut into MEC commands.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/main_form.h"
#include "chips/mec/mec.h"
#include "sim/mec/mec_reach.h"
#include "sim/mec/sim_mec.h"
#include "sim/reach.h"
#include "tests/support/fixture.h"

namespace zjig::test {

struct MecRig {
    explicit MecRig(uint32_t idleMs = 300) : s("M328_EPM240_v20", idleMs) {
        chip().SetPageEraseTime(std::chrono::microseconds(50));
    }

    SimProgram s;
    Program& p() { return s.p(); }
    sim::SimMecChip& chip() { return sim::MecChip(*s.jig); }
    // Nothing soldered to the soldering cable.
    void NoChip() {
        sim::RegisterReach(*s.jig, sim::kSimMecFamily, [](const sim::SimJig&) { return false; });
    }

    void CopyExampleList() {
        std::filesystem::copy_file(std::filesystem::path(ZJIG_SOURCE_DIR) / "data" / kMecListFile,
                                   s.dir / kMecListFile,
                                   std::filesystem::copy_options::overwrite_existing);
    }
    // The mode with the example list; chip item and region item chosen as the
    // user does (the region box's index after the chip's click).
    void Mode(int chipItem = 1, int regionItem = 0) {
        CopyExampleList();
        SelectMode(p(), "MEC JTAG");
        Choose(chipItem, regionItem);
        s.jig->Serial()->ClearHostWrittenLog();
        s.ui.ClearRecords();
    }
    void Choose(int chipItem, int regionItem) {
        p().form.SetItemIndex("ComboBox_MEC_CHIP", chipItem);
        ComboBox_MEC_CHIPClick(p());
        if (regionItem >= 0) p().form.SetItemIndex("ComboBox_MEC_flash_info", regionItem);
    }
    void Check() { BitBtn_CheckConnClick(p()); }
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
    std::vector<uint8_t> Wire() const { return s.jig->Serial()->HostWrittenLog(); }

    // The state every MEC operation leaves, whatever its outcome.
    void ExpectIdleWindow() {
        EXPECT_TRUE(p().CurrentJob.Is("NONE"));
        EXPECT_TRUE(p().form.Enabled("CBox_Selector"));
        EXPECT_TRUE(p().form.Enabled("ComboBox_MEC_CHIP"));
        EXPECT_FALSE(p().link.isOpen);
        EXPECT_EQ(s.driver.OpenCount(), 0);
        EXPECT_LT(p().files.ImageFile, 0);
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
