// ITE IT8xxx embedded controllers: the identification ("Check connection"),
// the read of the embedded flash into a file, and the erase, write and
// verification from a file, on a motherboard or on the external ITE board.
// The IT8580 is read like the others but written by its own job
// ("ITE_WRITE_8580").
//
// One worker runs the chain: "CheckConToITE_only" alone;
// "CheckConToITE_READ", "ITE_INIT", "ITE_READ"; "CheckConToITE_WRITE", then
// "ITE_WRITE" or "ITE_WRITE_8580". Every job ends in FinishIteJob, or, when a
// wait for the JIG runs out, in the operation's failure path.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "app/family.h"
#include "app/program.h"

namespace zjig {

inline constexpr uint16_t kIteId192 = 0x8386;
inline constexpr uint16_t kIteId8580 = 0x8580;
inline constexpr uint32_t kIte8580Size = 131072;  // 0x20000, 512 blocks
inline constexpr int kIte8580Blocks = 512;

inline constexpr const char* kIteFilter = "BIN file ITE (*.bin)|*.bin|other|*.*";

inline constexpr const char* kIteNotRespond =
    "\n ITE we do not respond!\n Check the connection and settings.\n MB powered? ";

// The three main buttons' ITE branches (window thread, link open).
void IteStartCheck(Program& p);
void IteStartRead(Program& p);
void IteStartWrite(Program& p);

// The job bodies.
void IteIdentifyJob(Program& p);   // "CheckConToITE_only", "_READ", "_WRITE"
void IteInitJob(Program& p);       // "ITE_INIT"
void IteReadJob(Program& p);       // "ITE_READ"
void IteWriteJob(Program& p);      // "ITE_WRITE"
void IteWrite8580Job(Program& p);  // "ITE_WRITE_8580"

// Ends every ITE job: in external mode the supply off, the mark ('I', 'O',
// or 0 for none: the 'O' went out before the job's message) with
// "OneByteSend", the link and any image file closed, the mode selector
// enabled and, last, CurrentJob "NONE".
void FinishIteJob(Program& p, char mark);

// The family's record: selector item, external-board item, terminal modes,
// settings, the three branches and the five job rows.
Family IteFamily();

}  // namespace zjig
