// Nuvoton NPCE over JTAG: the connection check with the preparation script
// "NUVOTON.vss" (job "Nuvoton_txt_send"), the read of the 128 KiB flash into
// a file (job "NUVOTON_JTAG_READ") and the erase and write from a file (job
// "NUVOTON_JTAG_ER_WR").
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "app/family.h"
#include "app/program.h"
#include "chips/nuvoton_jtag/protocol.h"

namespace zjig {

inline constexpr const char* kNuvScriptFile = "NUVOTON.vss";
inline constexpr const char* kNuvotonFilter = "BIN file NUVOTON (*.bin)|*.bin|other|*.*";
inline constexpr uint32_t kNuvEraseLimitMs = 1000;

// Shared between the window handlers and the jobs.
struct NuvJtagState {
    // The checked script the job runs (set by the check before the job starts).
    std::vector<ScriptLine> script;
    // The limit of one erase block's status polling.
    std::atomic<uint32_t> eraseLimitMs{kNuvEraseLimitMs};
};

// The program's Nuvoton JTAG state.
NuvJtagState& NuvJtagStateOf(Program& p);

// "Check connection" in the mode "Nuvoton JTAG" (settings sent): the
// identification, then the script loaded, checked whole and run as a job.
CheckResult NuvJtagCheckConnection(Program& p);
// READ: save step, then the job "NUVOTON_JTAG_READ".
void NuvJtagStartRead(Program& p);
// WRITE after the engine's open step (the whole file loaded and checked): the
// job "NUVOTON_JTAG_ER_WR".
void NuvJtagStartWrite(Program& p);

// The job bodies.
JobResult NuvJtagScriptJob(Program& p);
JobResult NuvJtagReadJob(Program& p);
JobResult NuvJtagEraseWriteJob(Program& p);

// The mode "Nuvoton JTAG": its selector item, settings, check, READ, WRITE
// and its three jobs.
Family NuvotonJtagFamily();

}  // namespace zjig
