// ENE KB90xx on a motherboard: the pin map parsed from the chosen line of
// "MB connection ENE.txt", its routing through the CPLD, "Send settings to
// the programmer" in the ENE mode, the external ENE board's contacts and the
// ENE soldering window.
#pragma once

#include <cstdint>

#include "app/family.h"
#include "wiring/routing.h"

namespace zjig {

namespace controls {
// The ENE soldering window.
inline constexpr char kEneSolderWindow[] = "TENE_for_solder";
}  // namespace controls

struct Program;

// The keyboard-connector contacts of the ENE KB90xx programming signals. No
// range check. Mirrored in place by the settings transfer.
struct EnePinMap {
    uint8_t KSO3 = 0, KSI4 = 0, KSI5 = 0, KSI6 = 0, KSI7 = 0;
};

// The program's ENE pin map.
EnePinMap& EnePins(Program& p);

// Parses the text of ComboBox_MB into the ENE pin map: 0 when all five keys
// were found, 1 otherwise (values found before a missing key stay stored).
// Throws MbListFormatError. Writes nothing to the log.
int ParseEnePins(Program& p);

// Routes the ENE pin map (already mirrored) after ClearRouting: "ZERO" to
// KSO3, "CS_ENE" to KSI4, "D_FROM_ENE" to KSI7, "D_TO_ENE" to KSI6,
// "CLK_ENE" to KSI5.
void RouteEne(Program& p);

// The external ENE board's contacts for the straight orientation.
inline constexpr ExtSpiContacts kExtEneBoard{11, 20, 13, 14, 17, 12};

// The settings branch of the ENE mode (the link open and checked): the
// chosen line's contacts, checked against the cable, mirrored unless the
// 1-to-1 box is ticked and routed, or the CPLD left in reset for soldered
// wires. Refused: the reason logged in red.
SettingsResult SendEneSettingsFor(Program& p);
// After the settings' end mark: the lines that say so, the settings sent.
void EneSettingsSent(Program& p);

// Fills and shows the ENE soldering window, or closes it. Throws
// MbListFormatError (through ParseEnePins).
void UpdateEneSolderWindow(Program& p);
// The same after a click of the motherboard or cable list: a malformed line
// closes the window and shows the error box.
void EneBoardListChanged(Program& p);
// Defines the ENE soldering window (hidden) and its labels with their
// design-time captions.
void DefineEneSolderLabels(Program& p);

}  // namespace zjig
