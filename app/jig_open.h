// Opening the link to the JIG for the program: the device search of the link
// (link/jig_link.h) with its log lines, and the firmware version check that
// hands a JIG running other firmware to the firmware update.
#pragma once

namespace zjig {

struct Program;

// Opens the first device (last index first) that identifies as a JIG and
// sets JigVersion. A device the driver refuses or whose port settings are
// refused is reported in red even when quiet; verbose adds the driver and
// firmware versions and the reasons nothing opened.
bool OpenJigLink(Program& p, bool verbose);
// Verbose opening plus the firmware version check: a JIG running another
// version than kExpectedFirmwareVersion is closed and handed to the firmware
// update (Program::startFirmwareUpdate), as is a device that does not answer
// as a JIG while "UPDATE.txt" lies in the data folder. True only for a JIG
// with the expected firmware, left open.
bool OpenJigLinkChecked(Program& p);
void CloseJigLink(Program& p);

}  // namespace zjig
