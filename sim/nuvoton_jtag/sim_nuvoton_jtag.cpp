/*
 * Simulates the Nuvoton controller answering the JIG's 'J' commands. InstallNuvotonJtagSim
 * registers one handler that reads the subcommand, checks reach through Connected and passes
 * frames to ReadBlock, Batch, Shift32 or Model::Pair. Model pairs a locked SimNuvJtagChip with a
 * frame's device time and turns DR pairs into memory reads and writes that move the halt and lock
 * state, the flash interface registers, RAM and the loader's commit. All chip state lives in the
 * SimNuvJtagChip kept on the JIG under kNuvJtagKey; every access takes its mutex, while Connected
 * and the serial I/O run outside that lock.
 */
#include "sim/nuvoton_jtag/sim_nuvoton_jtag.h"

#include <algorithm>
#include <cstring>

#include "sim/nuvoton_jtag/nuvoton_jtag_reach.h"
#include "sim/reach.h"
#include "sim/sim_jig.h"

namespace zjig::sim {

namespace {

using Clock = std::chrono::steady_clock;

const SimJig::AttachmentKey kNuvJtagKey{"nuvoton-jtag"};

constexpr uint32_t kFiuBase = 0xFF0000;
constexpr uint32_t kLockRegister = 0xFF0030;
constexpr uint32_t kDebugControl = 0xFFF000;
constexpr uint32_t kRamBase = 0x10000, kRamEnd = 0x11000;
constexpr uint32_t kMailbox = 0x107F0;
constexpr uint32_t kLoaderEntry = 0x10400;
// kSector is a power of two, so a & ~(kSector - 1) rounds an erase address down to its sector
// start: 0x12345 becomes 0x12000.
constexpr uint32_t kSector = 4096;

// Bitwise reflected CRC-8, polynomial 0x8C, start value 0, no final XOR; Commit compares it with
// the low byte of the mailbox's CRC word.
uint8_t Crc8(const uint8_t* d, size_t n) {
    uint8_t crc = 0;
    for (size_t i = 0; i < n; ++i) {
        crc ^= d[i];
        for (int b = 0; b < 8; ++b) crc = (crc & 1) ? (crc >> 1) ^ 0x8C : crc >> 1;
    }
    return crc;
}

// The chip's behaviour; every function expects chip.m held.
struct Model {
    // Only a view: it owns nothing and is valid only while the caller holds c.m.
    SimNuvJtagChip& c;
    // The arrival of the frame being handled: the erase is timed by the
    // firmware's clock, not by when the simulator gets to the frame.
    Clock::time_point now;

    bool Prepared() const { return c.halted && c.unlocked; }

    // Runs a change of the halt or lock state; a chip that becomes prepared
    // starts a new session.
    template <class F>
    void Preparing(F&& change) {
        // Comparing before and after counts only the step from unprepared to prepared, so
        // repeating the halt write on a prepared chip does not start another session.
        const bool before = Prepared();
        change();
        if (!before && Prepared()) ++c.session;
    }

    // Finishes a pending erase lazily, once the frame's time has passed busyUntil. The address is
    // sector-aligned and below the flash size, so the fill stays inside flash; with stuckBusy the
    // erase never ends.
    void FinishErase() {
        if (!c.erasing || c.faults.stuckBusy || now < c.busyUntil) return;
        std::fill_n(c.flash.begin() + c.eraseAddress, kSector, uint8_t{0xFF});
        c.erasing = false;
        c.writeEnable = false;
    }

    uint8_t Status() {
        FinishErase();
        // Bit 0 is erasing, bit 1 write enable: 0x03 just after an erase starts, 0x00 once it has
        // finished.
        return static_cast<uint8_t>((c.erasing ? 1 : 0) | (c.writeEnable ? 2 : 0));
    }

    // The command byte is fiu[0x16] and control is the byte written to 0x1E; 0x06 accepts any
    // control, 0x05 needs 0x81 and 0x20 needs 0xA8, anything else does nothing.
    void Execute(uint8_t control) {
        if (!Prepared()) return;  // a locked flash interface ignores its commands
        const uint8_t command = c.fiu[0x16];
        if (command == 0x06) {
            FinishErase();
            c.writeEnable = true;
        } else if (command == 0x05 && control == 0x81) {
            c.fiu[0x1A] = Status();
        } else if (command == 0x20 && control == 0xA8) {
            FinishErase();
            // Bytes 0x17, 0x18, 0x19 are low, middle, high: 0x00, 0x30, 0x01 give 0x013000, sector
            // 19.
            const uint32_t a =
                (uint32_t{c.fiu[0x19]} << 16) | (uint32_t{c.fiu[0x18]} << 8) | c.fiu[0x17];
            // Without write enable, during another erase or beyond the flash, the erase is dropped
            // silently.
            if (c.writeEnable && !c.erasing && a < kSimNuvJtagFlashSize) {
                c.eraseAddress = a & ~(kSector - 1);
                c.erasing = true;
                c.busyUntil = now + c.eraseBusy;
                c.erasedSectors.push_back(static_cast<int>(a / kSector));
                c.writeSessions.insert(c.session);
            }
        }
    }

