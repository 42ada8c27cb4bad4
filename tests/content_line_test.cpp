// The content line of a read, through the terminal on the simulated JIG (ENE):
// right after the fingerprint line, black for an image with content, red for
// a chip that reads as erased, which leaves the read, the backup before a
// write and --read-twice successful (mark 'I', exit status 0).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/fingerprint.h"
#include "app/image_content.h"
#include "sim/ene/sim_ene.h"
#include "tests/support/terminal_rig.h"

namespace zjig::test {
namespace {

const std::vector<std::string> kEne = {"--board", "LA-8681P", "--cable", "30"};

std::vector<std::string> EneArgs(std::vector<std::string> head) {
    head.insert(head.end(), kEne.begin(), kEne.end());
    return head;
}

// The fingerprint line of an image and its content line after it.
std::string LinesOf(const std::vector<uint8_t>& image) {
    return FingerprintLine(FingerprintOf(image.data(), image.size())) +
           ContentLine(AnalyseImage(image.data(), image.size()));
}

TEST(ContentLine, FollowsTheFingerprintOfEveryReadAndWarnsWithoutFailing) {
    const std::vector<uint8_t> erased(sim::kSimEneFlashSize, 0xFF);
    std::vector<uint8_t> image(70000);
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 13 + 5);
    const struct {
        const char* name;
        std::vector<uint8_t> chip;
        std::vector<std::string> args;  // {file}: chip.bin in the rig's folder
        // In order in the log: the fingerprint and content lines of each read.
        std::vector<std::string> lines;
        int redLines;  // the warnings, the only red lines of the run
    } cases[] = {
        {"read of firmware",
         sim::DefaultEneFlash(),
         EneArgs({"ene", "read", "{file}"}),
         {"Reading completed successfully.\n" + LinesOf(sim::DefaultEneFlash())},
         0},
        {"read of an erased chip",
         erased,
         EneArgs({"ene", "read", "{file}"}),
         {"Reading completed successfully.\n" + LinesOf(erased)},
         1},
        {"two reads of an erased chip",
         erased,
         EneArgs({"ene", "read", "{file}", "--read-twice"}),
         {"Read 1 of 2\n", LinesOf(erased), "Read 2 of 2\n", LinesOf(erased),
          "Both reads agree; saved as "},
         2},
        {"backup of an erased chip before a write",
         erased,
         EneArgs({"ene", "write", "{image}"}),
         {LinesOf(erased), "Backup of the chip: ", "Writing and verify is OK !\n"},
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TerminalRig r;
        sim::EneChip(*r.jig).SetFlash(c.chip);
        r.dir.Write("image.bin", image);
        std::vector<std::string> args = c.args;
        for (auto& a : args)
            if (a == "{file}") a = (r.dir / "chip.bin").string();

        EXPECT_EQ(r.Run(args), cli::kExitOk);

        const std::string out = r.Out();
        size_t at = 0;
        for (const auto& line : c.lines) {
            at = out.find(line, at);
            ASSERT_NE(at, std::string::npos) << "missing in order: " << line << "\n" << out;
            at += line.size();
        }
        EXPECT_EQ(r.ui.redLogged.load(), c.redLines) << out;
        const auto commands = r.jig->CommandLog();
        const auto mark = std::find_if(commands.rbegin(), commands.rend(),
                                       [](uint8_t b) { return b == 'I' || b == 'O'; });
        ASSERT_NE(mark, commands.rend());
        EXPECT_EQ(*mark, 'I');
    }
}

}  // namespace
}  // namespace zjig::test
