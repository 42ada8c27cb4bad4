// A stop the user asks for (Ctrl+C in the terminal front end): obeyed during
// the connection check and the file step, through the failure path; never
// once the transfer into the chip or the file has begun.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "app/main_form.h"
#include "chips/ene/protocol.h"
#include "sim/edid/sim_edid.h"
#include "tests/support/ene_helpers.h"

namespace zjig::test {
namespace {

enum class Op { EneRead, EdidWrite };

struct StopCase {
    const char* name;
    Op op;
    // The stop is asked for as soon as the log gets an entry starting so.
    const char* stopAt;
    bool stopped;  // false: the operation runs to its successful end
};

bool HasPair(const std::vector<uint8_t>& wire, uint8_t a, uint8_t b) {
    for (size_t i = 0; i + 1 < wire.size(); ++i)
        if (wire[i] == a && wire[i + 1] == b) return true;
    return false;
}

TEST(StopRequest, EndsTheCheckAndTheFileStepButNeverATransfer) {
    const std::vector<StopCase> cases = {
        // The check's end mark is still to be acknowledged: no file is made.
        {"ENE read, during the check", Op::EneRead, "Communication with KB90XX installed.\n", true},
        // The worker is started right after this line: the read runs on.
        {"ENE read, transfer announced", Op::EneRead, "Reading KB90XX ...\n", false},
        {"EDID write, before the file", Op::EdidWrite, "Writing EEPROM EDID ...\n", true},
        // The next wait is the first frame of the write itself.
        {"EDID write, file chosen", Op::EdidWrite, "Write to EEPROM EDID file: ", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EneRig rig;
        Program& p = rig.p();
        std::vector<uint8_t> image(256);
        for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 7 + 1);
        std::array<uint8_t, 256> panelBefore{};
        if (c.op == Op::EneRead) {
            rig.MotherboardMode();
            rig.s.ui.AnswerSave((rig.s.dir / "chip.bin").string());
        } else {
            SelectMode(p, "EDID (LCD)");
            rig.s.dir.Write("panel.bin", image);
            rig.s.ui.AnswerOpen((rig.s.dir / "panel.bin").string());
            std::lock_guard lock(rig.s.jig->StateMutex());
            panelBefore = sim::EdidPanel(*rig.s.jig).bytes;
        }
        rig.s.jig->Serial()->ClearHostWrittenLog();
        const std::string stopAt = c.stopAt;
        rig.s.ui.OnAppend([&p, stopAt](const std::string& text) {
            if (text.rfind(stopAt, 0) == 0) p.limits.stopRequested = true;
        });

        if (c.op == Op::EneRead)
            StartRead(p);
        else
            StartWrite(p);
        ASSERT_TRUE(rig.s.WaitIdle());
        rig.s.ui.OnAppend(nullptr);

        EXPECT_TRUE(p.limits.stopRequested.load()) << "the stop was asked for";
        EXPECT_EQ(p.op.stopped, c.stopped) << rig.s.ui.LogText();
        EXPECT_EQ(p.op.outcome, c.stopped ? Outcome::Failed : Outcome::Succeeded);
        EXPECT_EQ(
            rig.s.ui.HasEntry("The operation was stopped at the user's request.\n", colors::Red),
            c.stopped);
        EXPECT_TRUE(p.CurrentJob.Idle());
        EXPECT_FALSE(p.link.isOpen);
        EXPECT_EQ(p.files.ImageFile, -1);
        const auto wire = rig.Wire();
        if (c.op == Op::EneRead) {
            const auto chip = rig.s.dir.Path() / "chip.bin";
            if (c.stopped) {
                EXPECT_FALSE(std::filesystem::exists(chip));
                EXPECT_FALSE(HasPair(wire, 'K', kEneRead)) << "the read never started";
            } else {
                std::error_code ec;
                EXPECT_EQ(std::filesystem::file_size(chip, ec), kEneBlocks * kEneBlockSize)
                    << ec.message();
            }
            EXPECT_EQ(wire.back(), c.stopped ? 'O' : 'I') << "the end mark";
        } else {
            std::array<uint8_t, 256> panel{};
            {
                std::lock_guard lock(rig.s.jig->StateMutex());
                panel = sim::EdidPanel(*rig.s.jig).bytes;
            }
            if (c.stopped) {
                EXPECT_EQ(panel, panelBefore) << "nothing written";
                EXPECT_FALSE(HasPair(wire, 'E', 'w'));
            } else {
                EXPECT_TRUE(std::equal(panel.begin(), panel.end(), image.begin()))
                    << "the whole image written";
            }
        }
    }
}

}  // namespace
}  // namespace zjig::test
