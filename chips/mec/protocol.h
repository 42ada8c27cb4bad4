// The MEC frames of the JIG firmware's 'M' command set and the JTAG port
// steps around them, on the link only (no program, no log, no form).
//
//   'M' 'j'            the chip's JTAG ID: 4 bytes, most significant first
//   'M' 'r' a3..a0     one 32-bit word: 4 bytes, then a status byte (1 = good)
//   'M' 'w' a3..a0 v3..v0  write one word: 1 byte, 1 = success
//   'M' 'R' a3..a0     bulk read from a: blocks of 1024 data bytes and a
//                      status byte; 'N' asks for the next block, 'X' ends
//   'M' 'W'            bulk write from the address in FF3904h: per block a
//                      ready byte, 512 bytes from the host, a status byte;
//                      'N' for the next block, 'X' ends
#pragma once

#include <cstdint>
#include <string>

#include "link/jig_link.h"

namespace zjig {

// The flash interface of the chip.
inline constexpr uint32_t kMecRegAddress = 0xFF3904;
inline constexpr uint32_t kMecRegMode = 0xFF3908;
inline constexpr uint32_t kMecRegStatus = 0xFF390C;
inline constexpr uint32_t kMecRegEnable = 0xFF3910;

inline constexpr uint32_t kMecReadBlock = 1024;
inline constexpr uint32_t kMecWriteBlock = 512;
inline constexpr uint32_t kMecErasePage = 2048;
inline constexpr uint8_t kMecGood = 1;

// "RESET_ALTERA", 'J' 'X', 'J' '1', 'M' 'j' and the 4-byte answer.
uint32_t MecReadJtagId(JigLink& link);
// "RESET_ALTERA", then 'J' 'S' with "TwoBytesSend": the JIG lets the JTAG port go.
void MecReleaseJtag(JigLink& link);

struct MecWord {
    uint32_t value = 0;  // most significant byte received first
    uint8_t status = 0;  // the fifth answer byte, 1 = good
};
// 'M' 'r': the word and its status byte (the five answer bytes stay in the buffer).
MecWord MecReadWordFull(JigLink& link, uint32_t address);
// Eight upper-case hex digits of the first four answer bytes in the order received.
std::string MecReadWord(JigLink& link, uint32_t address);
// True when the JIG did not confirm the write (answer other than 0x01).
bool MecWriteWord(JigLink& link, uint32_t address, uint32_t value);

// 'M' 'R' and the address; the blocks are collected with MecReadBlock.
void MecStartBulkRead(JigLink& link, uint32_t address);
// Waits for one block: 1024 data bytes and the status byte, left at the start
// of the buffer; returns the status byte. More than one block queued is out
// of protocol (JigBlockOverrun): the JIG sends a block only when asked.
uint8_t MecReadBlock(JigLink& link, const std::string& what);
// 'M' 'W'; the blocks are sent with MecWriteBlock.
void MecStartBulkWrite(JigLink& link);
// Waits for the ready byte, sends the 512 bytes at data in one write, waits
// for the status byte and returns it.
uint8_t MecWriteBlock(JigLink& link, const uint8_t* data, const std::string& what);
// 'N' (next block) and 'X' (end of the stream), no answer.
void MecNextBlock(JigLink& link);
void MecEndStream(JigLink& link);

}  // namespace zjig
