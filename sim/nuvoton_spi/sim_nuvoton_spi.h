// The simulated Nuvoton NPCE behind the JIG firmware's 'N' commands: the
// controller's 128 KiB SPI flash and its identification, the read stream
// ('N' 'r', then 'r' per block and '-' with two status bytes), the erase
// ('N' 'e', which takes time), the blank check ('N' 'x', computed from the
// flash) and the write stream ('N' 'w': '*' before each 256-byte block, one
// answer byte after it, 'w' for the next, 0x07 to end the data phase).
//
// The flash programs by AND (a block written without an erase keeps the old
// zero bits) and only an erase sets bits again. When the board model says the
// chip cannot be reached (Reachable(jig, "nuvoton-spi"), nuvoton_spi_reach.h),
// 'N' 'Z' answers FF FF FF FF as an absent chip does,
// the read stream sends 0xFF (the data line idles high) with a bad status,
// the erase and blank check answer 0, and written blocks change nothing.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

namespace zjig::sim {

class SimJig;

inline constexpr uint32_t kSimNpceFlashSize = 131072;

// Faults, by block index of a stream (read and verification: 0..255; write:
// 0..511). A read-stream fault acts on every 'N' 'r' stream.
struct SimNpceFaults {
    // Half of this read block is sent, then the JIG vanishes from the USB.
    std::optional<int> unplugInReadBlock;
    // Half of this read block is sent, then nothing more reaches the host.
    std::optional<int> silentInReadBlock;
    // This read block comes with one byte too many.
    std::optional<int> extraByteAt;
    // The status after '-' says the read failed (first byte 0).
    bool badReadStatus = false;
    // The status after '-' never comes (nothing more reaches the host).
    bool silentReadStatus = false;
    // Half of this write block is taken from the host, then the JIG vanishes.
    std::optional<int> unplugInWriteBlock;
    // This write block is taken, then nothing more reaches the host.
    std::optional<int> silentAfterWriteBlock;
    // The answer to this write block is 0; the block is not programmed.
    std::optional<int> failWriteBlock;
    // The ready byte before this write block is this byte instead of '*'.
    std::optional<int> badReadyAt;
    uint8_t badReadyByte = '!';
    // The erase reports failure (first answer byte 0) and erases nothing.
    bool eraseFails = false;
    // The erase reports success but erases nothing.
    bool eraseDoesNothing = false;
    // The erase never answers.
    bool eraseSilent = false;
    // The second byte of the blank check's answer comes this much later.
    std::chrono::milliseconds blankCheckSecondByteDelay{0};
    // A weak cell: at this offset the bits of stuckMask keep stuckLevel
    // (1: they cannot be programmed; 0: they cannot be erased).
    std::optional<uint32_t> stuckOffset;
    uint8_t stuckMask = 0x01;
    bool stuckLevel = true;
};

// The chip; its state belongs to this module (reached with NpceChip()).
class SimNpceChip {
public:
    SimNpceChip();
    std::vector<uint8_t> Flash() const;
    void SetFlash(const std::vector<uint8_t>& contents);  // padded with 0xFF / cut to the size
    void SetIdLastByte(uint8_t b);
    void SetEraseTime(std::chrono::milliseconds t);
    SimNpceFaults Faults() const;
    void SetFaults(const SimNpceFaults& f);
    int ReadStreams() const;
    int WriteStreams() const;
    int Erases() const;
    // When the first injected fault acted (for tests that bound what the
    // program waits after it).
    std::optional<std::chrono::steady_clock::time_point> FaultFiredAt() const;

private:
    friend struct NpceFirmware;
    mutable std::mutex m;
    std::vector<uint8_t> flash;
    uint8_t idLastByte = 0x00;
    std::chrono::milliseconds eraseTime{150};
    SimNpceFaults faults;
    int readStreams = 0, writeStreams = 0, erases = 0;
    std::optional<std::chrono::steady_clock::time_point> faultFiredAt;
    void MarkFault();
};

// The demonstration chip's contents: a recognisable, non-repeating image.
std::vector<uint8_t> DefaultNpceFlash();

// The NPCE chip of a JIG (the one its 'N' handler answers for).
SimNpceChip& NpceChip(SimJig& jig);

// Installs the 'N' handler on the JIG. The chip's reach test is in
// nuvoton_spi_reach.h.
void InstallNuvotonSpiSim(SimJig& jig);

}  // namespace zjig::sim
