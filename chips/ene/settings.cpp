// "Send settings to the programmer" in the ENE mode.
#include <string>

#include "app/controls.h"
#include "app/log.h"
#include "app/main_form.h"
#include "app/operation.h"
#include "app/program.h"
#include "chips/ene/pins.h"
#include "link/protocol.h"
#include "wiring/pin_map.h"
#include "wiring/routing.h"
#include "wiring/send_settings.h"

namespace zjig {

namespace {

// A line missing any of the five keys is refused before anything is sent to the JIG.
SettingsResult SendEneSettings(Program& p, const std::string& line, const std::string& ffc) {
    if (ParseEnePins(p) != 0) {
        AppendLog(p, "Error. Not found settings for KSO or KSI\n", colors::Red);
        return SettingsResult::Refused;
    }
    auto& pins = EnePins(p);
    // Soldered wires: only the CPLD reset is sent, with no cable check and no mirroring.
    if (SolderingChosen(ffc)) {
        SendJigCommand(p.link, Frame::RESET_ALTERA);
        AppendLog(p, "The user chose programming with wire soldering!\n", colors::Red);
        // No routing: with soldered wires the CPLD stays in its reset state.
    } else {
        const uint8_t n = CableSize(ffc);
        // Pointers into the stored map, so mirroring rewrites it in place for RouteEne. The cable
        // check below sees the unmirrored values.
        uint8_t* contacts[] = {&pins.KSO3, &pins.KSI4, &pins.KSI5, &pins.KSI6, &pins.KSI7};
        if (!ContactsOnCable(p,
                             {{"KSO3", pins.KSO3},
                              {"KSI4", pins.KSI4},
                              {"KSI5", pins.KSI5},
                              {"KSI6", pins.KSI6},
                              {"KSI7", pins.KSI7}},
                             n))
            return SettingsResult::Refused;
        const bool straight = p.form.Checked(controls::kOneToOne);
        LogUserSelect(p, straight, n, line);
        // Unticked 1-to-1 box: each contact is mirrored against the cable size n before routing.
        if (!straight)
            for (uint8_t* c : contacts) *c = MirrorContact(*c, n);
        // Reset, then the routing is cleared and rebuilt, then written out, in that order.
        SendJigCommand(p.link, Frame::RESET_ALTERA);
        auto& r = CpldRoutingOf(p);
        ClearRouting(r);
        RouteEne(p);
        WriteRouting(p.link, r, WriteOrder::A);
    }
    return SettingsResult::Sent;
}

}  // namespace

// SendBoardLineSettings supplies the chosen line and the cable text to SendEneSettings.
SettingsResult SendEneSettingsFor(Program& p) { return SendBoardLineSettings(p, SendEneSettings); }

void EneSettingsSent(Program& p) {
    AppendLog(p, "Settings sent successfully!\n", colors::Black);
    AppendLog(p,
              std::string("\n Check GND.\n Connect the motherboard power adapter.\n") +
                  " We are ready for reading or writing.\n\n",
              colors::Blue);
    // Set only here, after the settings' end mark has been received.
    p.SettingsSent = true;
}

}  // namespace zjig
