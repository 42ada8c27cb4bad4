// The simulated Microchip MEC behind the JIG firmware's 'M' commands, soldered
// to the JIG's soldering cable and reached over JTAG.
//
// The chip answers only while its reach test says the soldering cable reaches
// it (mec_reach.h) and the firmware drives its JTAG port ('J' 'X'); its ID
// only after the TAP reset ('J' '1') as well. Otherwise JTAG reads all ones: the ID is
// FFFFFFFFh and every word, block and write comes with a bad status.
//
// The flash interface: FF3904h address, FF3908h mode, FF390Ch status (bit 0
// busy, bit 3 boot lock, bit 4 FWP), FF3910h enable. A bulk read ('M' 'R')
// gives good blocks only in mode 0x105; writing FF3904h in mode 0x107 with
// FF3910h = 1 erases the 2048-byte page there (busy for pageEraseTime;
// refused, answer 0, under FWP or boot lock); a bulk write ('M' 'W') programs
// by AND from FF3904h on, incrementing, only in mode 0x106.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

namespace zjig::sim {

class SimJig;

// The example list's first chip (data/MEC settings.txt), which this chip is.
inline constexpr uint32_t kSimMecFlashStart = 0x0;
inline constexpr uint32_t kSimMecFlashSize = 0x40000;
inline constexpr uint32_t kSimMecInfoStart = 0x40000;
inline constexpr uint32_t kSimMecInfoSize = 0x1000;
inline constexpr uint32_t kSimMecJtagId = 0x0217F05F;

struct SimMecFaults {
    // FF390Ch keeps its busy bit after an erase starts.
    bool stuckBusy = false;
    // Block k (0-based) of a bulk read / write stream comes with status 0;
    // a write block with status 0 is not programmed.
    std::optional<int> badReadStatusAt;
    std::optional<int> badWriteStatusAt;
    // The read block that holds this chip address comes with status 0.
    std::optional<uint32_t> badReadStatusAtAddress;
    // Reads of FF390Ch come with status 0.
    bool badStatusRegister = false;
    // 'M' 'w' to this address (of this value, when given) is answered 0
    // and changes nothing.
    std::optional<uint32_t> refuseWordWriteTo;
    std::optional<uint32_t> refuseWordValue;
    // These chip addresses keep bit 0 set when programmed (weak cells).
    std::vector<uint32_t> weakCells;
    // Half of this read block (or of this write block from the host) passes,
    // then the JIG vanishes from the USB.
    std::optional<int> unplugInReadBlock;
    std::optional<int> unplugInWriteBlock;
    // This read block comes with one byte too many.
    std::optional<int> extraByteAt;
};

struct SimMecChip {
    SimMecChip();

    // Test side (each takes the lock).
    std::vector<uint8_t> Flash() const;
    std::vector<uint8_t> Info() const;
    void SetFlash(const std::vector<uint8_t>& contents);  // padded with 0xFF / cut
    void SetInfo(const std::vector<uint8_t>& contents);
    void SetFaults(const SimMecFaults& f);
    void SetProtection(bool fwp, bool bootLock);
    void SetJtagId(uint32_t id);
    void SetPageEraseTime(std::chrono::microseconds t);
    int PagesErased() const;
    int ReadStreams() const;
    int WriteStreams() const;
    std::optional<std::chrono::steady_clock::time_point> FaultFiredAt() const;

    // Firmware side.
    mutable std::mutex m;
    uint32_t jtagId = kSimMecJtagId;
    uint32_t flashStart = kSimMecFlashStart, infoStart = kSimMecInfoStart;
    std::vector<uint8_t> flash, info;
    uint32_t regAddress = 0, regMode = 0x100, regEnable = 0;
    bool fwp = false, bootLock = false;
    std::chrono::microseconds pageEraseTime{300};
    std::chrono::steady_clock::time_point busyUntil{};
    bool busyForever = false;
    SimMecFaults faults;
    int pagesErased = 0, readStreams = 0, writeStreams = 0;
    std::optional<std::chrono::steady_clock::time_point> faultFiredAt;
    void MarkFault();
    // The byte at a chip address (nullptr outside both regions).
    uint8_t* At(uint32_t address);
};

// The demonstration contents: a recognisable, non-repeating image.
std::vector<uint8_t> DefaultMecFlash();
std::vector<uint8_t> DefaultMecInfo();

// The MEC chip of a JIG (the one its 'M' handler answers for).
SimMecChip& MecChip(const SimJig& jig);

// Installs the 'M' handler on the JIG.
void InstallMecSim(SimJig& jig);

}  // namespace zjig::sim
