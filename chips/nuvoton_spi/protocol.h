// Nuvoton NPCE over SPI: the family's frames and streams on the JIG link.
//
// The JIG firmware does the chip-level work: the host sends 'N' commands and
// moves the 128 KiB flash in 512-byte blocks (read, verification) and
// 256-byte blocks (write). Every wait has a limit (the link's idle limit, or
// the long-operation limit for the erase and the blank check) and ends with
// JigNoAnswer; a stream that does not keep to its block size ends with
// JigProtocolError.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "link/jig_link.h"

namespace zjig {

inline constexpr uint32_t kNpceFlashSize = 131072;  // 0x20000
inline constexpr uint32_t kNpceReadBlockSize = 512;
inline constexpr int kNpceReadBlocks = 256;
inline constexpr uint32_t kNpceWriteBlockSize = 256;
inline constexpr int kNpceWriteBlocks = 512;
inline constexpr uint8_t kNpceReadyByte = '*';
inline constexpr uint8_t kNpceEndOfData = 0x07;

// 'N' 'Z': the four identification bytes of the flash. Throws JigNoAnswer
// when fewer than four arrive within the idle limit (the bytes that came
// stay queued).
std::array<uint8_t, 4> NpceReadId(JigLink& link);
// EF 40 12 in the first three bytes (the fourth is not examined).
bool NpceIdMatches(const std::array<uint8_t, 4>& id);

// 'N' 'r': the JIG starts streaming the first 512-byte block.
void NpceStartReadStream(JigLink& link);
// 'r': the next 512-byte block.
void NpceRequestNextBlock(JigLink& link);
// Waits for one 512-byte block and reads it into the buffer's start. A queue
// longer than one block throws JigBlockOverrun (nothing is read).
void NpceReadBlock(JigLink& link, const std::string& what);
// '-': ends a read stream; the JIG answers two status bytes.
void NpceEndReadStream(JigLink& link);
// Waits for both status bytes after '-' and returns the first.
uint8_t NpceReadStatus(JigLink& link);

// 'N' 'e': erases the chip; returns the first of the two answer bytes (1:
// erased). Waits under the long-operation limit.
uint8_t NpceErase(JigLink& link);
// 'N' 'x': the blank check; returns the first of the two answer bytes (1: the
// flash is clear). Waits for both bytes under the long-operation limit.
uint8_t NpceBlankCheck(JigLink& link);

// 'N' 'w': starts the write; the JIG answers '*' when ready.
void NpceStartWriteStream(JigLink& link);
// 'w': asks for the next block; the JIG answers '*' when ready.
void NpceRequestNextWrite(JigLink& link);
// The ready byte the JIG sends before each block.
uint8_t NpceWaitReady(JigLink& link);
// Sends 256 bytes in one write and returns the JIG's answer (0: failed).
uint8_t NpceWriteBlock(JigLink& link, const uint8_t* data);
// 0x07 with "OneByteSend": ends the data phase of a write.
void NpceEndWriteData(JigLink& link);

}  // namespace zjig
