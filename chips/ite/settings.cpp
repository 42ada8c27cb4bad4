// "Send settings to the programmer" in the ITE mode.
#include <string>

#include "app/controls.h"
#include "app/log.h"
#include "app/main_form.h"
#include "app/operation.h"
#include "app/program.h"
#include "chips/ite/pins.h"
#include "link/protocol.h"
#include "wiring/pin_map.h"
#include "wiring/routing.h"
#include "wiring/send_settings.h"

namespace zjig {

namespace {

SettingsResult SendIteSettings(Program& p, const std::string& line, const std::string& ffc) {
    const uint8_t n = CableSize(ffc);
    const bool straight = p.form.Checked(controls::kOneToOne);
    LogUserSelect(p, straight, n, line);
    if (!ParseItePins(p, line)) return SettingsResult::Refused;
    auto& pins = ItePins(p);
    // A contact beyond the cable cannot be mirrored: n - c + 1 would wrap
    // around in 8 bits and hand the firmware a meaningless contact; nor can a
    // straight cable reach it.
    if (!straight || n > 0) {
        static const char* const kNames[15] = {"INIT", "AFD",  "SLIN", "STB", "KSI4",
                                               "KSI5", "BUSY", "PD0",  "PD1", "PD2",
                                               "PD3",  "PD4",  "PD5",  "PD6", "PD7"};
        const auto contacts = pins.Contacts();
        for (size_t i = 0; i < contacts.size(); ++i)
            if (!ContactsOnCable(p, {{kNames[i], *contacts[i]}}, n)) return SettingsResult::Refused;
    }
    if (!straight) {
        for (uint8_t* c : pins.Contacts()) *c = MirrorContact(*c, n);
    }
    SendJigCommand(p.link, Frame::RESET_ALTERA);
    const int result = SendPinFrames(p, ItePinFrames(p, false));
    if (result == 0) return SettingsResult::Sent;
    if (result == 2) EnterPhase(p, ModePhase::SettingsLost);
    return SettingsResult::Refused;
}

}  // namespace

SettingsResult SendIteSettingsFor(Program& p) { return SendBoardLineSettings(p, SendIteSettings); }

void IteSettingsSent(Program& p) {
    AppendLog(p, "Settings sent successfully!\n", colors::Black);
    AppendLog(p,
              std::string("Check GND. Connect the motherboard power adapter.\n") +
                  "We are ready for reading or writing.\n",
              colors::Blue);
    p.SettingsSent = true;
}

}  // namespace zjig