    // Routes a write by address: the flash interface window keeps only the low byte, the debug
    // register sets the halt state, RAM takes whole words, and any other address is dropped.
    void Write(uint32_t a, uint32_t v) {
        if (a >= kFiuBase && a < kFiuBase + 0x100) {
            // 0x5A arms step 1 without touching unlocked; a following 0xA5 unlocks; anything else,
            // or 0xA5 with no 0x5A before it, relocks and restarts the sequence.
            if (a == kLockRegister) {
                Preparing([&] {
                    if (v == 0x5A) {
                        c.unlockStep = 1;
                    } else if (v == 0xA5 && c.unlockStep == 1) {
                        c.unlocked = true;
                        c.unlockStep = 0;
                    } else {
                        c.unlocked = false;
                        c.unlockStep = 0;
                    }
                });
                // The lock register's value is never stored in fiu.
                return;
            }
            c.fiu[a & 0xFF] = static_cast<uint8_t>(v);
            // Execution is synchronous, so the firmware reads the control byte back with bit 7
            // already clear: writing 0x81 leaves 0x01.
            if (a == kFiuBase + 0x1E && (v & 0x80)) {
                Execute(static_cast<uint8_t>(v));
                c.fiu[0x1E] = static_cast<uint8_t>(v & 0x7F);  // done
            }
        } else if (a == kDebugControl) {
            // Only an upper half of 0xA05F with bits 0 and 1 both set halts; 0xA05F0001 lets the
            // core run.
            Preparing([&] { c.halted = (v >> 16) == 0xA05F && (v & 3) == 3; });
        } else if (a >= kRamBase && a < kRamEnd) {
            // RAM is indexed by word, so byte offsets within a word collapse: 0x10801 and 0x10800
            // both reach ram[0x200].
            c.ram[(a - kRamBase) / 4] = v;
        }
    }

    // Unmapped addresses read 0; the debug register reads 0xA05F0003 while halted.
    uint32_t Read(uint32_t a) {
        if (a >= kFiuBase && a < kFiuBase + 0x100) return c.fiu[a & 0xFF];
        if (a == kDebugControl) return c.halted ? 0xA05F0003 : 0;
        if (a >= kRamBase && a < kRamEnd) return c.ram[(a - kRamBase) / 4];
        return 0;
    }

    void ReleaseCore() {
        // Recomputed on each release, so releasing with any condition unmet also stops a running
        // loader.
        c.loaderRunning = Prepared() && Read(kMailbox) == kLoaderEntry && c.core[0] == 0x400 &&
                          c.core[1] == 0x400 && c.core[2] == 0x400;
    }

    // A DR pair on the access port (the TAP is connected and IR selects it).
    uint32_t Pair(uint8_t s, uint32_t v) {
        // The selector is remembered so a later 'J' 'D' shift reuses it. Auto-increment advances
        // before writing: address 0x107FC, then command 9 with bit 3 set, makes the next data pair
        // write 0x10800.
        c.selector = s;
        uint32_t out = 0;
        switch (s) {
            case 11:
                c.address = v;
                c.autoIncrement = false;
                break;
            case 13:
                c.data = v;
                if (c.autoIncrement) {
                    c.address += 4;
                    Write(c.address, v);
                }
                break;
            case 9:
                c.autoIncrement = (v & 8) != 0;
                if ((v & 3) == 3) Write(c.address, c.data);
                if ((v & 3) == 1) c.readout = Read(c.address);
                break;
            // Shifts out the value latched by the last read command; every other selector answers
            // 0.
            case 12: out = c.readout; break;
            case 0:
            case 1:
            case 2:
            case 3:
                c.core[s] = v;
                if (s == 3 && (v & 0x10)) ReleaseCore();
                break;
            default: break;
        }
        return out;
    }

