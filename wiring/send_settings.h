// "Send settings to the programmer": turns the mode, the motherboard line,
// the cable and the 1-to-1 box (or the external board's type) into the JIG's
// pin routing, reports every outcome and leaves the window's controls in the
// matching state. Also the registration of the whole board-wiring subsystem.
#pragma once

#include <functional>
#include <string>

#include "app/family.h"

namespace zjig {

struct Program;

// The button's handler (window thread). Does nothing while a job runs.
void BitBtn_SendSettingsClick(Program& p);
// The settings of a motherboard line: refuses a line without "KS"/"PD"
// contacts ("Please select the correct settings MB!"), else runs send with
// the chosen line and cable (none: the transfer is refused).
void SendBoardLineSettings(Program& p,
                           const std::function<void(Program&, const std::string& line,
                                                    const std::string& ffc)>& send);
// The settings branches of the ENE and ITE motherboard modes and of the
// external board.
void SendEneSettingsFor(Program& p);
void SendIteSettingsFor(Program& p);
void SendExternalBoardSettings(Program& p);
// The Nuvoton JTAG settings sequence, with the link open.
void SendNuvotonJtagSettings(Program& p);
// A board type was picked: the send button becomes usable.
void RadioGroup_EXT_BOARDClick(Program& p);

// Attaches the board-wiring subsystem: the motherboard list hook, the named
// handlers of the list boxes, the send button and the radio group, and the
// labels of the ENE soldering window.
void RegisterWiring(Program& p);

// Mode selection with a motherboard list ("ENE", "ITE", "NUVOTON"): loads it;
// when it is missing logs "Not found file: " and its name. True when loaded.
bool SelectWithMbList(Program& p, const std::string& listFamily);
// The "External board" mode: the board's choice decides the family.
Family ExternalBoardMode();

}  // namespace zjig
