/*
 * Models the NPCE chip that answers the JIG firmware's 'N' sub-commands: identify, read stream,
 * erase, blank check and write stream. InstallNuvotonSpiSim creates the chip state on the JIG and
 * routes each 'N' byte to an NpceFirmware method. Each method first copies the faults and counters
 * it needs under the chip's mutex, then talks to the host without holding it. Every command asks
 * the registered reach test whether the chip answers, so a chip that cannot be reached gives 0xFF
 * data or a 0 status and its flash is left unchanged. MarkFault records when the first injected
 * fault acted.
 */
#include "sim/nuvoton_spi/sim_nuvoton_spi.h"

#include <algorithm>
#include <cstring>

#include "sim/nuvoton_spi/nuvoton_spi_reach.h"
#include "sim/reach.h"
#include "sim/sim_jig.h"

namespace zjig::sim {

namespace {

// The chip is stored per JIG under this key, so NpceChip returns the same object on each call.
const SimJig::AttachmentKey kNpceKey{"nuvoton-spi"};
// 512 × 256 read blocks and 256 × 512 write blocks both cover the full 131072-byte flash.
constexpr uint32_t kReadBlock = 512;
constexpr int kReadBlocks = 256;
constexpr uint32_t kWriteBlock = 256;
constexpr int kWriteBlocks = 512;
constexpr uint8_t kEndOfData = 0x07;

// With no test registered for the family, Reachable returns true.
bool ChipReachable(SimJig& jig) { return Reachable(jig, kSimNuvotonSpiFamily); }

// A weak cell keeps its stuck bits whatever is done to it.
void ApplyStuck(const SimNpceFaults& f, std::vector<uint8_t>& flash) {
    // With no offset set, or an offset at or past the flash end, nothing changes.
    if (!f.stuckOffset || *f.stuckOffset >= flash.size()) return;
    uint8_t& b = flash[*f.stuckOffset];
    // With mask 0x01 and level true, 0x00 becomes 0x01; with level false, 0xFF becomes 0xFE.
    b = f.stuckLevel ? static_cast<uint8_t>(b | f.stuckMask)
                     : static_cast<uint8_t>(b & ~f.stuckMask);
}

}  // namespace

// The firmware's 'N' commands, with access to the chip's state.
struct NpceFirmware {
    static void Identify(SimJig& jig, SimNpceChip& chip);
    static void ReadStream(SimJig& jig, SimNpceChip& chip);
    static void Erase(SimJig& jig, SimNpceChip& chip);
    static void BlankCheck(SimJig& jig, SimNpceChip& chip);
    static void WriteStream(SimJig& jig, SimNpceChip& chip);
};

// The flash is copied under the lock so the whole stream sends one image even if a test changes
// the flash meanwhile. Reachability is judged once, at the start of the stream.
void NpceFirmware::ReadStream(SimJig& jig, SimNpceChip& chip) {
    SimNpceFaults f;
    std::vector<uint8_t> flash;
    {
        std::lock_guard lock(chip.m);
        ++chip.readStreams;
        f = chip.faults;
        flash = chip.flash;
    }
    const bool reachable = ChipReachable(jig);
    std::vector<uint8_t> block(kReadBlock);
    int sent = 0;
    for (;;) {
        // Block n starts at byte n × 512, so block 3 covers 1536..2047. After block 255 no further
        // data is sent; only the host's next byte is awaited.
        if (sent < kReadBlocks) {
            const int n = sent++;
            if (reachable)
                std::memcpy(block.data(), flash.data() + static_cast<size_t>(n) * kReadBlock,
                            kReadBlock);
            else
                std::fill(block.begin(), block.end(), uint8_t{0xFF});
            // Both faults send the first 256 bytes of the block. The silent case stops answering
            // and then carries on through the loop.
            if (f.unplugInReadBlock == n || f.silentInReadBlock == n) {
                jig.Send(block.data(), kReadBlock / 2);
                chip.MarkFault();
                if (f.unplugInReadBlock == n) {
                    jig.Serial()->Unplug();
                    jig.Get();  // ends the firmware
                }
                jig.Serial()->StopAnswering();
            }
            if (f.extraByteAt == n) {
                block.push_back(0x00);
                chip.MarkFault();
            }
            jig.Send(block);
            // This drops the extra byte again, so only block n is one byte too long.
            block.resize(kReadBlock);
        }
        // The host's next step: 'r' for the next block (ignored past the end
        // of the flash), '-' for the status; anything else ends the stream.
        for (;;) {
            const uint8_t c = jig.Get();
            if (c == 'r') {
                // An 'r' after the last block is swallowed, and the loop keeps waiting for '-' or
                // another command.
                if (sent < kReadBlocks) break;
                continue;
            }
            if (c == '-') {
                if (f.silentReadStatus) {
                    chip.MarkFault();
                    jig.Serial()->StopAnswering();
                }
                const bool good = reachable && !f.badReadStatus;
                if (f.badReadStatus) chip.MarkFault();
                // The second status byte is the number of blocks sent, as a uint8_t.
                jig.Send({uint8_t{good ? uint8_t{1} : uint8_t{0}}, static_cast<uint8_t>(sent)});
                return;
            }
            // Any other byte starts a new command at the dispatcher, so the host may leave the
            // stream without asking for the status.
            jig.RunCommand(c);
            return;
        }
    }
}

// An erase costs one device delay of eraseTime before it answers. A silent erase returns at once,
// with no delay and no answer.
void NpceFirmware::Erase(SimJig& jig, SimNpceChip& chip) {
    SimNpceFaults f;
    std::chrono::milliseconds t;
    {
        std::lock_guard lock(chip.m);
        ++chip.erases;
        f = chip.faults;
        t = chip.eraseTime;
    }
    if (f.eraseSilent) {
        chip.MarkFault();
        return;
    }
    jig.Serial()->DeviceDelay(std::chrono::duration_cast<std::chrono::microseconds>(t));
    const bool reachable = ChipReachable(jig);
    // When the chip cannot be reached the answer is 0 and the flash stays as it was.
    // eraseDoesNothing still answers 1.
    const bool erased = reachable && !f.eraseFails;
    if (f.eraseFails || f.eraseDoesNothing) chip.MarkFault();
    if (erased && !f.eraseDoesNothing) {
        std::lock_guard lock(chip.m);
        std::fill(chip.flash.begin(), chip.flash.end(), uint8_t{0xFF});
        // Stuck bits are applied again after the fill, so a level-0 weak bit stays cleared through
        // an erase.
        ApplyStuck(f, chip.flash);
    }
    jig.Send({uint8_t{erased ? uint8_t{1} : uint8_t{0}}, 0x00});
}

// Blankness is read from the flash contents, not from erase history, so an image that SetFlash
// fills with 0xFF counts as blank.
void NpceFirmware::BlankCheck(SimJig& jig, SimNpceChip& chip) {
    SimNpceFaults f;
    bool clear = false;
    {
        std::lock_guard lock(chip.m);
        f = chip.faults;
        clear =
            std::all_of(chip.flash.begin(), chip.flash.end(), [](uint8_t b) { return b == 0xFF; });
    }
    clear = clear && ChipReachable(jig);
    jig.Send({uint8_t{clear ? uint8_t{1} : uint8_t{0}}});
    if (f.blankCheckSecondByteDelay.count() > 0) {
        chip.MarkFault();
        jig.Serial()->DeviceDelay(
            std::chrono::duration_cast<std::chrono::microseconds>(f.blankCheckSecondByteDelay));
    }
    jig.Send({0x00});
}

// Each block runs as '*', then 256 bytes from the host, then one answer byte, then the host's 'w',
// 0x07 or another command.
void NpceFirmware::WriteStream(SimJig& jig, SimNpceChip& chip) {
    SimNpceFaults f;
    {
        std::lock_guard lock(chip.m);
        ++chip.writeStreams;
        f = chip.faults;
    }
    const bool reachable = ChipReachable(jig);
    std::vector<uint8_t> block(kWriteBlock);
    for (int n = 0;; ++n) {
        if (f.badReadyAt == n) {
            // The firmware refuses the block and waits for the host's next
            // step: 0x07 leaves the write loop.
            chip.MarkFault();
            jig.Send({f.badReadyByte});
            const uint8_t c = jig.Get();
            if (c == kEndOfData)
                jig.Ack();
            else
                jig.RunCommand(c);
            return;
        }
        jig.Send({'*'});
        // With the unplug fault on block n, only 128 bytes are read before the unplug.
        const uint32_t take = f.unplugInWriteBlock == n ? kWriteBlock / 2 : kWriteBlock;
        for (uint32_t i = 0; i < take; ++i) block[i] = jig.Get();
        if (take < kWriteBlock) {
            chip.MarkFault();
            jig.Serial()->Unplug();
            jig.Get();  // ends the firmware
        }
        if (f.silentAfterWriteBlock == n) {
            chip.MarkFault();
            jig.Serial()->StopAnswering();
        }
        bool ok = f.failWriteBlock != n;
        if (!ok) chip.MarkFault();
        // Blocks past number 511 are still answered with 1 but are never stored. Programming ANDs
        // the new data into the old: 0xF0 written with 0x3C leaves 0x30.
        if (ok && reachable && n < kWriteBlocks) {
            std::lock_guard lock(chip.m);
            const size_t base = static_cast<size_t>(n) * kWriteBlock;
            for (uint32_t i = 0; i < kWriteBlock; ++i)
                chip.flash[base + i] &= block[i];  // programming only clears bits
            ApplyStuck(f, chip.flash);
        }
        jig.Send({uint8_t{ok ? uint8_t{1} : uint8_t{0}}});
        const uint8_t c = jig.Get();
        if (c == 'w') continue;
        if (c == kEndOfData) {
            jig.Ack();
            return;
        }
        jig.RunCommand(c);
        return;
    }
}

// The first three bytes are fixed; the last comes from SetIdLastByte, which defaults to 0x00.
void NpceFirmware::Identify(SimJig& jig, SimNpceChip& chip) {
    uint8_t last;
    {
        std::lock_guard lock(chip.m);
        last = chip.idLastByte;
    }
    if (ChipReachable(jig))
        jig.Send({0xEF, 0x40, 0x12, last});
    else
        jig.Send({0xFF, 0xFF, 0xFF, 0xFF});
}

SimNpceChip::SimNpceChip() : flash(DefaultNpceFlash()) {}

std::vector<uint8_t> SimNpceChip::Flash() const {
    std::lock_guard lock(m);
    return flash;
}

// A 100-byte image leaves bytes 100 onward at 0xFF; a 200000-byte image keeps only its first
// 131072 bytes.
void SimNpceChip::SetFlash(const std::vector<uint8_t>& contents) {
    std::lock_guard lock(m);
    flash.assign(kSimNpceFlashSize, 0xFF);
    std::copy_n(contents.begin(), std::min<size_t>(contents.size(), kSimNpceFlashSize),
                flash.begin());
}

void SimNpceChip::SetIdLastByte(uint8_t b) {
    std::lock_guard lock(m);
    idLastByte = b;
}

void SimNpceChip::SetEraseTime(std::chrono::milliseconds t) {
    std::lock_guard lock(m);
    eraseTime = t;
}

SimNpceFaults SimNpceChip::Faults() const {
    std::lock_guard lock(m);
    return faults;
}

void SimNpceChip::SetFaults(const SimNpceFaults& f) {
    std::lock_guard lock(m);
    faults = f;
}

int SimNpceChip::ReadStreams() const {
    std::lock_guard lock(m);
    return readStreams;
}

int SimNpceChip::WriteStreams() const {
    std::lock_guard lock(m);
    return writeStreams;
}

int SimNpceChip::Erases() const {
    std::lock_guard lock(m);
    return erases;
}

std::optional<std::chrono::steady_clock::time_point> SimNpceChip::FaultFiredAt() const {
    std::lock_guard lock(m);
    return faultFiredAt;
}

// Only the first fault's time is kept; later calls change nothing.
void SimNpceChip::MarkFault() {
    std::lock_guard lock(m);
    if (!faultFiredAt) faultFiredAt = std::chrono::steady_clock::now();
}

std::vector<uint8_t> DefaultNpceFlash() {
    std::vector<uint8_t> flash(kSimNpceFlashSize);
    // A fixed seed gives the same image on every call. Each byte is the top byte of the shift-xor
    // generator's next state.
    uint32_t x = 0x13579BDFu;
    for (auto& b : flash) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        b = static_cast<uint8_t>(x >> 24);
    }
    const char tag[] = "NPCE simulated EC firmware";
    // The tag goes in without its terminating NUL, at offset 0x200.
    std::memcpy(flash.data() + 0x200, tag, sizeof tag - 1);
    // The last 8192 bytes are set to 0xFF.
    std::fill(flash.end() - 8192, flash.end(), uint8_t{0xFF});
    return flash;
}

SimNpceChip& NpceChip(SimJig& jig) { return ModuleState<SimNpceChip>(jig, kNpceKey); }

void InstallNuvotonSpiSim(SimJig& jig) {
    // The chip state is created at install, so tests can set its flash or faults before any
    // command arrives.
    NpceChip(jig);
    jig.OnCommand('N', [](SimJig& j) {
        auto& chip = NpceChip(j);
        // The byte after 'N' picks the sub-command.
        switch (j.Get()) {
            case 'Z': NpceFirmware::Identify(j, chip); break;
            case 'r': NpceFirmware::ReadStream(j, chip); break;
            case 'e': NpceFirmware::Erase(j, chip); break;
            case 'x': NpceFirmware::BlankCheck(j, chip); break;
            case 'w': NpceFirmware::WriteStream(j, chip); break;
            default: break;  // unknown: ignored, as the firmware does
        }
    });
}

}  // namespace zjig::sim