    // The loader's handling of a commit: the answer byte.
    uint8_t Commit() {
        // The mailbox is cleared before validation, so each commit is consumed once even when
        // rejected. It needs command 0x10077, CRC word 0x100 in its upper 24 bits and low word
        // ending in 0xFF.
        if (!c.loaderRunning) return kSimNuvNoLoader;
        const uint32_t command = Read(kMailbox);
        const uint32_t crcWord = Read(kMailbox + 4);
        const uint32_t lowWord = Read(kMailbox + 8);
        const uint32_t highWord = Read(kMailbox + 12);
        Write(kMailbox, 0);
        if (command != 0x10077 || (crcWord >> 8) != 0x100 || (lowWord & 0xFF) != 0xFF)
            return kSimNuvNoLoader;
        // Low byte from the low word's top byte, high byte from the high word's bottom byte:
        // 0x050000FF and 0x00000001 give block 0x105, buffer 0x10800.
        const uint32_t block = (lowWord >> 24) | ((highWord & 0xFF) << 8);
        const uint32_t buffer = (highWord >> 24) == 0 ? 0x10800 : 0x10900;
        uint8_t bytes[256];
        for (int i = 0; i < 64; ++i) {
            // Each RAM word unpacks little-endian into four bytes.
            const uint32_t w = Read(buffer + 4 * static_cast<uint32_t>(i));
            for (int k = 0; k < 4; ++k) bytes[4 * i + k] = static_cast<uint8_t>(w >> (8 * k));
        }
        if (Crc8(bytes, 256) != (crcWord & 0xFF)) return kSimNuvCrcError;
        // An out-of-range block answers the CRC error code too.
        if (block >= kSimNuvJtagFlashSize / 256) return kSimNuvCrcError;
        for (int i = 0; i < 256; ++i)
            c.flash[block * 256 + i] &= bytes[i];  // programming clears bits
        c.programmedBlocks.push_back(static_cast<int>(block));
        c.writeSessions.insert(c.session);
        return 0x22;
    }
};

// Needs 'J' 'X' to have switched SPI off; the chip lock is released before Reachable runs.
bool Connected(SimJig& jig, SimNuvJtagChip& c) {
    {
        std::lock_guard lock(c.m);
        if (!c.spiOff) return false;
    }
    return Reachable(jig, kSimNuvotonJtagFamily);
}

// Little-endian, matching Get32.
void Send32(SimJig& jig, uint32_t v) {
    jig.Send({static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
              static_cast<uint8_t>(v >> 24)});
}

uint32_t Get32(SimJig& jig) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t{jig.Get()} << (8 * i);
    return v;
}

// Unconnected the block stays 0xFF; connected but unprepared it is zeros. The pointer and counter
// advance either way, wrapping after 512 blocks back to 0.
void ReadBlock(SimJig& jig, SimNuvJtagChip& c) {
    const bool connected = Connected(jig, c);
    std::vector<uint8_t> block(256, 0xFF);
    std::optional<int> unplug;
    const auto now = jig.Serial()->DeviceNow();
    {
        std::lock_guard lock(c.m);
        Model model{c, now};
        if (connected) {
            if (model.Prepared())
                std::copy_n(c.flash.begin() + c.readPointer, 256, block.begin());
            else
                std::fill(block.begin(), block.end(), uint8_t{0});
        }
        c.readPointer = (c.readPointer + 256) % kSimNuvJtagFlashSize;
        if (c.faults.unplugInReadBlock == c.readBlocks) unplug = c.readBlocks;
        ++c.readBlocks;
    }
    if (unplug) {
        // Only the first half, 128 bytes, goes out before the JIG is unplugged.
        jig.Send(block.data(), 128);
        jig.Serial()->Unplug();
        jig.Get();  // ends the firmware
    }
    jig.Send(block);
}

// A frame is a 16-bit little-endian length, a mode byte and five-byte entries (selector, then a
// 32-bit value); length 30 gives (30 - 5) / 5 = 5 entries, and any length below 5 gives none.
void Batch(SimJig& jig, SimNuvJtagChip& c) {
    const uint32_t length = jig.Get() | (uint32_t{jig.Get()} << 8);
    const uint8_t mode = jig.Get();
    const uint32_t count = length >= 5 ? (length - 5) / 5 : 0;
    int index = 0;
    std::optional<SimNuvJtagFaults::BadAnswer> bad;
    bool unplug = false, corrupt = false;
    {
        std::lock_guard lock(c.m);
        // Per-mode count since the last 'J' '1'; in mode 0xFF index 0 is the set-up batch, so
        // block k's data is index k + 1, hence index - 1.
        index = c.batchCount[mode]++;
        if (c.faults.badAnswer && c.faults.badAnswer->mode == mode &&
            c.faults.badAnswer->index == index)
            bad = c.faults.badAnswer;
        if (mode == 0xFF && index > 0) {
            unplug = c.faults.unplugInWriteBlock == index - 1;
            corrupt = c.faults.corruptDataOfBlock == index - 1;
        }
    }
    // Every entry is read off the serial stream before any check, so the stream stays aligned even
    // when unconnected.
    std::vector<std::pair<uint8_t, uint32_t>> entries;
    for (uint32_t i = 0; i < count; ++i) {
        if (unplug && i == count / 2) {
            jig.Serial()->Unplug();
            jig.Get();  // ends the firmware
        }
        const uint8_t s = jig.Get();
        entries.emplace_back(s, Get32(jig));
    }
    // Flips bit 16 of the sixth entry's value, and only when that entry exists.
    if (corrupt && entries.size() > 5) entries[5].second ^= 0x00010000;
    const bool connected = Connected(jig, c);
    uint8_t answer = 0xFF;
    const auto now = jig.Serial()->DeviceNow();
    {
        std::lock_guard lock(c.m);
        Model model{c, now};
        // Pairs run only when connected with IR on the access port; otherwise the answer stays
        // 0xFF.
        if (connected && c.ir == kSimNuvIrAccessPort) {
            for (const auto& [s, v] : entries) model.Pair(s, v);
            answer = mode == 0x22 ? model.Commit() : 0x22;
        }
    }
    // The fault's byte replaces the answer even when unconnected.
    if (bad) answer = bad->answer;
    jig.Send({answer});
}

// The 32-bit DR shift on the connected TAP.
uint32_t Shift32(SimNuvJtagChip& c, uint32_t v, Clock::time_point now) {
    Model model{c, now};
    // The ID register ignores v; bypass returns v shifted left by one: 0x80000001 gives
    // 0x00000002.
    if (c.ir == kSimNuvIrIdcode) return c.faults.wrongId.value_or(kSimNuvJtagId);
    if (c.ir == kSimNuvIrAccessPort) return model.Pair(c.selector, v);
    return v << 1;  // bypass
}

}  // namespace

