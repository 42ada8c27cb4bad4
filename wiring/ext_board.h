// The external adapter board's supply, as the chip families switch it around
// their operations.
#pragma once

#include <cstdint>
#include <string>

namespace zjig {

struct Program;

// The external board's mode is chosen (its family record chooses the external board).
bool IsExternalMode(Program& p);
// Switches the supply through the CPLD supply mask: "ON" or "OFF".
void ExtBoardPower(Program& p, const std::string& onOff);
// The external board's supply switched on for an operation, which switches it
// off again on any failure (a step before its failure mark).
void ExternalSupplyOn(Program& p);
// The external board's supply switched off at the operation's end.
void ExternalSupplyOff(Program& p);
// The external board's supply switched on for a connection check: off again
// right after the check's end mark (a step of the operation's
// afterCheckMark), and on any failure before it (a step before the failure
// mark, dropped once the supply is off).
void ExternalSupplyOnForCheck(Program& p);

}  // namespace zjig
