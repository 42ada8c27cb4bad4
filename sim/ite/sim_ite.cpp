/*
 * Simulates the ITE controller behind the JIG's 'T' register frames for two chip kinds. The
 * generic kind drives an internal flash through register 5 (chip select) and register 8 (command
 * bytes); the IT8580 kind uses an unlock sequence for erase and '8' batches that set addresses.
 * Every handler reads the reach test first, then updates SimIteChip under its mutex, and then
 * releases the lock before answering. It must release the lock because AnswerByte and MarkFault
 * take the same mutex. Fault injection picks one frame, block, chunk or batch, counted from the
 * last 'T' 'T' or read stream, and Answer plays that fault out on the serial line.
 */
#include "sim/ite/sim_ite.h"

#include <algorithm>

#include "sim/ite/ite_firmware.h"
#include "sim/ite/ite_reach.h"
#include "sim/reach.h"
#include "sim/sim_jig.h"
#include "sim/wiring/t_commands.h"

namespace zjig::sim {

namespace {

using Clock = std::chrono::steady_clock;
constexpr uint32_t kBlock = 256;
constexpr uint32_t kChunk = 128;
constexpr uint8_t kOk = 'o';
constexpr uint8_t kRefused = 'e';
// Erase status values returned by the IT8580's register 4 while, and after, an erase runs; '9'
// also answers kEraseDone on success.
constexpr uint8_t kEraseBusy = 0x3E;
constexpr uint8_t kEraseDone = 0x7F;

// The ITE signals reach the chip (routing, cable, board or external board
// with its supply).
bool ChipReachable(const SimJig& jig) { return Reachable(jig, kSimIteFamily); }

const SimJig::AttachmentKey kIteKey{"ite"};

// Sends an answer as the fault says. Unplug does not return.
void Answer(SimJig& jig, SimIteChip& chip, const std::vector<uint8_t>& answer, SimIteFault fault) {
    // Wrong is sent like None because the caller has already replaced the byte. Silent, Mute and
    // Unplug send only the first half of a multi-byte answer, and nothing of a one-byte answer.
    switch (fault) {
        case SimIteFault::None:
        case SimIteFault::Wrong: jig.Send(answer); return;
        case SimIteFault::Silent:
        case SimIteFault::Mute:
            chip.MarkFault();
            if (answer.size() > 1) jig.Send(answer.data(), answer.size() / 2);
            if (fault == SimIteFault::Mute) jig.Serial()->StopAnswering();
            return;
        case SimIteFault::Unplug:
            chip.MarkFault();
            if (answer.size() > 1) jig.Send(answer.data(), answer.size() / 2);
            jig.Serial()->Unplug();
            jig.Get();  // ends the firmware
            return;
        case SimIteFault::Extra: {
            chip.MarkFault();
            std::vector<uint8_t> more = answer;
            // Extra sends the whole answer plus one 0x00, so the host sees one byte too many.
            more.push_back(0x00);
            jig.Send(more);
            return;
        }
    }
}

// A one-byte answer; a Wrong fault replaces it.
void AnswerByte(SimJig& jig, SimIteChip& chip, uint8_t byte, SimIteFault fault) {
    // The wrong byte comes from Faults(), which locks the chip, so this must be called without
    // chip.m held.
    if (fault == SimIteFault::Wrong) {
        byte = chip.Faults().wrongAnswer;
        chip.MarkFault();
    }
    Answer(jig, chip, {byte}, fault);
}

// The fault for the register frame being answered (counted since 'T' 'T').
SimIteFault FrameFault(SimIteChip& chip) {
    // The frame count is post-incremented: 'T' 'T' itself is frame 0, so frameAt = 2 hits the
    // second frame after it.
    const int n = chip.frameCount++;
    return chip.faults.frameAt == n ? chip.faults.frameFault : SimIteFault::None;
}

uint32_t FlashSize(const SimIteChip& chip) { return static_cast<uint32_t>(chip.flash.size()); }

void Program(SimIteChip& chip, uint32_t offset, const uint8_t* data, uint32_t n) {
    const uint32_t size = FlashSize(chip);
    for (uint32_t i = 0; i < n; ++i) {
        // Offsets wrap around the flash size; for example, offset 0x1FFFF plus 2 on a 128 KiB chip
        // lands at 1.
        const uint32_t at = (offset + i) % size;
        uint8_t v = data[i];
        // Forcing bit 0 into the value means that cell's bit 0 can never be cleared by
        // programming.
        if (chip.faults.stuckBitOffset == at) v |= 0x01;
        chip.flash[at] &= v;  // programming only clears bits
    }
}

// The erase runs for eraseTime from the arrival of the frame that started it
// (the firmware's time, however late the simulator handles the frame).
void StartErase(SimIteChip& chip, Clock::time_point now) {
    // With eraseIgnored the erase still counts and still takes eraseTime, but the flash keeps its
    // contents.
    if (!chip.faults.eraseIgnored) std::fill(chip.flash.begin(), chip.flash.end(), uint8_t{0xFF});
    chip.eraseDoneAt = now + chip.eraseTime;
    ++chip.erases;
}

void NewReadStream(SimIteChip& chip) {
    ++chip.readStreamCount;
    // blockInStream numbers the 'r' blocks of this stream from 0; readStreamCount is -1 after 'T'
    // 'T', so the first stream is 0.
    chip.blockInStream = 0;
}

// A generic chip's flash command ends (register 5 back to 0xFE).
void EndFlashCommand(SimIteChip& chip, Clock::time_point now) {
    const auto& c = chip.command;
    // Write-enable lasts until a one-byte 0x60 or 0xC7 command uses it; without it those commands
    // erase nothing.
    if (c.size() == 1 && c[0] == 0x06) chip.writeEnabled = true;
    if (c.size() == 1 && (c[0] == 0x60 || c[0] == 0xC7) && chip.writeEnabled) {
        StartErase(chip, now);
        chip.writeEnabled = false;
    }
    chip.command.clear();
    chip.csLow = false;
    chip.readActive = false;
}

void WriteGenericRegister(SimIteChip& chip, uint8_t reg, uint8_t value, Clock::time_point now) {
    chip.regs[reg] = value;
    // Writing 0xFD to register 5 opens a command; 0xFE closes it. Bytes written to register 8
    // count only while it is open.
    if (reg == 0x05 && value == 0xFD) {
        chip.csLow = true;
        chip.command.clear();
        chip.readActive = false;
    } else if (reg == 0x05 && value == 0xFE) {
        if (chip.csLow) EndFlashCommand(chip, now);
    } else if (reg == 0x08 && chip.csLow) {
        chip.command.push_back(value);
        const auto& c = chip.command;
        // A 5-byte command starting 0x0B starts a read. For example, 0B 01 00 00 xx gives read
        // pointer 0x10000, taken modulo the flash size.
        if (c.size() == 5 && c[0] == 0x0B) {
            chip.readActive = true;
            chip.readPointer =
                ((static_cast<uint32_t>(c[1]) << 16) | (c[2] << 8) | c[3]) % FlashSize(chip);
            NewReadStream(chip);
        }
    }
}

// The IT8580's erase sequence, as register writes after 0x61 = 1, 7 = 0x3F.
constexpr std::array<std::pair<uint8_t, uint8_t>, 6> kUnlock = {
    {{0x05, 0x0A}, {0x04, 0xAA}, {0x04, 0xB0}, {0x05, 0x0B}, {0x04, 0xBB}, {0x04, 0x10}}};

void Write8580Register(SimIteChip& chip, uint8_t reg, uint8_t value, Clock::time_point now) {
    chip.regs[reg] = value;
    // Each write that matches the expected step advances it. Any mismatch restarts, at step 1 if
    // the write is itself the first pair, else at 0. So 05=0A, 04=AA, 05=0A leaves the step at 1.
    if (reg == kUnlock[static_cast<size_t>(chip.unlockStep)].first &&
        value == kUnlock[static_cast<size_t>(chip.unlockStep)].second)
        ++chip.unlockStep;
    else
        chip.unlockStep = (reg == kUnlock[0].first && value == kUnlock[0].second) ? 1 : 0;
    if (chip.unlockStep == static_cast<int>(kUnlock.size())) {
        chip.unlockStep = 0;
        // A completed sequence erases only if register 0x61 is 1 and register 7 is 0x3F at that
        // moment; otherwise it is consumed with no effect.
        if (chip.regs[0x61] == 0x01 && chip.regs[0x07] == 0x3F) {
            StartErase(chip, now);
            chip.eraseStarted = true;
        }
    }
}

uint8_t ReadRegister(const SimIteChip& chip, Clock::time_point now) {
    // After an IT8580 erase has started, register 4 reads as the erase status, compared with
    // device time, instead of its stored value.
    if (chip.kind == SimIteKind::It8580 && chip.eraseStarted && chip.selected == 0x04)
        return now >= chip.eraseDoneAt ? kEraseDone : kEraseBusy;
    switch (chip.selected) {
        case 0x00: return static_cast<uint8_t>(chip.id >> 8);
        case 0x01: return static_cast<uint8_t>(chip.id);
        case 0x02: return chip.revision;
        default: return chip.regs[chip.selected];
    }
}

std::vector<uint8_t> Take(SimJig& jig, size_t n) {
    std::vector<uint8_t> v(n);
    for (auto& b : v) b = jig.Get();
    return v;
}

void Install(SimJig& jig) {
    InstallIteFirmwarePins(jig);
    SimIteChip& chip = IteChip(jig);

    OnTCommand(jig, 'T', [&chip](SimJig& j) {
        // Reachability is evaluated before taking chip.m, since the reach test reads other module
        // state.
        const bool reach = ChipReachable(j);
        std::unique_lock lock(chip.m);
        // A new identification: the frame and stream counts start again and
        // no command, address or setup of an earlier operation is pending.
        ++chip.identifications;
        chip.frameCount = 0;
        chip.readStreamCount = -1;
        chip.selected = 0;
        chip.csLow = chip.readActive = chip.writeAddressSet = false;
        chip.command.clear();
        chip.unlockStep = 0;
        chip.eraseStarted = chip.readAddressSet = chip.writeSetup = chip.blockAddressSet = false;
        const SimIteFault f = FrameFault(chip);
        lock.unlock();
        AnswerByte(j, chip, reach ? kOk : kRefused, f);
    });
    OnTCommand(jig, 'A', [&chip](SimJig& j) {
        const uint8_t reg = j.Get();
        const bool reach = ChipReachable(j);
        std::unique_lock lock(chip.m);
        // An unreachable chip keeps its previous selection and answers 'e'.
        if (reach) chip.selected = reg;
        const SimIteFault f = FrameFault(chip);
        lock.unlock();
        AnswerByte(j, chip, reach ? kOk : kRefused, f);
    });
    OnTCommand(jig, 'D', [&chip](SimJig& j) {
        const uint8_t value = j.Get();
        const bool reach = ChipReachable(j);
        const auto now = j.Serial()->DeviceNow();
        std::unique_lock lock(chip.m);
        if (reach) {
            if (chip.kind == SimIteKind::Generic)
                WriteGenericRegister(chip, chip.selected, value, now);
            else
                Write8580Register(chip, chip.selected, value, now);
        }
        const SimIteFault f = FrameFault(chip);
        lock.unlock();
        AnswerByte(j, chip, reach ? kOk : kRefused, f);
    });
    OnTCommand(jig, 'R', [&chip](SimJig& j) {
        const bool reach = ChipReachable(j);
        std::unique_lock lock(chip.m);
        // An unreachable chip reads as 0xFF with its normal fault handling.
        const uint8_t value = reach ? ReadRegister(chip, j.Serial()->DeviceNow()) : 0xFF;
        const SimIteFault f = FrameFault(chip);
        lock.unlock();
        AnswerByte(j, chip, value, f);
    });

    // A block of 256 flash bytes and its status.
    OnTCommand(jig, 'r', [&chip](SimJig& j) {
        const bool reach = ChipReachable(j);
        std::unique_lock lock(chip.m);
        // The default answer is 256 bytes of 0xFF plus 'e', sent when the chip is unreachable, of
        // the wrong kind, or has no read set up.
        std::vector<uint8_t> answer(kBlock + 1, 0xFF);
        answer[kBlock] = kRefused;
        int block = -1;
        if (reach && chip.kind == SimIteKind::Generic && chip.readActive) {
            for (uint32_t i = 0; i < kBlock; ++i)
                answer[i] = chip.flash[(chip.readPointer + i) % FlashSize(chip)];
            chip.readPointer = (chip.readPointer + kBlock) % FlashSize(chip);
            answer[kBlock] = kOk;
            // Generic reads continue from the pointer, so successive 'r' frames stream consecutive
            // blocks.
            block = chip.blockInStream++;
        } else if (reach && chip.kind == SimIteKind::It8580 && chip.readAddressSet) {
            for (uint32_t i = 0; i < kBlock; ++i)
                answer[i] = chip.flash[(chip.readAddress + i) % FlashSize(chip)];
            // An IT8580 block needs a new mode-3 batch each time; its block index is the address
            // divided by 256, for example 0x200 gives block 2.
            chip.readAddressSet = false;
            answer[kBlock] = kOk;
            block = static_cast<int>(chip.readAddress / kBlock);
        }
        if (block >= 0) ++chip.readBlocks;
        const auto& fl = chip.faults;
        SimIteFault f = SimIteFault::None;
        // A read fault fires only on the chosen block within the chosen stream, and only when a
        // block was actually read.
        if (block >= 0 && fl.readBlockAt == block && fl.readStream == chip.readStreamCount)
            f = fl.readFault;
        if (f == SimIteFault::Wrong) answer[kBlock] = fl.wrongAnswer;
        lock.unlock();
        // MarkFault locks chip.m, so it comes after the unlock.
        if (f == SimIteFault::Wrong) chip.MarkFault();
        Answer(j, chip, answer, f);
    });

    // Generic: the write address, answered once the erase has finished.
    OnTCommand(jig, 'Y', [&chip](SimJig& j) {
        const auto a = Take(j, 3);
        const bool reach = ChipReachable(j);
        std::unique_lock lock(chip.m);
        uint8_t answer = kRefused;
        if (reach && chip.kind == SimIteKind::Generic) {
            const auto now = j.Serial()->DeviceNow();
            // The handler delays the device by the remaining erase time, with the lock released so
            // other threads can use the chip meanwhile, and only then takes the address.
            if (now < chip.eraseDoneAt) {
                const auto left =
                    std::chrono::duration_cast<std::chrono::microseconds>(chip.eraseDoneAt - now);
                lock.unlock();
                j.Serial()->DeviceDelay(left);
                lock.lock();
            }
            chip.writePointer =
                ((static_cast<uint32_t>(a[0]) << 16) | (a[1] << 8) | a[2]) % FlashSize(chip);
            chip.writeAddressSet = true;
            // chunkCount numbers the 'w' chunks since this address, so writeAt counts from the
            // latest 'Y'.
            chip.chunkCount = 0;
            answer = kOk;
        }
        const SimIteFault f = chip.faults.addressZeroFault;
        lock.unlock();
        AnswerByte(j, chip, answer, f);
    });

    // Generic: 128 bytes at the write address.
    OnTCommand(jig, 'w', [&chip](SimJig& j) {
        const auto data = Take(j, kChunk);
        const bool reach = ChipReachable(j);
        std::unique_lock lock(chip.m);
        uint8_t answer = kRefused;
        SimIteFault f = SimIteFault::None;
        if (reach && chip.kind == SimIteKind::Generic && chip.writeAddressSet) {
            const int n = chip.chunkCount++;
            if (chip.faults.writeAt == n) f = chip.faults.writeFault;
            // A Wrong fault skips programming, but the pointer still advances and the answer
            // becomes the wrong byte.
            if (f != SimIteFault::Wrong) Program(chip, chip.writePointer, data.data(), kChunk);
            chip.writePointer = (chip.writePointer + kChunk) % FlashSize(chip);
            answer = kOk;
        }
        lock.unlock();
        AnswerByte(j, chip, answer, f);
    });

    // IT8580: register batches.
    OnTCommand(jig, '8', [&chip](SimJig& j) {
        const uint8_t mode = j.Get();
        const uint8_t length = j.Get();
        // The length byte counts four bytes beyond the register pairs: mode 3 needs 13, which
        // gives 9 bytes (4 pairs and tail 0x09). Mode 2 needs 12, which gives 4 pairs. Mode 1
        // needs 19, which gives 7 pairs and tail 0x0A.
        const auto rest = Take(j, length >= 4 ? length - 4u : 0u);
        const bool reach = ChipReachable(j);
        std::unique_lock lock(chip.m);
        uint8_t answer = kRefused;
        SimIteFault f = SimIteFault::None;
        const bool tail = mode == 3 || mode == 1;
        const int expected = mode == 3 ? 13 : mode == 2 ? 12 : mode == 1 ? 19 : -1;
        const bool wellFormed =
            length == expected && (!tail || rest.back() == (mode == 3 ? 0x09 : 0x0A));
        if (reach && chip.kind == SimIteKind::It8580 && wellFormed) {
            const size_t pairs = (rest.size() - (tail ? 1 : 0)) / 2;
            for (size_t i = 0; i < pairs; ++i) chip.regs[rest[2 * i]] = rest[2 * i + 1];
            const uint32_t address =
                (static_cast<uint32_t>(chip.regs[6]) << 16) | (chip.regs[5] << 8) | chip.regs[4];
            answer = kOk;
            if (mode == 3) {
                // A mode-3 batch at address 0 starts a new read stream, the IT8580 counterpart of
                // a generic 0x0B command.
                if (address == 0) NewReadStream(chip);
                chip.readAddress = address % FlashSize(chip);
                chip.readAddressSet = true;
            } else if (mode == 2) {
                chip.writeSetup = true;
            } else if (!chip.writeSetup) {
                answer = kRefused;
            } else {
                chip.blockAddress = address % FlashSize(chip);
                chip.blockAddressSet = true;
            }
            const auto& fl = chip.faults;
            const bool streamOk = mode != 3 || fl.readStream == chip.readStreamCount;
            // Mode 2 faults match on mode alone. Modes 1 and 3 also need the block, and mode 3
            // also needs the read stream.
            if (fl.batchMode == mode && streamOk &&
                (mode == 2 || fl.batchBlock == static_cast<int>(address / kBlock)))
                f = fl.batchFault;
        }
        lock.unlock();
        AnswerByte(j, chip, answer, f);
    });

    // IT8580: 256 bytes at the block address.
    OnTCommand(jig, '9', [&chip](SimJig& j) {
        const auto data = Take(j, kBlock);
        const bool reach = ChipReachable(j);
        std::unique_lock lock(chip.m);
        uint8_t answer = kRefused;
        SimIteFault f = SimIteFault::None;
        if (reach && chip.kind == SimIteKind::It8580 && chip.blockAddressSet &&
            j.Serial()->DeviceNow() >= chip.eraseDoneAt) {
            const int n = static_cast<int>(chip.blockAddress / kBlock);
            if (chip.faults.writeAt == n) f = chip.faults.writeFault;
            if (f != SimIteFault::Wrong) Program(chip, chip.blockAddress, data.data(), kBlock);
            chip.blockAddressSet = false;
            // Each block address is used once, and success is answered with the erase-done value
            // rather than 'o'.
            answer = kEraseDone;
        }
        lock.unlock();
        AnswerByte(j, chip, answer, f);
    });
}

}  // namespace

SimIteChip::SimIteChip() { flash = DefaultIteFlash(128 * 1024); }

void SimIteChip::MakeGeneric(uint16_t newId, uint8_t rev, uint32_t flashKb) {
    std::lock_guard lock(m);
    kind = SimIteKind::Generic;
    id = newId;
    revision = rev;
    // The flash is regenerated at the new size, and faults and counters are kept.
    flash = DefaultIteFlash(flashKb * 1024);
}

void SimIteChip::Make8386() { MakeGeneric(0x8386, 0x02, 192); }

void SimIteChip::Make8580() {
    std::lock_guard lock(m);
    kind = SimIteKind::It8580;
    id = 0x8580;
    revision = 0x03;
    flash = DefaultIteFlash(128 * 1024);
}

std::vector<uint8_t> SimIteChip::Flash() const {
    std::lock_guard lock(m);
    return flash;
}

void SimIteChip::SetFlash(const std::vector<uint8_t>& contents) {
    std::lock_guard lock(m);
    const size_t size = flash.size();
    flash = contents;
    // The flash keeps its current size: shorter contents are padded with 0xFF and longer ones are
    // cut.
    flash.resize(size, 0xFF);
}

SimIteFaults SimIteChip::Faults() const {
    std::lock_guard lock(m);
    return faults;
}

void SimIteChip::SetFaults(const SimIteFaults& f) {
    std::lock_guard lock(m);
    faults = f;
}

void SimIteChip::SetEraseTime(std::chrono::milliseconds t) {
    std::lock_guard lock(m);
    eraseTime = t;
}

int SimIteChip::Erases() const {
    std::lock_guard lock(m);
    return erases;
}

int SimIteChip::Identifications() const {
    std::lock_guard lock(m);
    return identifications;
}

int SimIteChip::ReadBlocks() const {
    std::lock_guard lock(m);
    return readBlocks;
}

std::optional<std::chrono::steady_clock::time_point> SimIteChip::FaultFiredAt() const {
    std::lock_guard lock(m);
    return faultFiredAt;
}

void SimIteChip::MarkFault() {
    std::lock_guard lock(m);
    // Only the first fault's time is kept, so later faults do not move it.
    if (!faultFiredAt) faultFiredAt = std::chrono::steady_clock::now();
}

std::vector<uint8_t> DefaultIteFlash(uint32_t size) {
    std::vector<uint8_t> f(size);
    // The flash is filled by a linear congruential generator, taking the top byte of each step, so
    // every size shares the same leading bytes.
    uint32_t x = 0x17E5EEDu;
    for (uint32_t i = 0; i < size; ++i) {
        x = x * 1664525u + 1013904223u;
        f[i] = static_cast<uint8_t>(x >> 24);
    }
    return f;
}

SimIteChip& IteChip(SimJig& jig) { return ModuleState<SimIteChip>(jig, kIteKey); }

void InstallIteSim(SimJig& jig) { Install(jig); }

}  // namespace zjig::sim
