// Fuzz target: a motherboard list file (ENE, ITE or Nuvoton JTAG) loaded as
// a whole, each of its first lines chosen, parsed into the family's pin map
// and sent to the JIG as the family's settings.
//
// Input: byte 0 the family, byte 1 the cable item (bit 7: mirrored), the
// rest the list file.
// Properties: the list shows one item per line feed, each line without its
// line ends; a malformed line is refused with the format error (never a
// crash or a wrong number); settings sent for a line route only contacts of
// the chosen cable (of the line's own cable for Nuvoton JTAG).
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/main_form.h"
#include "app/operation.h"
#include "app/program.h"
#include "chips/ene/pins.h"
#include "chips/ite/pins.h"
#include "chips/nuvoton_jtag/pins.h"
#include "compose/subsystems.h"
#include "tests/fuzz/support/answer_jig.h"
#include "tests/fuzz/support/friendly_jig.h"
#include "tests/fuzz/support/fuzz_files.h"
#include "tests/fuzz/support/quiet_ui.h"
#include "wiring/pin_map.h"

using namespace zjig;
using namespace zjig::fuzz;

namespace {

struct ListFamily {
    const char* mode;
    const char* file;
};
constexpr ListFamily kFamilies[] = {{"ENE  (KB90XX)", "MB connection ENE.txt"},
                                    {"ITE  (IT8XXX)", "MB connection ITE.txt"},
                                    {"Nuvoton JTAG", "MB connection NUVOTON.txt"}};
constexpr size_t kMaxLines = 8;

// The lines of the list as the window shows them: up to each line feed,
// carriage returns dropped.
std::vector<std::string> Lines(const uint8_t* data, size_t size) {
    std::vector<std::string> lines;
    std::string line;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == '\n') {
            lines.push_back(line);
            line.clear();
        } else if (data[i] != '\r') {
            line += static_cast<char>(data[i]);
        }
    }
    return lines;
}

// The contacts the CPLD drives and reads back after the settings' register
// writes (registers 16-19 and 64).
std::vector<int> RoutedContacts(const std::vector<std::vector<uint8_t>>& frames, size_t from) {
    uint8_t regs[256] = {};
    for (size_t i = from; i < frames.size(); ++i) {
        const auto& f = frames[i];
        if (f.size() == 2 && f[0] == 'S' && f[1] == 'R') std::fill(regs, regs + 256, 0);
        if (f.size() == 4 && f[0] == 'S' && f[1] == 'W') regs[f[2]] = f[3];
    }
    std::vector<int> contacts;
    for (int k = 0; k < 32; ++k)
        if (regs[16 + k / 8] & (1 << (k % 8))) contacts.push_back(k + 1);
    if (regs[64] & 0x80) contacts.push_back((regs[64] & 0x1F) + 1);
    return contacts;
}

// The contacts of the ITE pin frames ("IN", "DS", ... with a contact).
std::vector<int> PinFrameContacts(const std::vector<std::vector<uint8_t>>& frames, size_t from) {
    std::vector<int> contacts;
    for (size_t i = from; i < frames.size(); ++i) {
        const auto& f = frames[i];
        if (f.size() == 3 && f[0] != 'T' && !(f[0] == 'Q' && f[1] == 'Q')) contacts.push_back(f[2]);
    }
    return contacts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const ListFamily& family = kFamilies[data[0] % 3];
    const uint8_t choice = data[1];
    data += 2, size -= 2;

    const auto dir = WorkFolder() / "lists";
    std::filesystem::create_directories(dir);
    WriteFile(dir / family.file, data, size);

    FriendlyJig jig(FriendlyJig::Acknowledge);
    QuietUi ui;
    Program p(ui, jig, dir);
    ComposeProgram(p);
    SelectMode(p, family.mode);

    const auto lines = Lines(data, size);
    const auto items = p.form.Items("ComboBox_MB");
    if (items.size() != lines.size() + 1)
        PropertyFailed("the list shows " + std::to_string(items.size() - 1) + " lines of " +
                       std::to_string(lines.size()));
    for (size_t k = 0; k < lines.size(); ++k)
        if (items[k + 1] != lines[k])
            PropertyFailed("list item " + std::to_string(k + 1) + " is not its line");

    const auto cables = p.form.Items("ComboBox_FFC");
    const int cable = static_cast<int>((choice & 0x7F) % cables.size());
    const bool mirrored = (choice & 0x80) != 0;
    const uint8_t n = CableSize(cables[static_cast<size_t>(cable)]);

    for (size_t k = 1; k <= std::min(lines.size(), kMaxLines); ++k) {
        const std::string& line = lines[k - 1];
        p.form.SetItemIndex("ComboBox_MB", static_cast<int>(k));
        Fire(p, Event::BoardChosen);
        p.form.SetItemIndex("ComboBox_FFC", cable);
        Fire(p, Event::CableChosen);
        p.form.SetChecked("CheckBox_OneToOne", !mirrored);

        // The family's parse on its own: a value or the format error.
        try {
            if (family.file == kFamilies[0].file) {
                if (ParseEnePins(p) == 0) {
                    const auto& pins = EnePins(p);
                    for (uint8_t v : {pins.KSO3, pins.KSI4, pins.KSI5, pins.KSI6, pins.KSI7})
                        if (v > 99) PropertyFailed("an ENE contact above 99");
                }
            } else if (family.file == kFamilies[1].file) {
                if (ParseItePins(p, line)) {
                    for (uint8_t* c : ItePins(p).Contacts())
                        if (*c < 1 || *c > 32) PropertyFailed("an ITE contact outside 1..32");
                }
            } else {
                ParseNuvotonPins(p, line);
            }
        } catch (const MbListFormatError&) {}

        if (!p.form.Enabled("BitBtn_SendSettings")) continue;
        const size_t before = jig.Frames().size();
        p.SettingsSent = false;
        BeginOperation(p);
        try {
            Fire(p, Event::SendSettings);
        } catch (const MbListFormatError&) {
            // The window shows it in the error box.
        }
        if (p.link.isOpen) PropertyFailed("the settings left the link open");
        if (!p.SettingsSent) continue;

        const auto frames = jig.Frames();
        if (family.file == kFamilies[1].file) {
            const int limit = n ? n : 32;
            for (int c : PinFrameContacts(frames, before))
                if (c < 1 || c > limit)
                    PropertyFailed("ITE settings sent contact " + std::to_string(c) + " for \"" +
                                   line + "\" on " + cables[static_cast<size_t>(cable)]);
        } else {
            const int limit =
                family.file == kFamilies[0].file ? n : std::min<int>(NuvotonPins(p).FFC_PINS, 32);
            for (int c : RoutedContacts(frames, before))
                if (c < 1 || c > limit)
                    PropertyFailed("settings routed contact " + std::to_string(c) + " for \"" +
                                   line + "\" on " + cables[static_cast<size_t>(cable)]);
        }
    }
    p.jobs.WaitIdle(std::chrono::seconds(60));
    return 0;
}
