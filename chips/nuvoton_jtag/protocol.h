// Nuvoton NPCE over JTAG: the frames and streams on the JIG link only.
//
// The JIG shifts the controller's JTAG registers ('J' frames): the
// identification after a test-logic reset, the lines of the preparation
// script, the 256-byte flash read blocks ('J' 'R') and the batch frames
// ('J' 'W') that carry many DR pairs (an 8-bit selector shift followed by a
// 32-bit value shift) in one write, answered by one byte.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "link/jig_link.h"

namespace zjig {

inline constexpr uint32_t kNuvJtagId = 0x0FE2201F;
inline constexpr uint32_t kNuvJtagFlashSize = 131072;
inline constexpr uint32_t kNuvJtagBlockSize = 256;
inline constexpr int kNuvJtagBlocks = 512;
inline constexpr int kNuvJtagEraseBlocks = 32;
inline constexpr size_t kNuvScriptMaxSize = 131072;
inline constexpr size_t kNuvScriptLineBuffer = 128;

// Batch mode bytes and the answer of a good data or commit batch.
inline constexpr uint8_t kBatchErase = 0xFE;
inline constexpr uint8_t kBatchData = 0xFF;
inline constexpr uint8_t kBatchCommit = 0x22;
inline constexpr uint8_t kBatchGood = 0x22;

// ---- single shifts ----

// "DR_SHIFT_32" ('J' 'D' v0..v3, answered by exactly four bytes): the value
// shifted out (least significant byte first). A short answer is a failed
// wait (JigNoAnswer), never a stale byte.
uint32_t NuvShift32(JigLink& link, uint32_t value);

// The identification: "SPI_OFF", "Test-Logic-Reset", then a 32-bit shift of
// 0xFFFFFFFF. Returns the four answer bytes in arrival order.
std::array<uint8_t, 4> NuvReadJtagId(JigLink& link);
// The identification as logged: the bytes last received first, two
// upper-case hex digits each ("0FE2201F").
std::string NuvIdText(const std::array<uint8_t, 4>& bytes);
uint32_t NuvIdValue(const std::array<uint8_t, 4>& bytes);

// ---- DR pairs and batches ----

struct DrPair {
    uint8_t selector;
    uint32_t value;
    bool operator==(const DrPair&) const = default;
};
using DrPairs = std::vector<DrPair>;

// Register write (11, a), (13, v), (9, 3) and read (11, a), (9, 1), (12, 1).
DrPairs NpceRegWrite(uint32_t address, uint32_t value);
DrPairs NpceRegRead(uint32_t address);

// A DR pair sent alone: "DR_SHIFT" of the selector, then the 32-bit shift of
// the value, each acknowledged. Returns the value shifted out.
uint32_t SendDrPair(JigLink& link, const DrPair& pair);
// Sends the pairs alone, one after another; returns the value the last
// 32-bit shift shifted out.
uint32_t SendDrPairs(JigLink& link, const DrPairs& pairs);

// The batch frame: 'J' 'W', total length (low byte first), mode, then
// selector and value (least significant byte first) per entry.
std::vector<uint8_t> BuildJtagBatch(uint8_t mode, const DrPairs& entries);
// Writes the batch in one write and waits for its one answer byte.
uint8_t SendJtagBatch(JigLink& link, uint8_t mode, const DrPairs& entries, const std::string& what);

// The register sequences of the erase and the write.
DrPairs EraseBatchEntries(int eraseBlock);  // 24 entries
DrPairs StatusPollPairs();    // write 0xFF0016 <- 5, 0xFF001E <- 0x81, read 0xFF001E, 0xFF001A
DrPairs SetupBatchEntries();  // 7 entries
uint32_t RamBufferAddress(int block);                          // 0x10800 even, 0x10900 odd
uint32_t BufferSelectWord(int block);                          // 0 even, 0x1000000 odd
DrPairs DataBatchEntries(int block, const uint8_t* bytes256);  // 66 entries
DrPairs CommitBatchEntries(int block, uint8_t crc);            // 6 entries

// CRC-8/MAXIM (reflected polynomial 0x8C, initial 0, no final XOR).
uint8_t Crc8Maxim(const uint8_t* data, size_t n);

// ---- read blocks ----

// 'J' 'R' (no acknowledgement), then exactly 256 bytes into the buffer's
// start. More than 256 bytes queued is a protocol error (JigBlockOverrun).
void NuvReadBlock(JigLink& link);

// ---- the preparation script ----

// One frame a script line sends.
struct ScriptFrame {
    enum Kind { IrShift, DrShift8, DrShift32, Combined } kind;
    uint8_t a = 0;   // IR/DR 8-bit value; C of the combined frame
    uint8_t x = 0;   // X of the combined frame
    uint32_t v = 0;  // 32-bit value (DR_SHIFT_32 and combined)
    bool operator==(const ScriptFrame&) const = default;
};

struct ScriptLine {
    int number = 0;                   // 1-based line number in the file
    std::vector<ScriptFrame> frames;  // empty: a skipped line
};

struct ScriptError {
    int line = 0;
    std::string reason;
};

struct ParsedScript {
    std::vector<ScriptLine> lines;  // every line ending in a line feed, in order
    std::optional<ScriptError> error;
};

// Checks and translates the whole script before anything is sent. A script
// longer than kNuvScriptMaxSize, a line longer than the line buffer, a line
// whose first CR/LF is not a CR, a column read beyond the line's length and
// a character that is not a hex digit where one is read are refused with the
// line number and the reason. Lower-case hex digits are accepted. Text after
// the last line feed is neither run nor counted.
ParsedScript ParseNuvScript(const uint8_t* data, size_t size);

// Sends one frame of a script line and waits for its answer.
void SendScriptFrame(JigLink& link, const ScriptFrame& frame);

}  // namespace zjig