// Starts from the demonstration image, already full size.
SimNuvJtagChip::SimNuvJtagChip() : flash(DefaultNuvJtagFlash()) {}

std::vector<uint8_t> SimNuvJtagChip::Flash() const {
    std::lock_guard lock(m);
    return flash;
}

void SimNuvJtagChip::SetFlash(const std::vector<uint8_t>& contents) {
    std::lock_guard lock(m);
    // Refilling at full size first keeps flash at 131072 bytes, which Model's indexing relies on.
    flash.assign(kSimNuvJtagFlashSize, 0xFF);
    std::copy_n(contents.begin(), std::min<size_t>(contents.size(), kSimNuvJtagFlashSize),
                flash.begin());
}

SimNuvJtagFaults SimNuvJtagChip::Faults() const {
    std::lock_guard lock(m);
    return faults;
}

void SimNuvJtagChip::SetFaults(const SimNuvJtagFaults& f) {
    std::lock_guard lock(m);
    faults = f;
}

void SimNuvJtagChip::SetEraseBusy(std::chrono::microseconds busy) {
    std::lock_guard lock(m);
    eraseBusy = busy;
}

bool SimNuvJtagChip::Prepared() const {
    std::lock_guard lock(m);
    return halted && unlocked;
}

bool SimNuvJtagChip::LoaderRunning() const {
    std::lock_guard lock(m);
    return loaderRunning;
}

// Flash, sessions, counters, faults, spiOff and the access-port latches survive. A pending erase
// is dropped without clearing its sector, since erasing becomes false before FinishErase can run.
void SimNuvJtagChip::PowerCycle() {
    std::lock_guard lock(m);
    ++powerCycles;
    halted = unlocked = loaderRunning = false;
    unlockStep = 0;
    writeEnable = erasing = false;
    std::fill(std::begin(core), std::end(core), 0u);
    std::fill(ram.begin(), ram.end(), 0u);
    std::fill(std::begin(fiu), std::end(fiu), uint8_t{0});
    ir = kSimNuvIrIdcode;
    readPointer = 0;
}

int SimNuvJtagChip::PowerCycles() const {
    std::lock_guard lock(m);
    return powerCycles;
}

