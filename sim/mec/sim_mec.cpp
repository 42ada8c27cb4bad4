/*
 * Simulates a MEC chip's flash reached over JTAG through the JIG's 'M' commands: 'j' reads the
 * JTAG ID, 'r' and 'w' move single 32-bit words, and 'R' and 'W' stream 1024-byte read blocks and
 * 512-byte write blocks. Words at fixed register addresses drive the flash interface: writing the
 * address register while mode is erase and enable is 1 erases a 2048-byte page and sets a busy
 * time shown in the status word, and bulk transfers succeed only in read or write mode. An
 * unreached chip answers 0xFF data and a zero status. Chip state lives behind chip.m; faults
 * copied from SimMecFaults make chosen blocks fail, add a byte or unplug the line.
 */
#include "sim/mec/sim_mec.h"

#include <algorithm>
#include <cstring>

#include "sim/mec/mec_reach.h"
#include "sim/reach.h"
#include "sim/sim_jig.h"

namespace zjig::sim {

namespace {

constexpr uint32_t kRegAddress = 0xFF3904, kRegMode = 0xFF3908, kRegStatus = 0xFF390C,
                   kRegEnable = 0xFF3910, kRegBoundaryId = 0xF0F800, kRegDevice = 0xFFFD00;
constexpr uint32_t kModeRead = 0x105, kModeWrite = 0x106, kModeErase = 0x107;
constexpr uint32_t kPage = 2048, kReadBlock = 1024, kWriteBlock = 512;
constexpr uint32_t kDeviceWord = 0x00070025;
constexpr uint8_t kReady = 'r';

using SteadyClock = std::chrono::steady_clock;

const SimJig::AttachmentKey kChipKey{"mec chip"};

// The chip's JTAG port can be driven (words, blocks).
bool JtagReached(const SimJig& jig) { return Reachable(jig, kSimMecFamily) && jig.Jtag().driven; }

// Big-endian: bytes 12 34 56 78 give 0x12345678.
uint32_t Get32(SimJig& j) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = (v << 8) | j.Get();
    return v;
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (24 - 8 * i)));
}

// Busy while a page erase runs: timed from the arrival of the frames (the
// firmware's clock), not from when the simulator gets to them.
uint32_t StatusWord(SimMecChip& c, SteadyClock::time_point now) {
    // Bit 4 reflects fwp, bit 3 bootLock, and bit 0 is set while busy.
    uint32_t s = 0;
    if (c.fwp) s |= 0x10;
    if (c.bootLock) s |= 0x08;
    if (c.busyForever || now < c.busyUntil) s |= 0x01;
    return s;
}

void ReadWord(SimJig& j, SimMecChip& chip) {
    // The address is read before the reach check so the frame is consumed either way; the answer
    // is four data bytes and one status byte.
    const uint32_t a = Get32(j);
    const bool reachable = JtagReached(j);
    uint32_t v = 0xFFFFFFFF;
    uint8_t status = 0;
    if (reachable) {
        std::lock_guard lock(chip.m);
        status = 1;
        switch (a) {
            case kRegAddress: v = chip.regAddress; break;
            case kRegMode: v = chip.regMode; break;
            case kRegStatus:
                v = StatusWord(chip, j.Serial()->DeviceNow());
                if (chip.faults.badStatusRegister) status = 0;
                break;
            case kRegEnable: v = chip.regEnable; break;
            case kRegBoundaryId: v = chip.jtagId; break;
            case kRegDevice: v = kDeviceWord; break;
            default: {
                // Other addresses read four memory bytes big-endian; bytes outside flash and info
                // read 0xFF while the status stays 1.
                v = 0;
                for (uint32_t i = 0; i < 4; ++i) {
                    const uint8_t* b = chip.At(a + i);
                    v = (v << 8) | (b ? *b : 0xFF);
                }
            }
        }
    }
    std::vector<uint8_t> out;
    Put32(out, v);
    out.push_back(status);
    j.Send(out);
}

void WriteWord(SimJig& j, SimMecChip& chip) {
    // Both words are read before the reach check so the stream stays aligned to frames.
    const uint32_t a = Get32(j);
    const uint32_t v = Get32(j);
    if (!JtagReached(j)) {
        j.Send({0x00});
        return;
    }
    uint8_t answer = 1;
    {
        std::lock_guard lock(chip.m);
        // A refused write changes no register; without refuseWordValue every value to that address
        // is refused.
        if (chip.faults.refuseWordWriteTo == a &&
            (!chip.faults.refuseWordValue || *chip.faults.refuseWordValue == v)) {
            answer = 0;
        } else if (a == kRegMode) {
            chip.regMode = v;
        } else if (a == kRegEnable) {
            chip.regEnable = v;
        } else if (a == kRegAddress) {
            chip.regAddress = v;
            // Mode and enable must already be set when the address is written, since this write
            // triggers the erase.
            if (chip.regMode == kModeErase && chip.regEnable == 1) {
                if (chip.fwp || chip.bootLock) {
                    answer = 0;  // the flash interface refuses to erase
                } else {
                    // Clearing the low 11 bits finds the page: address 0x1234 erases
                    // 0x1000..0x17FF.
                    const uint32_t page = v & ~(kPage - 1);
                    for (uint32_t i = 0; i < kPage; ++i)
                        if (uint8_t* b = chip.At(page + i)) *b = 0xFF;
                    ++chip.pagesErased;
                    // Busy counts from the frame's device time, so StatusWord clears bit 0 after
                    // pageEraseTime by that clock.
                    chip.busyUntil = j.Serial()->DeviceNow() + chip.pageEraseTime;
                    if (chip.faults.stuckBusy) {
                        chip.busyForever = true;
                        if (!chip.faultFiredAt) chip.faultFiredAt = SteadyClock::now();
                    }
                }
            }
        }
    }
    j.Send({answer});
}

