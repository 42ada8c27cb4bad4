// ITE IT8xxx embedded controllers: the identification ("Check connection"),
// the read of the embedded flash into a file, and the erase, write and
// verification from a file, on a motherboard or on the external ITE board.
// The IT8580 is read like the others but written by its own job
// ("ITE_WRITE_8580").
//
// Each button's job runs its steps one after the other in one worker, naming
// each step in CurrentJob as it starts: "CheckConToITE_only" alone;
// "CheckConToITE_READ", "ITE_INIT", "ITE_READ"; "CheckConToITE_WRITE", then
// "ITE_WRITE" or "ITE_WRITE_8580". A WRITE that takes a backup first stops
// after the identification; the window handler then starts "ITE_INIT" (the
// read into the backup) and the write job by name. Every job ends through
// its JobEnd (in external mode the supply off, the mark 'I' or 'O', the link
// and any image file closed, the mode selector enabled, idle last), or,
// when a wait for the JIG runs out, in the operation's failure path.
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
// WRITE once the engine's open step has loaded the file (up to the largest
// ITE image; the identification checks it against the chip's size) and, when
// backups are on, its backup step has read the identified chip.
void IteStartWrite(Program& p);
// Before the backup of a write: the write's identification job, waited for;
// its end hands the identified chip back with the link open. False: the
// identification ended the operation.
bool IteIdentifyForBackup(Program& p);

// The job bodies.
// "CheckConToITE_only": the identification.
void IteCheckJob(Program& p);
// "CheckConToITE_READ": the identification, the read setup, the read.
void IteReadJob(Program& p);
// "ITE_INIT": the read setup and the read of the chip the write's job has
// identified (the backup before a write).
void IteBackupReadJob(Program& p);
// "CheckConToITE_WRITE": the identification, the file's fit, then the write
// of the identified chip, or, when a backup comes first, the chip handed back
// to the engine's backup step with the link open.
void IteWriteJob(Program& p);
// "ITE_WRITE", "ITE_WRITE_8580": the write of the identified chip after its
// backup.
void IteWriteAfterBackupJob(Program& p);

// The family's record: selector item, external-board item, terminal modes,
// settings, the three branches and the six job rows.
Family IteFamily();

}  // namespace zjig
