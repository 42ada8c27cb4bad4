/*
 * Simulates the ENE chip's firmware for 'K' commands. 'V' answers one version byte, 'R' streams
 * the flash in 512 blocks of 256 bytes, and 'W' erases the flash and then programs it block by
 * block. The chip's state lives in SimEneChip, under its mutex m, and is reached through EneChip.
 * The streams copy the faults (and, for reads, the flash) under the lock, then talk to the host
 * without holding it. An unreachable chip reads as 0xFF and keeps its flash, but a write stream
 * still goes through its handshake. The configured faults fire at chosen blocks, and MarkFault
 * records when the first one fired.
 */
#include "sim/ene/sim_ene.h"

#include <algorithm>
#include <cstring>

#include "sim/ene/ene_reach.h"
#include "sim/reach.h"
#include "sim/sim_jig.h"

namespace zjig::sim {

namespace {

const SimJig::AttachmentKey kEneKey{"ene"};
constexpr uint32_t kBlock = 256;
// One stream covers 512 × 256 = 131072 bytes.
constexpr int kBlocks = 512;

}  // namespace

// The firmware's 'K' streams, with access to the chip's state.
struct EneFirmware {
    static std::optional<uint8_t> StreamByte(SimJig& jig, SimEneChip& chip,
                                             std::initializer_list<uint8_t> known);
    static void ReadStream(SimJig& jig, SimEneChip& chip);
    static void WriteStream(SimJig& jig, SimEneChip& chip);
    static void Version(SimJig& jig, SimEneChip& chip);
};

// The next byte of a stream; a byte that is no stream command is a protocol
// error of the host: it is recorded, ends the stream and is run as a command
// of its own (nullopt).
std::optional<uint8_t> EneFirmware::StreamByte(SimJig& jig, SimEneChip& chip,
                                               std::initializer_list<uint8_t> known) {
    const uint8_t c = jig.Get();
    // A byte outside `known` is recorded and then run through RunCommand, so the host's next
    // command is still carried out rather than lost.
    if (std::find(known.begin(), known.end(), c) != known.end()) return c;
    chip.RecordStrayByte(c);
    jig.RunCommand(c);
    return std::nullopt;
}

void EneFirmware::ReadStream(SimJig& jig, SimEneChip& chip) {
    SimEneFaults f;
    std::vector<uint8_t> flash;
    int stream = 0;
    {
        std::lock_guard lock(chip.m);
        stream = ++chip.readStreams;
        f = chip.faults;
        // The snapshot means a change of faults during a stream does not affect it, and the lock
        // is not held while bytes are sent.
        flash = chip.flash;
    }
    const bool reachable = Reachable(jig, kSimEneFamily);
    // What the loose contact garbles on this stream (the copy, not the chip).
    if (reachable && f.looseDataContact && stream % 2 == 0) {
        flash[(static_cast<size_t>(stream) * 0x1357u + 0x40u) % flash.size()] ^= 0x01;
        chip.MarkFault();
    }
    std::vector<uint8_t> block(kBlock);
    for (int n = 0; n < kBlocks; ++n) {
        if (reachable)
            std::memcpy(block.data(), flash.data() + static_cast<size_t>(n) * kBlock, kBlock);
        else
            std::fill(block.begin(), block.end(), uint8_t{0xFF});
        // Sends half of block n, then unplugs the link; the Get that follows ends the firmware's
        // run.
        if (f.unplugInReadBlock == n) {
            jig.Send(block.data(), kBlock / 2);
            chip.MarkFault();
            jig.Serial()->Unplug();
            jig.Get();  // ends the firmware
        }
        // The extra byte applies to this block only; the resize after sending restores 256 bytes
        // for the next block.
        if (f.extraByteAt == n) {
            block.push_back(0x00);
            chip.MarkFault();
        }
        jig.Send(block);
        block.resize(kBlock);
        // Commands for this block until the host asks for the next one.
        for (;;) {
            // '?' is answered with 'G', or with questionAnswer at badQuestionAt, or not at all at
            // silentQuestionAt. 'N' and 'R' move on to the next block. 'X' or a stray byte ends
            // the stream.
            auto c = StreamByte(jig, chip, {'?', 'N', 'R', 'X'});
            if (!c || *c == 'X') return;
            if (*c == '?') {
                if (f.silentQuestionAt == n) {
                    chip.MarkFault();
                    continue;
                }
                if (f.badQuestionAt == n) chip.MarkFault();
                jig.Send({f.badQuestionAt == n ? f.questionAnswer : uint8_t{'G'}});
                continue;
            }
            break;  // 'N' or 'R': the next block
        }
    }
}

void EneFirmware::WriteStream(SimJig& jig, SimEneChip& chip) {
    SimEneFaults f;
    {
        std::lock_guard lock(chip.m);
        ++chip.writeStreams;
        f = chip.faults;
    }
    const bool reachable = Reachable(jig, kSimEneFamily);
    // The erase happens only for a reachable chip, so a write stream to an unreachable chip leaves
    // its flash unchanged.
    if (reachable) {
        // The firmware erases the chip before it programs the first block.
        std::lock_guard lock(chip.m);
        std::fill(chip.flash.begin(), chip.flash.end(), uint8_t{0xFF});
    }
    std::vector<uint8_t> block(kBlock);
    for (int n = 0; n < kBlocks; ++n) {
        // Before each block the host must wait for this ready byte.
        jig.Send({kSimEneReadyByte});
        // The unplug fault takes only half of block n before it cuts the link.
        const uint32_t take = f.unplugInWriteBlock == n ? kBlock / 2 : kBlock;
        for (uint32_t i = 0; i < take; ++i) block[i] = jig.Get();
        if (take < kBlock) {
            chip.MarkFault();
            jig.Serial()->Unplug();
            jig.Get();  // ends the firmware
        }
        // The error status replaces takenStatus, and the block is not programmed.
        if (f.errorStatusAt == n) {
            chip.MarkFault();
            jig.Send({'E'});
        } else {
            if (reachable) {
                std::lock_guard lock(chip.m);
                const size_t base = static_cast<size_t>(n) * kBlock;
                for (uint32_t i = 0; i < kBlock; ++i) {
                    uint8_t v = block[i];
                    if (f.corruptOffset == base + i) v ^= 0x01;
                    // AND models flash programming after the erase to 0xFF. With a corruptOffset
                    // inside this block, a data byte 0x5A is stored as 0x5B.
                    chip.flash[base + i] &= v;  // programming only clears bits
                }
            }
            jig.Send({f.takenStatus});
        }
        // After each block the host sends 'N' to continue or 'X' to stop.
        auto c = StreamByte(jig, chip, {'N', 'X'});
        if (!c || *c == 'X') return;
    }
}

void EneFirmware::Version(SimJig& jig, SimEneChip& chip) {
    const bool reachable = Reachable(jig, kSimEneFamily);
    jig.Send({reachable ? chip.VersionId() : uint8_t{0xFF}});
}

SimEneChip::SimEneChip() : flash(DefaultEneFlash()) {}

std::vector<uint8_t> SimEneChip::Flash() const {
    std::lock_guard lock(m);
    return flash;
}

void SimEneChip::SetFlash(const std::vector<uint8_t>& contents) {
    std::lock_guard lock(m);
    // Shorter contents are padded with 0xFF and longer ones are cut. For example, 100 bytes leave
    // everything after offset 99 erased.
    flash.assign(kSimEneFlashSize, 0xFF);
    std::copy_n(contents.begin(), std::min<size_t>(contents.size(), kSimEneFlashSize),
                flash.begin());
}

uint8_t SimEneChip::VersionId() const {
    std::lock_guard lock(m);
    return versionId;
}

void SimEneChip::SetVersionId(uint8_t id) {
    std::lock_guard lock(m);
    versionId = id;
}

SimEneFaults SimEneChip::Faults() const {
    std::lock_guard lock(m);
    return faults;
}

void SimEneChip::SetFaults(const SimEneFaults& f) {
    std::lock_guard lock(m);
    faults = f;
}

int SimEneChip::ReadStreams() const {
    std::lock_guard lock(m);
    return readStreams;
}

int SimEneChip::WriteStreams() const {
    std::lock_guard lock(m);
    return writeStreams;
}

void SimEneChip::RecordStrayByte(uint8_t b) {
    std::lock_guard lock(m);
    strayBytes.push_back(b);
}

std::vector<uint8_t> SimEneChip::StrayBytes() const {
    std::lock_guard lock(m);
    return strayBytes;
}

std::optional<std::chrono::steady_clock::time_point> SimEneChip::FaultFiredAt() const {
    std::lock_guard lock(m);
    return faultFiredAt;
}

void SimEneChip::MarkFault() {
    std::lock_guard lock(m);
    // Only the first fault's time is kept; later faults leave it unchanged.
    if (!faultFiredAt) faultFiredAt = std::chrono::steady_clock::now();
}

std::vector<uint8_t> DefaultEneFlash() {
    std::vector<uint8_t> flash(kSimEneFlashSize);
    // A fixed seed makes every chip start with the same pseudo-random contents.
    uint32_t x = 0x2468ACE1u;
    for (auto& b : flash) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        b = static_cast<uint8_t>(x >> 24);
    }
    const char tag[] = "KB9012 simulated EC firmware";
    std::memcpy(flash.data() + 0x100, tag, sizeof tag - 1);
    // An erased area at the end, as real images have.
    std::fill(flash.end() - 4096, flash.end(), uint8_t{0xFF});
    return flash;
}

SimEneChip& EneChip(SimJig& jig) { return ModuleState<SimEneChip>(jig, kEneKey); }

void InstallEneSim(SimJig& jig) {
    // Creates the chip state when the module is installed, before any 'K' command arrives.
    EneChip(jig);
    // Sub-commands other than 'V', 'R' and 'W' are read and ignored.
    jig.OnCommand('K', [](SimJig& j) {
        auto& chip = EneChip(j);
        const uint8_t sub = j.Get();
        if (sub == 'V') {
            EneFirmware::Version(j, chip);
        } else if (sub == 'R') {
            EneFirmware::ReadStream(j, chip);
        } else if (sub == 'W') {
            EneFirmware::WriteStream(j, chip);
        }
    });
}

}  // namespace zjig::sim
