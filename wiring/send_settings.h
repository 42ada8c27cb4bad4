// "Send settings to the programmer": turns the mode, the motherboard line,
// the cable and the 1-to-1 box (or the external board's type) into the JIG's
// pin routing, reports every outcome and leaves the window's controls in the
// matching state. Also the registration of the whole board-wiring subsystem.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>

#include "app/family.h"

namespace zjig {

struct Program;

// Sends the chosen board's settings to the JIG (window thread). Does
// nothing while a job runs.
void SendBoardSettings(Program& p);
// The settings of a motherboard line: refuses a line without "KS"/"PD"
// contacts ("Please select the correct settings MB!"), else runs send with
// the chosen line and cable (none: the transfer is refused).
SettingsResult SendBoardLineSettings(
    Program& p,
    const std::function<SettingsResult(Program&, const std::string& line, const std::string& ffc)>&
        send);
// The settings branch of the external board.
SettingsResult SendExternalBoardSettings(Program& p);

// The pieces the families' settings branches share.
// Every contact must be one of the cable's 1..n (a contact beyond the cable
// would be mirrored around to a wrong contact, contact 0 to contact n + 1).
// Says in red why not before anything is routed; false then (the settings
// are refused).
bool ContactsOnCable(Program& p, std::initializer_list<std::pair<const char*, uint8_t>> contacts,
                     uint8_t n);
// The "User select   --> " lines: the cable's orientation and size, the line.
void LogUserSelect(Program& p, bool straight, uint8_t n, const std::string& line);
// A board type was picked: the send button becomes usable.
void ChooseExternalBoard(Program& p);

// Attaches the board-wiring subsystem: the motherboard list hook, the named
// handlers of the list boxes, the send button and the radio group (the labels
// of the ENE soldering window are defined by the ENE family).
void RegisterWiring(Program& p);

// Mode selection with a motherboard list (the family's boardList): loads it;
// when it is missing logs "Not found file: " and its name. True when loaded.
bool SelectWithMbList(Program& p, const Family::BoardList& list);
// The "External board" mode: the board's choice decides the family.
Family ExternalBoardMode();

}  // namespace zjig