// The next byte of a stream: 'N' (true), 'X' (false); any other byte ends
// the stream and runs as a command of its own.
bool NextBlockAsked(SimJig& j) {
    const uint8_t c = j.Get();
    if (c == 'N') return true;
    // A foreign byte's handler runs here, inside the stream's call, before it returns.
    if (c != 'X') j.RunCommand(c);
    return false;
}

void BulkRead(SimJig& j, SimMecChip& chip) {
    uint32_t a = Get32(j);
    SimMecFaults f;
    uint32_t mode = 0;
    {
        std::lock_guard lock(chip.m);
        // Faults and mode are copied once per stream; changes made during a stream apply to the
        // next one.
        ++chip.readStreams;
        f = chip.faults;
        mode = chip.regMode;
    }
    const bool reachable = JtagReached(j);
    std::vector<uint8_t> block;
    for (int n = 0;; ++n, a += kReadBlock) {
        block.assign(kReadBlock, 0xFF);
        bool good = reachable && mode == kModeRead;
        if (good) {
            std::lock_guard lock(chip.m);
            for (uint32_t i = 0; i < kReadBlock; ++i) {
                const uint8_t* b = chip.At(a + i);
                // A block reaching outside flash and info is sent all 0xFF with status 0.
                if (!b)
                    good = false;
                else
                    block[i] = *b;
            }
        }
        if (!good) std::fill(block.begin(), block.end(), uint8_t{0xFF});
        // Unsigned subtraction: with badReadStatusAtAddress 0x1400, the block at 0x1000 gives
        // 0x400, not below 0x400, so the block at 0x1400 fails instead; addresses below a block
        // wrap to large values.
        if (f.badReadStatusAt == n ||
            (f.badReadStatusAtAddress && *f.badReadStatusAtAddress - a < kReadBlock)) {
            good = false;
            chip.MarkFault();
        }
        block.push_back(good ? 1 : 0);
        // Only the first 512 data bytes go out before the line is cut.
        if (f.unplugInReadBlock == n) {
            j.Send(block.data(), kReadBlock / 2);
            chip.MarkFault();
            j.Serial()->Unplug();
            j.Get();  // ends the firmware
        }
        if (f.extraByteAt == n) {
            // The extra byte follows the status byte.
            block.push_back(0x00);
            chip.MarkFault();
        }
        j.Send(block);
        if (!NextBlockAsked(j)) return;
    }
}

void BulkWrite(SimJig& j, SimMecChip& chip) {
    SimMecFaults f;
    uint32_t mode = 0;
    {
        std::lock_guard lock(chip.m);
        ++chip.writeStreams;
        f = chip.faults;
        mode = chip.regMode;
    }
    const bool reachable = JtagReached(j);
    std::vector<uint8_t> block(kWriteBlock);
    for (int n = 0;; ++n) {
        j.Send({kReady});
        // In the unplug block only half of the data is taken before the line is cut.
        const uint32_t take = f.unplugInWriteBlock == n ? kWriteBlock / 2 : kWriteBlock;
        for (uint32_t i = 0; i < take; ++i) block[i] = j.Get();
        if (take < kWriteBlock) {
            chip.MarkFault();
            j.Serial()->Unplug();
            j.Get();  // ends the firmware
        }
        // The block's bytes are consumed whatever the outcome; success needs reach, write mode and
        // no injected fault.
        bool good = reachable && mode == kModeWrite;
        if (f.badWriteStatusAt == n) {
            good = false;
            chip.MarkFault();
        }
        if (good) {
            std::lock_guard lock(chip.m);
            for (uint32_t i = 0; i < kWriteBlock; ++i) {
                // Writes go to regAddress, which advances by 512 only after a good block, so a
                // failed block leaves the address for a retry.
                const uint32_t a = chip.regAddress + i;
                uint8_t* b = chip.At(a);
                if (!b) {
                    good = false;
                    continue;
                }
                uint8_t v = block[i];
                // A weak cell keeps bit 0 set: writing 0x00 over an erased 0xFF leaves 0x01.
                if (std::find(f.weakCells.begin(), f.weakCells.end(), a) != f.weakCells.end())
                    v |= 0x01;
                *b &= v;  // programming only clears bits
            }
            chip.regAddress += kWriteBlock;
        }
        j.Send({static_cast<uint8_t>(good ? 1 : 0)});
        if (!NextBlockAsked(j)) return;
    }
}

