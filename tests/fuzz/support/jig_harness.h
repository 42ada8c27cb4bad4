// The harness of the JIG-answer targets: one operation of the terminal front
// end (the same handlers as the window, cli/runner.h) on an AnswerJig, then
// the properties every operation must keep, whatever the JIG sent:
//   - it ends, and no wait outlasts its limit (checked by the AnswerJig on
//     its virtual clock);
//   - after it CurrentJob is idle, the link and every device are closed
//     and no image file is left open;
//   - a read file holds exactly the blocks accepted: the data of the first
//     blocks the JIG sent, whole, in order;
//   - the image data sent to the chip is the image, in order;
//   - it ends in success only if the family's described success answers
//     were all received (answer_rules.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace zjig::fuzz {

enum class JigFamily { Ene, Ite, NuvotonSpi, NuvotonJtag, Mec, Edid, Keyboard, FirmwareUpdate };
enum class Op { Settings, Check, Read, Write, Keyboard };

struct Scenario {
    std::string name;
    JigFamily family;
    Op op;
    // The command line without the data folder; "FILE" stands for the image
    // file of a read or a write.
    std::vector<std::string> args;
    bool external = false;
    // ITE: the board line carries "FLASH=192".
    bool flash192 = false;
    // MEC region: 0 "FLASH only", 1 "FLASH + INFO", 2 "INFO only".
    int mecRegion = 0;
    // A write's image file: its size (0: the chip's whole image).
    size_t imageSize = 0;
    // The firmware update: the size of the firmware file, "UPDATE.txt" beside it.
    size_t firmwareSize = 131072;
    bool updateMarker = false;
    // The seeds: the simulated JIG's bench whose answers seed this scenario,
    // and the command run on it when the scenario's own cannot reach its chip.
    std::string simBench = "motherboard";
    std::vector<std::string> simArgs;
};

// The MEC chip of the harness's "MEC settings.txt" (small regions, so that
// a whole read or write fits a short input).
inline constexpr uint32_t kFuzzMecFlashStart = 0x0;
inline constexpr uint32_t kFuzzMecFlashSize = 0x2000;
inline constexpr uint32_t kFuzzMecInfoStart = 0x40000;
inline constexpr uint32_t kFuzzMecInfoSize = 0x800;

// The scenarios of a target's family.
std::vector<Scenario> ScenariosOf(JigFamily family);

// The data folder of a scenario (made once per process): the example lists
// of the tree, the harness's MEC chip list, the example script, the firmware
// file of the scenario's size.
std::filesystem::path DataFolderOf(const Scenario& s);
// The command line of a scenario (or its simArgs), FILE replaced by the
// write's image file or by readFile.
std::vector<std::string> ArgsOf(const Scenario& s, const std::vector<std::string>& args,
                                const std::filesystem::path& readFile);

// One fuzzing iteration: the first input byte picks the scenario, the
// second the JIG's end (silent or unplugged) and its device list, the rest
// are the answer programs (answer_jig.h). Aborts when a property is broken.
void RunJigAnswers(const std::vector<Scenario>& scenarios, const uint8_t* data, size_t size);

}  // namespace zjig::fuzz
