// Microchip MEC embedded controllers over JTAG: "Check connection" (ID,
// registers, write protection), READ of the flash array and/or the
// information block into a file (job "MEC_READ"), and WRITE from a file:
// erase, write and verify (job "MEC_ERASE"). The chip and the region come
// from the MEC chip list (mec_list.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/family.h"
#include "app/program.h"
#include "chips/mec/mec_list.h"

namespace zjig {

inline constexpr const char* kMecFilter = "BIN file MEC (*.bin)|*.bin|other|*.*";
inline constexpr const char* kMecLostMessage = "*** Lost communication with MEC ! ***\n";
inline constexpr const char* kMecErrorMessage = "\n*** ERROR answer MEC ! ***\n";
inline constexpr const char* kMecInvalidId = "*** Invalid JTAG ID MEC ! ***\n";
inline constexpr const char* kMecSelectChip = "\n Please select chip MEC!\n\n";
inline constexpr const char* kMecCanceled = "*** Erasing and Writing canceled! ***\n";
// At most this many "ADR:" lines per verification; the rest are counted.
inline constexpr int kMecMaxDifferenceLines = 64;

// The window branches ("Check connection", READ, WRITE), link open.
// "Check connection": the ID and the protection registers; the JTAG port is
// released after the check's mark.
CheckResult MecStartCheck(Program& p);
// READ's preparation before the engine's save step (the chip identified);
// Refused: the engine sends 'O' and the JTAG port is released after it.
Prepared MecPrepareRead(Program& p);
// WRITE once the engine's open step has loaded the file: the backup, then
// the erase job.
void MecStartWrite(Program& p);

// The job bodies.
JobResult MecReadJob(Program& p);
JobResult MecEraseJob(Program& p);

// The family record: the selector item "MEC JTAG", the chip list as its
// selection, the three branches, the two jobs and the chip box's click.
Family MecFamily();

}  // namespace zjig
