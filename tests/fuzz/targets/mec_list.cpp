// Fuzz target: the MEC chip list "MEC settings.txt", loaded by choosing the
// mode "MEC JTAG", then every chip and region chosen in the MEC frame.
//
// Input: the list file.
// Properties: a list is loaded or refused (a rejected number shows the error
// box and leaves both lists empty); every chip the list box offers has a
// name and regions a read, an erase and a write can cover whole: sizes
// above 0 in whole 2048-byte pages, inside the 32-bit address space, both
// regions together below 2 GiB; the region box offers the information block
// only for a chip that has one.
#include <cstdint>
#include <filesystem>
#include <string>

#include "app/main_form.h"
#include "app/program.h"
#include "chips/mec/mec_list.h"
#include "compose/subsystems.h"
#include "tests/fuzz/support/answer_jig.h"
#include "tests/fuzz/support/friendly_jig.h"
#include "tests/fuzz/support/fuzz_files.h"
#include "tests/fuzz/support/quiet_ui.h"

using namespace zjig;
using namespace zjig::fuzz;

namespace {

void CheckRegion(const std::string& chip, const char* what, int32_t start, int32_t size) {
    const uint64_t end = uint64_t{static_cast<uint32_t>(start)} + static_cast<uint64_t>(size);
    if (size <= 0 || size % 2048 != 0 || end > 0x100000000ull)
        PropertyFailed("chip " + chip + ": the " + what + " region (start " +
                       std::to_string(start) + ", size " + std::to_string(size) +
                       ") cannot be covered whole");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto dir = WorkFolder() / "mec";
    std::filesystem::create_directories(dir);
    WriteFile(dir / kMecListFile, data, size);

    FriendlyJig jig(FriendlyJig::Acknowledge);
    QuietUi ui;
    Program p(ui, jig, dir);
    ComposeProgram(p);
    SelectMode(p, "MEC JTAG");

    const auto items = p.form.Items("ComboBox_MEC_CHIP");
    if (!ui.ErrorBoxes().empty() && (!items.empty() || p.form.Enabled("ComboBox_MEC_CHIP")))
        PropertyFailed("a rejected number left chips to choose");
    if (items.size() > kMecRecords + 1) PropertyFailed("more chips than the table holds");

    const auto& table = MecChipTable(p).MEC_INFO;
    for (size_t k = 1; k < items.size(); ++k) {
        const MecInfo& r = table[k - 1];
        if (r.number != k) PropertyFailed("chip item " + std::to_string(k) + " has no record");
        if (r.CHIP.empty() || r.CHIP != items[k]) PropertyFailed("a chip item without its name");
        CheckRegion(r.CHIP, "flash", r.FLASH_start, r.FLASH_size_bytes);
        if (r.INFO_size_bytes != 0) {
            CheckRegion(r.CHIP, "information", r.INFO_start, r.INFO_size_bytes);
            if (int64_t{r.FLASH_size_bytes} + r.INFO_size_bytes > INT32_MAX)
                PropertyFailed("chip " + r.CHIP + ": the regions together exceed 2 GiB");
        }

        p.form.SetItemIndex("ComboBox_MEC_CHIP", static_cast<int>(k));
        ChooseMecChip(p);
        const auto regions = p.form.Items("ComboBox_MEC_flash_info");
        if (regions.size() != (r.INFO_size_bytes != 0 ? 3u : 1u))
            PropertyFailed("chip " + r.CHIP + " offers " + std::to_string(regions.size()) +
                           " regions");
        for (int region = 0; region < 4; ++region) {
            p.form.SetItemIndex("ComboBox_MEC_flash_info", region);
            const auto chosen = MecChosenChip(p);
            if (!chosen || chosen->CHIP != r.CHIP) PropertyFailed("the chosen chip is lost");
            const bool offered = region < static_cast<int>(regions.size());
            if (MecChosenRegion(p, *chosen).has_value() != offered)
                PropertyFailed("chip " + r.CHIP + ": region item " + std::to_string(region) +
                               " is taken although the box does not offer it, or the reverse");
        }
    }
    return 0;
}
