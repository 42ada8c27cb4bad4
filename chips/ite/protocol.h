// ITE IT8xxx frames on the JIG link: the firmware's 'T' frames (registers,
// setup mode, the external ITE board's supply), the three-byte pin frames,
// register batches (IteBatchFrame), the 257-byte read block, the 128-byte
// write chunk, the IT8580's 256-byte data block and the write address reset.
// Frames and waits only: no log, no form.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "link/jig_link.h"

namespace zjig {

inline constexpr uint8_t kIteOk = 'o';
inline constexpr uint8_t kIteError = 'e';
inline constexpr uint8_t kIte8580Done = 0x7F;
inline constexpr uint32_t kIteBlockSize = 256;
inline constexpr uint32_t kIteChunkSize = 128;
// The largest ITE flash (192 KiB, the 0x8386): the size of an ITE image.
inline constexpr uint32_t kIteFlashSize = 196608;  // 0x30000

// Batch modes.
inline constexpr uint8_t kIteBatchReadSetup = 3;
inline constexpr uint8_t kIteBatchWriteSetup = 2;
inline constexpr uint8_t kIteBatchWriteAddress = 1;

using IteRegWrite = std::pair<uint8_t, uint8_t>;

// 'T' frames by type 1..7 ('T' 'T', 'T' 'A' value, 'T' 'D' value, 'T' 'R',
// 'T' 'S' the setup mode, 'T' value, 'T' '9'); returns the answer byte.
uint8_t TCommand(JigLink& link, int type, uint8_t value = 0);
// True when both the register and the value frame were answered 'o'.
bool TWriteReg(JigLink& link, uint8_t reg, uint8_t value);
// A pin frame of the setup mode; true when the JIG answered '+'.
bool SendFrame3(JigLink& link, uint8_t a, uint8_t b, uint8_t c);

// 'T' '8' mode length (register, value)... [tail]; the length counts every
// byte of the frame. The tail byte is written when tail >= 0.
std::vector<uint8_t> IteBatchFrame(uint8_t mode, const std::vector<IteRegWrite>& writes, int tail);
// Mode 3, 13 bytes: (0x07, reg7), (0x06, n high), (0x05, n low), (0x04, 0x00),
// tail 0x09 -- the flash address 256 * n. The read uses reg7 0x7F, the
// IT8580's blank check and verification 0x3F.
std::vector<uint8_t> IteReadAddressBatch(uint32_t block, uint8_t reg7);
// Mode 2, 12 bytes: the IT8580's write setup.
std::vector<uint8_t> IteWriteSetupBatch();
// Mode 1, 19 bytes: the IT8580's write address.
std::vector<uint8_t> IteWriteAddressBatch(uint32_t address);

// Sends a raw frame in one write and waits for its one-byte answer.
uint8_t SendIteFrame(JigLink& link, const std::vector<uint8_t>& frame, const std::string& what,
                     uint32_t limitMs = 0);

// 'T' 'r' and the exact 257-byte answer: the 256 flash bytes land at the
// buffer's start, the status byte is returned. Bytes queued before the frame,
// or more than 257 after it, are a JigProtocolError (the JIG never sends
// beyond a block unasked).
uint8_t IteReadBlock(JigLink& link, const std::string& what);
// 'T' 'w' and 128 bytes, 130 bytes in one write; returns the answer byte.
uint8_t IteWriteChunk(JigLink& link, const uint8_t* data, const std::string& what);
// 'T' '9' and 256 bytes, 258 bytes in one write; returns the answer byte.
uint8_t IteWriteBlock8580(JigLink& link, const uint8_t* data, const std::string& what);
// "ITEadressZerro" ('T' 'Y' 0 0 0) with a wait of limitMs: the JIG answers
// only once the chip erase before it has finished.
uint8_t IteAddressZero(JigLink& link, uint32_t limitMs);

}  // namespace zjig