int SimNuvJtagChip::Session() const {
    std::lock_guard lock(m);
    return session;
}

std::set<int> SimNuvJtagChip::WriteSessions() const {
    std::lock_guard lock(m);
    return writeSessions;
}

std::vector<int> SimNuvJtagChip::ErasedSectors() const {
    std::lock_guard lock(m);
    return erasedSectors;
}

std::vector<int> SimNuvJtagChip::ProgrammedBlocks() const {
    std::lock_guard lock(m);
    return programmedBlocks;
}

int SimNuvJtagChip::ReadBlocks() const {
    std::lock_guard lock(m);
    return readBlocks;
}

std::vector<uint8_t> DefaultNuvJtagFlash() {
    // An xorshift (13, 17, 5) from a fixed seed fills each byte with the state's top byte; the tag
    // goes in at 0x200 without its terminating zero, and the last 8192 bytes are erased.
    std::vector<uint8_t> flash(kSimNuvJtagFlashSize);
    uint32_t x = 0x13579BDFu;
    for (auto& b : flash) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        b = static_cast<uint8_t>(x >> 24);
    }
    const char tag[] = "NPCE simulated EC firmware";
    std::memcpy(flash.data() + 0x200, tag, sizeof tag - 1);
    std::fill(flash.end() - 8192, flash.end(), uint8_t{0xFF});
    return flash;
}

SimNuvJtagChip& NuvJtagChip(SimJig& jig) { return ModuleState<SimNuvJtagChip>(jig, kNuvJtagKey); }

void InstallNuvotonJtagSim(SimJig& jig) {
    NuvJtagChip(jig);
    jig.OnCommand('J', [](SimJig& j) {
        auto& c = NuvJtagChip(j);
        const uint8_t sub = j.Get();
        j.NoteJtagFrame(sub);  // the JIG's JTAG port state, shared with the MEC
        switch (sub) {
            case 'X':
            case 'S':
            // 'X' switches SPI off and 'S' back on; '1' resets the TAP to the ID register, rewinds
            // the read stream and zeroes every batch index. Each is acknowledged whether or not
            // the chip is reached.
            case '1': {
                std::lock_guard lock(c.m);
                if (sub == 'X') c.spiOff = true;
                if (sub == 'S') c.spiOff = false;
                if (sub == '1') {
                    c.ir = kSimNuvIrIdcode;
                    c.readPointer = 0;
                    std::fill(std::begin(c.batchCount), std::end(c.batchCount), 0);
                }
                j.Ack();
                return;
            }
            // IR changes only when connected; the answer is 0x01 when connected, 0xFF when not.
            case 'i': {
                const uint8_t v = j.Get();
                const bool on = Connected(j, c);
                {
                    std::lock_guard lock(c.m);
                    if (on) c.ir = v;
                }
                j.Send({uint8_t(on ? 0x01 : 0xFF)});
                return;
            }
            // The selector changes only when connected with IR on the access port; any connection
            // answers 0x00.
            case 'd': {
                const uint8_t v = j.Get();
                const bool on = Connected(j, c);
                {
                    std::lock_guard lock(c.m);
                    if (on && c.ir == kSimNuvIrAccessPort) c.selector = v;
                }
                j.Send({uint8_t(on ? 0x00 : 0xFF)});
                return;
            }
            case 'D': {
                const uint32_t v = Get32(j);
                const bool on = Connected(j, c);
                // Unconnected, the shift answers all ones.
                uint32_t out = 0xFFFFFFFF;
                if (on) {
                    const auto now = j.Serial()->DeviceNow();
                    std::lock_guard lock(c.m);
                    out = Shift32(c, v, now);
                }
                Send32(j, out);
                return;
            }
            case 'T': {
                const uint8_t idle = j.Get();
                (void)idle;  // idle clocks after the pair
                const uint8_t x = j.Get();
                const uint32_t v = Get32(j);
                // The pair runs only when connected with IR on the access port, yet 'T' is
                // answered in every case.
                if (Connected(j, c)) {
                    const auto now = j.Serial()->DeviceNow();
                    std::lock_guard lock(c.m);
                    if (c.ir == kSimNuvIrAccessPort) Model{c, now}.Pair(x, v);
                }
                j.Send({'T'});
                return;
            }
            case 'R': ReadBlock(j, c); return;
            case 'W': Batch(j, c); return;
            default: return;  // unknown: ignored, as the firmware does
        }
    });
}

}  // namespace zjig::sim
