// Nuvoton JTAG on a motherboard: the contacts parsed from the chosen line of
// "MB connection NUVOTON.txt" (or the default pinout), their routing through
// the CPLD and "Send settings to the programmer" in the mode "Nuvoton JTAG".
#pragma once

#include <cstdint>
#include <string>

#include "app/family.h"

namespace zjig {

struct Program;

// The Nuvoton JTAG contacts and the cable size they were given for.
struct NuvotonPinMap {
    uint8_t FFC_PINS = 30, JENK = 7, TCK = 19, TMS = 20, TDI = 21, TDO = 10;
};

// The program's Nuvoton pin map.
NuvotonPinMap& NuvotonPins(Program& p);
inline constexpr NuvotonPinMap kNuvotonDefaults{};

enum class NuvParse { NuvDefault, NuvParsed, NuvFormatError };

// Fills the Nuvoton pin map from the defaults and the line. Writes nothing to
// the log. Throws MbListFormatError.
NuvParse ParseNuvotonPins(Program& p, const std::string& line);

// Routes the Nuvoton JTAG pins after ClearRouting, each contact mirrored with
// FFC_PINS when the 1-to-1 box is unticked; logs the "Selected ... pin FFC"
// line.
void RouteNuvotonJtag(Program& p);

// The Nuvoton JTAG settings sequence, with the link open. RefusedWithMark:
// a line out of format or a contact off the cable, said in red.
SettingsResult SendNuvotonJtagSettings(Program& p);
// After the settings' end mark: the settings sent.
void NuvotonJtagSettingsSent(Program& p);

}  // namespace zjig
