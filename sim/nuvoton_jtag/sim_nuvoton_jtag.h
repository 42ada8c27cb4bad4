// The simulated Nuvoton NPCE controller behind the JIG firmware's 'J'
// commands, reached over JTAG.
//
// The model:
// - The JIG's JTAG lines act only after 'J' 'X' (SPI off) and only while the
//   board model says TCK/TMS/TDI/TDO are routed to the controller; otherwise
//   every shift answers what an unconnected TDO (pulled high) gives: 0xFF.
// - The TAP: 'J' '1' (Test-Logic-Reset) selects the identification register
//   (a 32-bit shift answers the ID); IR 0x0A selects the access port.
// - The access port is reached by DR pairs (an 8-bit selector shift, then a
//   32-bit value shift): 11 address, 13 data (written at the address when the
//   command's auto-increment bit 3 is set, after advancing it by 4), 9 command
//   (bits 0-1: 3 write data at address, 1 read address into the read-out; bit
//   3: auto-increment), 12 read-out (shifted out), 0-3 core registers
//   (writing 0x10 to 3 releases the core).
// - Address space: the flash interface's byte registers at 0xFF0000-0xFF00FF
//   (0x16 command, 0x17-0x19 address low/middle/high, 0x1A status read-out,
//   0x1E control: bit 7 executes the command), its lock register 0xFF0030
//   (0x5A then 0xA5 unlocks it), the debug control register 0xFFF000
//   (0xA05F0003 halts the core), RAM words at 0x10000-0x10FFF.
// - "Prepared" = core halted and flash interface unlocked; only a complete
//   preparation script reaches it (data/NUVOTON.vss does). Unprepared, the
//   flash interface ignores its commands and 'J' 'R' streams zeros.
// - Flash commands: 0x06 sets write enable, 0x20 with an address erases the
//   4 KiB sector (busy, status bit 0, for eraseBusy; write enable, bit 1, until
//   done), 0x05 with control 0x81 copies the status into 0x1A.
// - 'J' 'R' streams the next 256 flash bytes (from 0 after a test-logic reset).
// - 'J' 'T' C X V: the DR pair (X, V) followed by C idle clocks; answers 'T'.
// - 'J' 'W' batches execute their DR pairs in order and answer one byte. The
//   set-up pairs release the core into the loader when the mailbox 0x107F0
//   holds its entry 0x10400 and core registers 0-2 hold 0x400. A commit
//   (mode 0x22) hands the mailbox to the loader: it checks the CRC-8/MAXIM
//   over its RAM buffer (0x10800 or 0x10900 by the select word) and programs
//   the block by AND, answering 0x22, or 0xC3 for a CRC difference, or 0xE1
//   when no loader runs. A data batch answers 0x22 (0xFF unconnected).
// - The board's supply: cut and restored (PowerCycle, the technician doing
//   what the log asks), the controller starts afresh: core running, flash
//   interface locked, no loader. Each preparation starts a new session;
//   every sector erase and programmed block is noted with the session it ran
//   in.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

namespace zjig::sim {

class SimJig;

inline constexpr uint32_t kSimNuvJtagFlashSize = 131072;
inline constexpr uint32_t kSimNuvJtagId = 0x0FE2201F;
inline constexpr uint8_t kSimNuvIrIdcode = 0x02;
inline constexpr uint8_t kSimNuvIrAccessPort = 0x0A;
inline constexpr uint8_t kSimNuvCrcError = 0xC3;
inline constexpr uint8_t kSimNuvNoLoader = 0xE1;

struct SimNuvJtagFaults {
    // The identification answered instead of the controller's own.
    std::optional<uint32_t> wrongId;
    // The flash interface stays busy after a sector erase starts.
    bool stuckBusy = false;
    // The batch of this mode with this index since the last test-logic reset
    // (mode 0xFF: 0 is the set-up batch, k + 1 the data of block k; mode
    // 0x22: k the commit of block k) is answered with this byte.
    struct BadAnswer {
        uint8_t mode = 0;
        int index = 0;
        uint8_t answer = 0;
    };
    std::optional<BadAnswer> badAnswer;
    // One byte of the data of this block is changed on the way to the RAM.
    std::optional<int> corruptDataOfBlock;
    // The JIG vanishes half-way through the read block / the data batch of
    // this block.
    std::optional<int> unplugInReadBlock;
    std::optional<int> unplugInWriteBlock;
};

struct SimNuvJtagChip {
    SimNuvJtagChip();
    std::vector<uint8_t> Flash() const;
    void SetFlash(const std::vector<uint8_t>& contents);  // padded with 0xFF / cut
    SimNuvJtagFaults Faults() const;
    void SetFaults(const SimNuvJtagFaults& f);
    void SetEraseBusy(std::chrono::microseconds busy);
    bool Prepared() const;
    bool LoaderRunning() const;
    // The motherboard's supply disconnected and connected again.
    void PowerCycle();
    int PowerCycles() const;
    // Preparations so far (the session the chip is in; 0: never prepared),
    // and the sessions in which sectors were erased or blocks programmed.
    int Session() const;
    std::set<int> WriteSessions() const;
    // Sector numbers erased so far, in order, and the blocks programmed.
    std::vector<int> ErasedSectors() const;
    std::vector<int> ProgrammedBlocks() const;
    int ReadBlocks() const;

    // Firmware side (locked with m).
    mutable std::mutex m;
    std::vector<uint8_t> flash;
    SimNuvJtagFaults faults;
    std::chrono::microseconds eraseBusy{2000};
    // TAP and access port.
    bool spiOff = false;
    uint8_t ir = kSimNuvIrIdcode;
    uint8_t selector = 0;
    uint32_t address = 0, data = 0, readout = 0;
    bool autoIncrement = false;
    uint32_t core[4] = {0, 0, 0, 0};
    // Controller.
    bool halted = false;
    int unlockStep = 0;
    bool unlocked = false;
    int session = 0, powerCycles = 0;
    std::set<int> writeSessions;
    bool loaderRunning = false;
    uint8_t fiu[256] = {};
    bool writeEnable = false;
    bool erasing = false;
    uint32_t eraseAddress = 0;
    std::chrono::steady_clock::time_point busyUntil{};
    std::vector<uint32_t> ram = std::vector<uint32_t>(0x1000 / 4, 0);
    // Streams.
    uint32_t readPointer = 0;
    int readBlocks = 0;
    int batchCount[256] = {};
    std::vector<int> erasedSectors, programmedBlocks;
};

// A recognisable, non-repeating image with an erased tail.
std::vector<uint8_t> DefaultNuvJtagFlash();

// The chip; its state belongs to this module.
SimNuvJtagChip& NuvJtagChip(SimJig& jig);

// Installs the 'J' handler on the JIG (replacing the base one, whose 'J' 'X',
// 'J' 'S' and 'J' '1' it keeps answering).
void InstallNuvotonJtagSim(SimJig& jig);

}  // namespace zjig::sim
