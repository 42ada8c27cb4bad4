// The simulated ITE IT8xxx controller behind the JIG firmware's 'T' frames.
//
// A register file reached through 'T' 'A' (select), 'T' 'D' (write) and
// 'T' 'R' (read): registers 0 and 1 hold the chip ID, register 2 the
// revision. Two kinds of chip:
// - a generic IT8xxx whose serial flash sits behind registers 5 and 8: a byte
//   written to register 8 while register 5 holds 0xFD is a command byte of
//   the flash; register 5 going back to 0xFE ends the command. It knows 0x06
//   (write enable), 0x60 and 0xC7 (chip erase, taking eraseTime, only after a
//   write enable) and 0x0B (fast read: three address bytes and a dummy byte,
//   after which every 'T' 'r' streams the next 256 bytes and 'o', wrapping
//   at the flash size). 'T' 'Y' a a a sets the write address and is answered
//   only when the erase has finished; 'T' 'w' and 128 bytes programs them
//   (by AND: an unerased cell keeps its zeros) and advances the address.
// - the IT8580: 'T' '8' batches (length and tail byte checked) write their
//   register pairs; mode 3 sets the read address from registers 6/5/4 for
//   the next 'T' 'r', mode 2 arms the writing, mode 1 sets the write address
//   for the next 'T' '9' and 256 bytes (programmed by AND, answered 0x7F). The
//   erase starts only after the whole erase sequence (registers 0x61 = 1 and
//   7 = 0x3F, then 5 = 0x0A, 4 = 0xAA, 4 = 0xB0, 5 = 0x0B, 4 = 0xBB, 4 = 0x10);
//   'T' 'R' of register 4 then reads 0x3E until the erase time has passed and
//   0x7F after it.
// Each kind refuses the other's data frames with 'e'. Nothing answers 'o'
// unless the board model says the ITE signals reach the chip.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace zjig::sim {

class SimJig;

enum class SimIteKind { Generic, It8580 };

// How an injected fault acts on the answer it hits.
enum class SimIteFault {
    None,
    Wrong,   // the answer (a block's status byte) is wrongAnswer
    Silent,  // no answer (a block: half of it, then nothing)
    Mute,    // like Silent, and the JIG answers nothing more at all
    Unplug,  // the JIG vanishes before answering (a block: after half of it)
    Extra,   // one byte more than the answer
};

struct SimIteFaults {
    uint8_t wrongAnswer = 'e';
    // Register frames ('T' 'T', 'T' 'A', 'T' 'D', 'T' 'R'), counted from 0 at
    // each 'T' 'T' (the identification's first frame).
    std::optional<int> frameAt;
    SimIteFault frameFault = SimIteFault::None;
    // 'T' 'r' blocks: block index within read stream readStream (streams
    // counted from 0 at each 'T' 'T'; a stream starts with the read setup of
    // a generic chip, with the block-0 address batch of an IT8580).
    int readStream = 0;
    std::optional<int> readBlockAt;
    SimIteFault readFault = SimIteFault::None;
    // Write frames: the generic chip's 'T' 'w' chunk index (0..1535) or the
    // IT8580's 'T' '9' block index (0..511).
    std::optional<int> writeAt;
    SimIteFault writeFault = SimIteFault::None;
    // "ITEadressZerro".
    SimIteFault addressZeroFault = SimIteFault::None;
    // IT8580 batches: mode and block (address / 256; mode 2 has none; mode 3
    // counts in read stream readStream).
    std::optional<int> batchMode;
    int batchBlock = 0;
    SimIteFault batchFault = SimIteFault::None;
    // This flash byte's bit 0 cannot be programmed to 0.
    std::optional<uint32_t> stuckBitOffset;
    // The erase commands are taken but the flash is not erased.
    bool eraseIgnored = false;
};

struct SimIteChip {
    SimIteChip();

    // Chip presets (each resets the flash to the demonstration contents).
    void MakeGeneric(uint16_t id = 0x8519, uint8_t revision = 0x01, uint32_t flashKb = 128);
    void Make8386();  // 0x8386 with 192 KiB
    void Make8580();  // the IT8580 with 128 KiB

    std::vector<uint8_t> Flash() const;
    void SetFlash(const std::vector<uint8_t>& contents);  // padded with 0xFF / cut to the size
    SimIteFaults Faults() const;
    void SetFaults(const SimIteFaults& f);
    void SetEraseTime(std::chrono::milliseconds t);
    int Erases() const;
    // Identifications ('T' 'T') and 'T' 'r' blocks streamed, since power-on.
    int Identifications() const;
    int ReadBlocks() const;
    std::optional<std::chrono::steady_clock::time_point> FaultFiredAt() const;

    // Firmware side (lock m).
    mutable std::mutex m;
    SimIteKind kind = SimIteKind::Generic;
    uint16_t id = 0x8519;
    uint8_t revision = 0x01;
    std::vector<uint8_t> flash;
    std::chrono::milliseconds eraseTime{150};
    SimIteFaults faults;
    int erases = 0;
    int identifications = 0, readBlocks = 0;
    std::optional<std::chrono::steady_clock::time_point> faultFiredAt;

    std::array<uint8_t, 256> regs{};
    uint8_t selected = 0;
    int frameCount = 0;
    int readStreamCount = -1;
    int blockInStream = 0;
    // Generic: the serial flash's command in progress.
    bool csLow = false;
    std::vector<uint8_t> command;
    bool writeEnabled = false;
    bool readActive = false;
    uint32_t readPointer = 0;
    bool writeAddressSet = false;
    uint32_t writePointer = 0;
    int chunkCount = 0;
    std::chrono::steady_clock::time_point eraseDoneAt{};
    // IT8580.
    int unlockStep = 0;
    bool eraseStarted = false;
    bool readAddressSet = false;
    uint32_t readAddress = 0;
    bool writeSetup = false;
    bool blockAddressSet = false;
    uint32_t blockAddress = 0;

    void MarkFault();
};

// The demonstration contents: recognisable and non-repeating.
std::vector<uint8_t> DefaultIteFlash(uint32_t size);

// The ITE chip on a JIG (the generic 128 KiB chip until a preset changes it).
SimIteChip& IteChip(SimJig& jig);

// Installs the ITE 'T' frames on the JIG (with the firmware's pins and the
// external ITE board's supply, ite_firmware.h).
void InstallIteSim(SimJig& jig);

}  // namespace zjig::sim
