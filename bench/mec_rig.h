// The MEC rig of the benchmarks: the simulated MEC chip without page-erase
// time, and the window set for the 256 KiB example chip's FLASH region.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>

#include "app/main_form.h"
#include "bench/transfer_harness.h"
#include "chips/mec/mec.h"
#include "sim/mec/sim_mec.h"

namespace zjig::bench {

// A rig whose MEC chip erases its pages at once (the benchmarks time the
// transfer, not the chip).
inline std::function<void(sim::SimJig&)> MecWithoutEraseTime() {
    return
        [](sim::SimJig& jig) { sim::MecChip(jig).SetPageEraseTime(std::chrono::microseconds(0)); };
}

// The window created, the MEC chip list copied into `dir`, MEC JTAG mode with
// the 256 KiB example chip and its FLASH region chosen.
inline void ChooseMecExampleChip(Program& p, const std::filesystem::path& dir) {
    CreateFormModel(p);
    CopyDataFile(kMecListFile, dir);
    SelectMode(p, "MEC JTAG");
    p.form.SetItemIndex("ComboBox_MEC_CHIP", 1);  // the 256 KiB example chip
    ChooseMecChip(p);
    p.form.SetItemIndex("ComboBox_MEC_flash_info", 0);
}

}  // namespace zjig::bench