// Xorshift steps from the seed, keeping the top byte of each; the tag overwrites bytes from offset
// 0x40 without its terminator, so size must exceed 0x40 plus the tag's length.
std::vector<uint8_t> Pattern(size_t size, uint32_t seed, const char* tag) {
    std::vector<uint8_t> out(size);
    uint32_t x = seed;
    for (auto& b : out) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        b = static_cast<uint8_t>(x >> 24);
    }
    std::memcpy(out.data() + 0x40, tag, std::strlen(tag));
    return out;
}

}  // namespace

SimMecChip::SimMecChip() : flash(DefaultMecFlash()), info(DefaultMecInfo()) {}

uint8_t* SimMecChip::At(uint32_t a) {
    // The subtraction form avoids overflowing start plus size near the top of the address space.
    if (a >= flashStart && a - flashStart < flash.size()) return &flash[a - flashStart];
    if (a >= infoStart && a - infoStart < info.size()) return &info[a - infoStart];
    return nullptr;
}

std::vector<uint8_t> SimMecChip::Flash() const {
    std::lock_guard lock(m);
    return flash;
}
std::vector<uint8_t> SimMecChip::Info() const {
    std::lock_guard lock(m);
    return info;
}
void SimMecChip::SetFlash(const std::vector<uint8_t>& contents) {
    std::lock_guard lock(m);
    // Shorter contents leave 0xFF padding; longer contents are cut to the flash size.
    std::fill(flash.begin(), flash.end(), uint8_t{0xFF});
    std::copy_n(contents.begin(), std::min(contents.size(), flash.size()), flash.begin());
}
void SimMecChip::SetInfo(const std::vector<uint8_t>& contents) {
    std::lock_guard lock(m);
    std::fill(info.begin(), info.end(), uint8_t{0xFF});
    std::copy_n(contents.begin(), std::min(contents.size(), info.size()), info.begin());
}
void SimMecChip::SetFaults(const SimMecFaults& f) {
    std::lock_guard lock(m);
    faults = f;
}
void SimMecChip::SetProtection(bool w, bool b) {
    std::lock_guard lock(m);
    fwp = w, bootLock = b;
}
void SimMecChip::SetJtagId(uint32_t id) {
    std::lock_guard lock(m);
    jtagId = id;
}
void SimMecChip::SetPageEraseTime(std::chrono::microseconds t) {
    std::lock_guard lock(m);
    pageEraseTime = t;
}
int SimMecChip::PagesErased() const {
    std::lock_guard lock(m);
    return pagesErased;
}
int SimMecChip::ReadStreams() const {
    std::lock_guard lock(m);
    return readStreams;
}
int SimMecChip::WriteStreams() const {
    std::lock_guard lock(m);
    return writeStreams;
}
std::optional<std::chrono::steady_clock::time_point> SimMecChip::FaultFiredAt() const {
    std::lock_guard lock(m);
    return faultFiredAt;
}
void SimMecChip::MarkFault() {
    std::lock_guard lock(m);
    // Only the first fault's time is kept.
    if (!faultFiredAt) faultFiredAt = SteadyClock::now();
}

std::vector<uint8_t> DefaultMecFlash() {
    auto flash = Pattern(kSimMecFlashSize, 0x13579BDFu, "MEC simulated EC firmware");
    // An erased area at the end, as real images have.
    std::fill(flash.end() - 8192, flash.end(), uint8_t{0xFF});
    return flash;
}

std::vector<uint8_t> DefaultMecInfo() {
    return Pattern(kSimMecInfoSize, 0x2468ACE1u, "MEC simulated information block");
}

SimMecChip& MecChip(const SimJig& jig) { return ModuleState<SimMecChip>(jig, kChipKey); }

void InstallMecSim(SimJig& jig) {
    MecChip(jig);
    jig.OnCommand('M', [](SimJig& j) {
        auto& chip = MecChip(j);
        const uint8_t sub = j.Get();
        if (sub == 'j') {
            // The ID is answered only after a TAP reset as well; otherwise 0xFFFFFFFF.
            const bool ready = JtagReached(j) && j.Jtag().tapReset;
            uint32_t id = 0xFFFFFFFF;
            if (ready) {
                std::lock_guard lock(chip.m);
                id = chip.jtagId;
            }
            std::vector<uint8_t> out;
            Put32(out, id);
            j.Send(out);
        } else if (sub == 'r') {
            ReadWord(j, chip);
        } else if (sub == 'w') {
            WriteWord(j, chip);
        } else if (sub == 'R') {
            BulkRead(j, chip);
        } else if (sub == 'W') {
            // Any other subcommand gets no answer.
            BulkWrite(j, chip);
        }
    });
}

}  // namespace zjig::sim
