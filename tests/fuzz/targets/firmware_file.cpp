// Fuzz target: the JIG firmware file "M328_EPM240_v20.vss" of the firmware
// update, sent through a bootloader that accepts every page.
//
// Input: the firmware file.
// Properties: an empty file, or one with anything but FFh past the 131072
// bytes of the image, is refused before the bootloader is asked; any other
// file is sent whole as L div 128 + 1 pages of 128 bytes (L the bytes of the
// image in it), padded with FFh, in order, and the update ends in success.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/jobs.h"
#include "app/main_form.h"
#include "app/program.h"
#include "compose/subsystems.h"
#include "maintenance/firmware_update.h"
#include "tests/fuzz/support/answer_jig.h"
#include "tests/fuzz/support/friendly_jig.h"
#include "tests/fuzz/support/fuzz_files.h"
#include "tests/fuzz/support/quiet_ui.h"

using namespace zjig;
using namespace zjig::fuzz;

namespace {

std::vector<uint8_t> Bootloader(const std::vector<uint8_t>& frame) {
    if (frame == std::vector<uint8_t>{'+'}) return {'V', '1', 'S', '3', '2', '8', 'P'};
    if (frame == std::vector<uint8_t>{'W'}) return {'G'};
    if (frame.size() == kFirmwarePageSize) return {'+'};
    return {};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto dir = WorkFolder() / "firmware";
    std::filesystem::create_directories(dir);
    WriteFile(dir / kFirmwareFileName, data, size);

    FriendlyJig jig(Bootloader);
    QuietUi ui;
    {
        Program p(ui, jig, dir);
        ComposeProgram(p);
        StartJob(p, "FWUPDATE");
        if (!p.jobs.WaitIdle(std::chrono::seconds(60))) PropertyFailed("the update did not end");
        if (!p.CurrentJob.Idle()) PropertyFailed("CurrentJob is not idle after the update");
    }

    std::vector<std::vector<uint8_t>> pages;
    for (const auto& f : jig.Frames())
        if (f.size() == kFirmwarePageSize) pages.push_back(f);
    const size_t length = std::min(size, kFirmwareImageSize);
    const bool refused =
        size == 0 || std::any_of(data + length, data + size, [](uint8_t b) { return b != 0xFF; });
    const bool completed = ui.Log().find("UPDATE completed successfully.") != std::string::npos;
    if (refused) {
        if (!pages.empty() || completed) PropertyFailed("a refused firmware file was sent");
        return 0;
    }
    if (!completed) PropertyFailed("the update of an acceptable file did not complete");
    if (pages.size() != length / kFirmwarePageSize + 1)
        PropertyFailed(std::to_string(pages.size()) + " pages sent for a file of " +
                       std::to_string(size) + " bytes");
    for (size_t i = 0; i < pages.size(); ++i)
        for (size_t k = 0; k < kFirmwarePageSize; ++k) {
            const size_t at = i * kFirmwarePageSize + k;
            const uint8_t want = at < length ? data[at] : 0xFF;
            if (pages[i][k] != want)
                PropertyFailed("firmware byte " + std::to_string(at) + " was sent wrong");
        }
    return 0;
}
