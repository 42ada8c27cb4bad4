// ENE KB90xx: the frames and streams on the JIG link only.
//
// Every ENE command is 'K' and a command byte: 'K' 'V' asks for the
// controller's Embedded Debug Version ID (one answer byte, 0xFF when no
// controller answered); 'K' 'R' and 'K' 'W' start the 512-block streams of
// the 128 KiB flash. In a stream the host moves one 256-byte block at a time
// and steers the JIG with single step bytes, none of them acknowledged:
//   read:   block in, '?' answered 'G' (good), then 'N' (next) or 'X' (stop);
//   write:  ready byte in (the first after the chip's erase), block out,
//           status byte in ('E': the block failed), then 'N' or 'X';
//   verify: block in, then 'R' (next) or 'X'.
#pragma once

#include <cstdint>
#include <string>

#include "link/jig_link.h"

namespace zjig {

inline constexpr uint32_t kEneFlashSize = 131072;  // 0x20000
inline constexpr uint32_t kEneBlockSize = 256;
inline constexpr int kEneBlocks = 512;

// The command bytes after 'K'.
inline constexpr uint8_t kEneVersion = 'V';
inline constexpr uint8_t kEneRead = 'R';
inline constexpr uint8_t kEneWrite = 'W';

// The step bytes of the streams.
inline constexpr uint8_t kEneStop = 'X';
inline constexpr uint8_t kEneNext = 'N';
inline constexpr uint8_t kEneVerifyNext = 'R';
inline constexpr uint8_t kEneAskBlock = '?';

// The answers: a block read well, a block the JIG failed to write.
inline constexpr uint8_t kEneBlockGood = 'G';
inline constexpr uint8_t kEneBlockFailed = 'E';

// 'K' 'V', acknowledgement wait: the Embedded Debug Version ID (0xFF: no
// controller answered).
uint8_t EneReadVersion(JigLink& link);
// 'K' and a stream command (kEneRead, kEneWrite), no answer awaited: the
// stream's bytes follow.
void EneStartStream(JigLink& link, uint8_t command);
// One step byte of a stream, no answer awaited.
void EneStep(JigLink& link, uint8_t step);
// '?' after a read block: the JIG's answer byte (kEneBlockGood when good).
uint8_t EneAskBlock(JigLink& link);

// Exactly one 256-byte block into the buffer's start; more than one block
// queued is a protocol error (JigBlockOverrun).
void EneReadBlock(JigLink& link, const std::string& what);
// The byte the JIG sends before each block it takes (the first one after the
// chip's erase, hence limitMs).
uint8_t EneReadyByte(JigLink& link, const std::string& what, uint32_t limitMs = 0);
// One 256-byte block of the image out, in one write.
void EneWriteBlock(JigLink& link, const uint8_t* block);
// The status byte after a written block (kEneBlockFailed: not written).
uint8_t EneBlockStatus(JigLink& link, const std::string& what);

}  // namespace zjig
