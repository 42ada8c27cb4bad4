// ENE KB90xx embedded controllers: the connection check, the read of the
// 128 KiB flash into a file (job "READ_ENE") and the write from a file with
// verification (job "WRITE_ENE"), on a motherboard or on the external board.
#pragma once

#include <atomic>
#include <cstdint>

#include "app/jobs.h"
#include "app/program.h"
#include "chips/ene/protocol.h"

namespace zjig {

inline constexpr const char* kEneFilter = "BIN file ENE (*.bin)|*.bin|other|*.*";
inline constexpr const char* kEneLostMessage = "Lost Communication with ENE or timeout! \n";

// Sends 'K' 'V' and reports the controller's Embedded Debug Version ID; in
// external mode the supply is switched on around it. True when it answered
// (the engine then sends the end mark).
bool EneCheckConnection(Program& p);
// READ after the engine's save step: the job "READ_ENE" and 'K' 'R'.
void EneStartRead(Program& p);
// WRITE after the engine's open step (the image loaded): the job "WRITE_ENE"
// and 'K' 'W'.
void EneStartWrite(Program& p);

// The job bodies.
JobResult EneReadJob(Program& p);
JobResult EneWriteJob(Program& p);

// The family: its mode, settings, check, READ, WRITE and jobs.
Family EneFamily();

}  // namespace zjig
