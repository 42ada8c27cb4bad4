// Nuvoton NPCE over SPI: the connection check, the read of the 128 KiB flash
// into a file (job "READ_NUVOTON_SPI") and the erase, blank check, write and
// verification from a file (job "WRITE_NUVOTON_SPI"), on a motherboard or on
// the external board.
#pragma once

#include <atomic>

#include "app/family.h"
#include "app/program.h"
#include "chips/nuvoton_spi/protocol.h"
#include "wiring/routing.h"

namespace zjig {

// The external Nuvoton board's contacts for the straight orientation.
inline constexpr ExtSpiContacts kExtNuvotonBoard{11, 20, 7, 18, 10, 8};

inline constexpr const char* kNpceFilter = "BIN file NUVOTON (*.bin)|*.bin|other|*.*";

// Red lines of the family.
inline constexpr const char* kNpceCorruptedMessage = "ERROR timeout. Corrupted data !?\n";
inline constexpr const char* kNpceLostContactMessage =
    "** Lost contact with the chip or ERROR timeout **\n";
inline constexpr const char* kNpceNotClearMessage = "** Data not clear !**\n";
inline constexpr const char* kNpceWriteErrorMessage = "** ERROR write or ERROR timeout **\n";
inline constexpr const char* kNpceHostProtocolMessage = "** HOST/M88 Protocol ERROR **\n";
inline constexpr const char* kNpceWrongDataMessage = "*** Data is written incorrectly ***\n";

// Identifies the flash with 'N' 'Z' (after "RESET_ALTERA", or with the
// external board's supply switched on around it in external mode). True when
// the first three ID bytes are EF 40 12 (the engine then sends the end mark).
bool NpceCheckConnection(Program& p);
// READ: save step, then the job "READ_NUVOTON_SPI" and 'N' 'r'.
void NpceStartRead(Program& p);
// WRITE after the engine's open step (the image loaded): the job
// "WRITE_NUVOTON_SPI", which
// erases, checks the flash is clear, writes and verifies.
void NpceStartWrite(Program& p);

// The job bodies.
JobResult NpceReadJob(Program& p);
JobResult NpceWriteJob(Program& p);

// The family's record: "Nuvoton SPI" in the selector, "Nuvoton" on the
// external board, its terminal modes, its branches and its two jobs.
Family NuvotonSpiFamily();

}  // namespace zjig
