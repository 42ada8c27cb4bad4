// The ITE fault matrix: every way an identification, a read setup, a read, a
// write or its verification can go wrong -- for a generic chip and the
// IT8580, on a motherboard and on the external ITE board -- ends with its red
// message, the failure mark (none when the JIG vanished), the external
// supply off, idle, the mode selector enabled, the link closed and a read
// file holding exactly the blocks received, soon after the fault.
#include <gtest/gtest.h>

#include <functional>

#include "chips/ite/ite.h"
#include "tests/support/family_faults.h"
#include "tests/support/ite_helpers.h"

namespace zjig::test {
namespace {

using ::zjig::test::PrintTo;

using sim::SimIteFault;
using sim::SimIteFaults;

// 300 ms is the idle limit, shown as "0.3 s" in Silent(). kLongMs is the long-operation limit,
// shown as "1.0 s" in the erase message.
constexpr uint32_t kIdleMs = 300;
constexpr uint32_t kLongMs = 1000;

enum class Chip { Generic, It8580 };
// O expects the host to end with one 'O' frame. None expects no 'O' at all, as when the JIG is
// unplugged.
enum class Mark { O, None };

// Gives the fault suite the ITE family's rig, setup, fault type, end mark, extra case option,
// block size and checks. Each fault is a function that fills a SimIteFaults for the simulated
// chip.
struct Ite {
    static constexpr const char* kId = "ite";
    using Rig = IteRig;
    struct Setup {
        // The constructor is implicit, so a case may give only G or C where a Setup is expected.
        Setup(Chip chip = Chip::Generic) : chip(chip) {}
        Chip chip;
        // true runs the case on the external ITE board, and false on the motherboard; Make chooses
        // the mode from it.
        bool external = false;
    };
    using Fault = std::function<void(SimIteFaults&, IteRig&)>;
    using End = Mark;  // the host's last frame
    struct More {
        // The wait that may run out is bounded by the idle limit (false: by
        // the long-operation limit of an erase, or nothing is waited for).
        More(bool timed = true) : timed(timed) {}
        // Cases whose wait is an erase pass false and so get kLongMs instead of kIdleMs.
        bool timed;
    };
    // 131072-byte images read in 256-byte blocks give the 512 blocks named in the messages.
    static constexpr size_t kBlockBytes = 256;

    static std::unique_ptr<IteRig> Make(const Setup& setup);
    // The case's function fills a fresh SimIteFaults, which is handed to the simulated chip in one
    // call. Nothing needs to outlive the injection, so null is returned.
    static std::shared_ptr<void> Inject(IteRig& r, const Fault& fault) {
        SimIteFaults faults;
        fault(faults, r);
        r.chip().SetFaults(faults);
        return nullptr;
    }
    static std::vector<uint8_t> Content(IteRig& r) { return r.chip().Flash(); }
    static uint32_t WaitLimitMs(const FaultCase<Ite>& c) {
        return c.more.timed ? kIdleMs : kLongMs;
    }
    // For a generic write: after the FF count.
    static std::string RedText(IteRig& r, const FaultCase<Ite>& c);
    static void ExpectEnd(IteRig& r, const FaultCase<Ite>& c);
};
using FaultCase = zjig::test::FaultCase<Ite>;

// from must not exceed v.size(). ExpectEnd uses it to take the last two frames.
std::vector<std::string> Slice(const std::vector<std::string>& v, size_t from) {
    return std::vector<std::string>(v.begin() + static_cast<long>(from), v.end());
}

std::string NotRespond(const std::string& label) {
    return std::string(kIteNotRespond) + label + "\n\n";
}
std::string Silent(const std::string& what) {
    return "The JIG did not answer: no " + what + " within 0.3 s.\n";
}
std::string Gone(const std::string& what) {
    return "The JIG was disconnected while waiting for " + what + ".\n";
}
std::string Extra(const std::string& where) {
    // A block is expected as 257 bytes, and Extra faults queue one byte more, which gives the 258
    // in this message.
    return "Protocol error: 258 bytes queued where a block of 257 bytes was expected (257-byte "
           "block (" +
           where + ")).\n";
}

// Frame ordinals (counted from 'T' 'T' = 0): the identification takes 0..6,
// a generic read setup or write prepare step k (1-based) its 'T' 'A' at
// 7 + 2 (k - 1) and its 'T' 'D' one later.
int StepFrame(int k) { return 7 + 2 * (k - 1); }

// Fails the nth host frame, counted as StepFrame counts them. For example, StepFrame(9) + 1 = 24
// is the 'T' 'D' of step 9.
std::function<void(SimIteFaults&, IteRig&)> AtFrame(int n, SimIteFault fault) {
    return [n, fault](SimIteFaults& f, IteRig&) {
        f.frameAt = n;
        f.frameFault = fault;
    };
}
// stream picks which read pass gets the fault. The IT8580 write cases use 0 for the blank check
// and 1 for the verification.
std::function<void(SimIteFaults&, IteRig&)> AtBlock(int stream, int block, SimIteFault fault) {
    return [=](SimIteFaults& f, IteRig&) {
        f.readStream = stream;
        f.readBlockAt = block;
        f.readFault = fault;
    };
}
std::function<void(SimIteFaults&, IteRig&)> AtWrite(int n, SimIteFault fault) {
    return [=](SimIteFaults& f, IteRig&) {
        f.writeAt = n;
        f.writeFault = fault;
    };
}
// Judging by the expected messages, mode 3 is the read address batch, 2 the write setup and 1 the
// write address; stream picks the read pass as in AtBlock.
std::function<void(SimIteFaults&, IteRig&)> AtBatch(int mode, int block, SimIteFault fault,
                                                    int stream = 0) {
    return [=](SimIteFaults& f, IteRig&) {
        f.batchMode = mode;
        f.batchBlock = block;
        f.batchFault = fault;
        f.readStream = stream;
    };
}

// After the name, setup, operation, fault and red text, a case may give the end mark, the block
// count the read file must hold (b when block b + 1 fails, −1 when no file is read) and More.
std::vector<FaultCase> Cases() {
    std::vector<FaultCase> c;
    const auto G = Chip::Generic;
    const auto C = Chip::It8580;

    // Identification.
    c.push_back(
        {"CheckStep00Refused", G, Op::Check, AtFrame(0, SimIteFault::Wrong), NotRespond("(00)")});
    c.push_back({"CheckStep01Silent", G, Op::Check, AtFrame(1, SimIteFault::Silent),
                 Silent("answer to 'T' 'A' (step (01))")});
    c.push_back({"ReadStep03Refused", G, Op::Read, AtFrame(5, SimIteFault::Wrong),
                 NotRespond("(03)"), Mark::O, 0});
    c.push_back({"ReadIdentificationUnplugged", G, Op::Read, AtFrame(2, SimIteFault::Unplug),
                 Gone("answer to 'T' 'R' (step (01))"), Mark::None, 0});
    c.push_back(
        {"WriteStep02Refused", C, Op::Write, AtFrame(3, SimIteFault::Wrong), NotRespond("(02)")});

    // Read setup.
    c.push_back({"ReadSetupR001Refused", G, Op::Read, AtFrame(StepFrame(1), SimIteFault::Wrong),
                 NotRespond("(R001)"), Mark::O, 0});
    c.push_back({"ReadSetupR009ValueRefused", G, Op::Read,
                 AtFrame(StepFrame(9) + 1, SimIteFault::Wrong), NotRespond("(R009)"), Mark::O, 0});
    c.push_back({"ReadSetupR013Silent", G, Op::Read,
                 AtFrame(StepFrame(13) + 1, SimIteFault::Silent),
                 Silent("answer to 'T' 'D' (step (R013))"), Mark::O, 0});

    // Read blocks 0, 1 and the last, generic and IT8580.
    for (Chip chip : {G, C}) {
        const std::string k = chip == G ? "Generic" : "It8580";
        // Indices 0, 1 and 511 are the first, second and last of 512 blocks. The names and
        // messages count from 1.
        for (int b : {0, 1, 511}) {
            const std::string n = std::to_string(b + 1);
            const std::string where = "block " + n + " of 512";
            c.push_back({"Read" + k + "Block" + n + "BadStatus", chip, Op::Read,
                         AtBlock(0, b, SimIteFault::Wrong), "ERROR reading block -> " + n + "\n",
                         Mark::O, b});
            c.push_back({"Read" + k + "Block" + n + "Silent", chip, Op::Read,
                         AtBlock(0, b, SimIteFault::Silent),
                         Silent("257-byte block (" + where + ")"), Mark::O, b});
        }
        c.push_back({"Read" + k + "Block2Unplugged", chip, Op::Read,
                     AtBlock(0, 1, SimIteFault::Unplug), Gone("257-byte block (block 2 of 512)"),
                     Mark::None, 1});
        c.push_back({"Read" + k + "Block1ExtraByte", chip, Op::Read,
                     AtBlock(0, 0, SimIteFault::Extra), Extra("block 1 of 512"), Mark::O, 0});
    }
    c.push_back({"Read8580AddressBatchRefused", C, Op::Read, AtBatch(3, 1, SimIteFault::Wrong),
                 "Error BUSY Read_Init\n", Mark::O, 1});
    c.push_back({"Read8580AddressBatchSilent", C, Op::Read, AtBatch(3, 511, SimIteFault::Silent),
                 Silent("answer to the read address batch (block 512 of 512)"), Mark::O, 511});

    // Generic write: prepare, erase, address, chunks.
    c.push_back({"WriteW001Refused", G, Op::Write, AtFrame(StepFrame(1), SimIteFault::Wrong),
                 NotRespond("(W001)")});
    c.push_back({"WriteW013ValueRefused", G, Op::Write,
                 AtFrame(StepFrame(13) + 1, SimIteFault::Wrong), NotRespond("(W013)")});
    c.push_back({"WriteW019Silent", G, Op::Write, AtFrame(StepFrame(19) + 1, SimIteFault::Silent),
                 Silent("answer to 'T' 'D' (step (W019))")});
    c.push_back({"WriteAddressZeroRefused", G, Op::Write,
                 [](SimIteFaults& f, IteRig&) { f.addressZeroFault = SimIteFault::Wrong; },
                 "\nProtocol error while sending addresses in a flash.\n"});
    c.push_back(
        {"WriteEraseTooSlow", G, Op::Write,
         // An erase that outlasts any limit: the JIG is still silent at it.
         [](SimIteFaults&, IteRig& r) { r.chip().SetEraseTime(std::chrono::hours(1)); },
         "\nThe chip erase did not finish within 1.0 s (no answer to \"ITEadressZerro\").\n",
         Mark::O, -1, false});
    // A generic write sends 1024 chunks of 131072 / 1024 = 128 bytes. The first, second and last
    // chunks are faulted.
    for (int k : {0, 1, 1023}) {
        const std::string n = std::to_string(k + 1);
        c.push_back({"WriteChunk" + n + "Refused", G, Op::Write, AtWrite(k, SimIteFault::Wrong),
                     "\nError writing to flash or lost contact with ITE\n"});
        c.push_back({"WriteChunk" + n + "Silent", G, Op::Write, AtWrite(k, SimIteFault::Silent),
                     Silent("answer to 'T' 'w' (chunk " + n + " of 1024)")});
    }
    c.push_back({"WriteChunk2Unplugged", G, Op::Write, AtWrite(1, SimIteFault::Unplug),
                 Gone("answer to 'T' 'w' (chunk 2 of 1024)"), Mark::None});
    c.push_back({"VerifyR005Refused", G, Op::Write,
                 // The write prepare's 19 steps come before the verification's.
                 AtFrame(StepFrame(19 + 5), SimIteFault::Wrong),
                 "ERROR!\n" + NotRespond("(R005)")});
    for (int b : {0, 1, 511}) {
        const std::string n = std::to_string(b + 1);
        c.push_back({"VerifyBlock" + n + "BadStatus", G, Op::Write,
                     AtBlock(0, b, SimIteFault::Wrong), " ERROR reading block -> " + n + "\n"});
        c.push_back({"VerifyBlock" + n + "Silent", G, Op::Write, AtBlock(0, b, SimIteFault::Silent),
                     Silent("257-byte block (verification block " + n + " of 512)")});
    }
    c.push_back({"VerifyBlock1ExtraByte", G, Op::Write, AtBlock(0, 0, SimIteFault::Extra),
                 Extra("verification block 1 of 512")});
    // 131071 is 1FFFFh, the last byte. The source is 5Ah because image.bin is all 5Ah, and a bit
    // stuck at 1 reads back as 5Bh.
    c.push_back({"VerifyStuckBitInTheLastBlock", G, Op::Write,
                 [](SimIteFaults& f, IteRig&) { f.stuckBitOffset = 131071; },
                 " ERROR.\nADR 1FFFFh source data=5Ah\ndestination=5B\n", Mark::O, -1, false});

    // IT8580 write.
    c.push_back({"It8580EraseStep9Refused", C, Op::Write, AtFrame(StepFrame(9), SimIteFault::Wrong),
                 "\nError BUSY Erase 1\n"});
    c.push_back({"It8580EraseStep1Silent", C, Op::Write, AtFrame(StepFrame(1), SimIteFault::Silent),
                 Silent("answer to 'T' 'A' (erase step 1)")});
    c.push_back({"It8580SlowErase", C, Op::Write,
                 [](SimIteFaults&, IteRig& r) { r.chip().SetEraseTime(std::chrono::hours(1)); },
                 " Error answer! 3Eh\n", Mark::O, -1, false});
    for (int b : {0, 1, 511}) {
        const std::string n = std::to_string(b + 1);
        c.push_back({"It8580BlankBlock" + n + "BadStatus", C, Op::Write,
                     AtBlock(0, b, SimIteFault::Wrong), "ERROR reading block -> " + n + "\n"});
        c.push_back({"It8580WriteBlock" + n + "Silent", C, Op::Write,
                     AtWrite(b, SimIteFault::Silent),
                     Silent("answer to 'T' '9' (write block " + n + " of 512)")});
        c.push_back({"It8580VerifyBlock" + n + "BadStatus", C, Op::Write,
                     AtBlock(1, b, SimIteFault::Wrong), "ERROR reading block -> " + n + "\n"});
    }
    c.push_back({"It8580BlankAddressBatchRefused", C, Op::Write, AtBatch(3, 1, SimIteFault::Wrong),
                 "Error BUSY Read_Init\nError. Not clear!\n"});
    c.push_back({"It8580NotBlank", C, Op::Write,
                 [](SimIteFaults& f, IteRig&) { f.eraseIgnored = true; }, "Error. Not clear!\n",
                 Mark::O, -1, false});
    c.push_back({"It8580WriteSetupRefused", C, Op::Write, AtBatch(2, 0, SimIteFault::Wrong),
                 "Error BUSY Write_Init\n"});
    c.push_back({"It8580WriteAddressRefused", C, Op::Write, AtBatch(1, 511, SimIteFault::Wrong),
                 "Error BUSY Write_Bytes\n"});
    c.push_back({"It8580WriteBlockUnplugged", C, Op::Write, AtWrite(1, SimIteFault::Unplug),
                 Gone("answer to 'T' '9' (write block 2 of 512)"), Mark::None});
    c.push_back({"It8580VerifyAddressBatchRefused", C, Op::Write,
                 AtBatch(3, 0, SimIteFault::Wrong, 1), "Error BUSY Read_Init\nerror!\n"});
    // Offset 100h is the first byte of the second 256-byte block.
    c.push_back({"It8580VerifyStuckBit", C, Op::Write,
                 [](SimIteFaults& f, IteRig&) { f.stuckBitOffset = 0x100; }, "error!\n", Mark::O,
                 -1, false});

    // The same on the external ITE board: the supply goes off before the mark.
    std::vector<FaultCase> external;
    // Copies ten named cases to run on the external board. Each copy gets the prefix "External"
    // and setup.external set. A name that matches no case adds nothing.
    for (const char* name :
         {"CheckStep00Refused", "ReadStep03Refused", "ReadGenericBlock2Silent",
          "ReadIt8580Block512BadStatus", "ReadGenericBlock2Unplugged", "WriteW013ValueRefused",
          "WriteChunk1024Refused", "VerifyBlock512Silent", "It8580EraseStep9Refused",
          "It8580VerifyBlock2BadStatus"}) {
        for (const auto& k : c)
            if (k.name == name) {
                FaultCase e = k;
                e.name = "External" + k.name;
                e.setup.external = true;
                external.push_back(e);
            }
    }
    c.insert(c.end(), external.begin(), external.end());
    return c;
}

// The rig waits kIdleMs and allows kLongMs for long operations. It writes image.bin as 131072
// bytes of 5Ah, which write cases use as their source and stuck-bit cases compare against.
std::unique_ptr<IteRig> Ite::Make(const Setup& setup) {
    auto r = std::make_unique<IteRig>(kIdleMs);
    r->p().limits.longOperationMs = kLongMs;
    if (setup.chip == Chip::It8580) r->chip().Make8580();
    if (setup.external)
        r->ExternalMode();
    else
        r->MotherboardMode();
    r->s.dir.Write("image.bin", std::vector<uint8_t>(131072, 0x5A));
    return r;
}

std::string Ite::RedText(IteRig& r, const FaultCase& c) {
    std::string red = r.Red();
    // When a generic write has logged its FFh count, the first red line is dropped, so only the
    // fault's own text is compared.
    if (r.s.ui.Contains("The number of bytes value of FFh -> "))
        red = red.substr(red.find('\n') + 1);
    // On the motherboard, a Check must first show the adapter prompt. Its presence is asserted,
    // and it is then removed before the comparison.
    if (!c.setup.external && c.op == Op::Check) {
        const std::string adapter = " Now, as soon as possible,\n connect the adapter (5 sec)!\n";
        EXPECT_EQ(red.rfind(adapter, 0), 0u) << red;
        if (red.rfind(adapter, 0) == 0) red = red.substr(adapter.size());
    }
    return red;
}

void Ite::ExpectEnd(IteRig& r, const FaultCase& c) {
    // Only the frame order matters here: supply frames are folded into "OFF" and compared with the
    // 'O' mark.
    const auto frames = FoldIteSupply(IteFrames(r.Wire()));
    const size_t marks = static_cast<size_t>(std::count(frames.begin(), frames.end(), "O"));
    // A refused chunk sends 'O' before its message, and the job's end then
    // switches the supply off; every other failure ends supply off, 'O'.
    const bool markFirst = c.red.text == "\nError writing to flash or lost contact with ITE\n";
    if (c.end == Mark::O) {
        ASSERT_GE(frames.size(), 2u);
        EXPECT_EQ(marks, 1u);
        // On the motherboard there is no supply frame, so 'O' is simply the last frame.
        if (!c.setup.external)
            EXPECT_EQ(frames.back(), "O");
        else if (markFirst)
            EXPECT_EQ(Slice(frames, frames.size() - 2), (std::vector<std::string>{"O", "OFF"}));
        else
            EXPECT_EQ(Slice(frames, frames.size() - 2), (std::vector<std::string>{"OFF", "O"}));
    } else {
        EXPECT_EQ(marks, 0u);
    }
    // No case may send an 'I' frame.
    EXPECT_EQ(std::count(frames.begin(), frames.end(), "I"), 0);
    if (c.setup.external && c.end == Mark::O) {
        // The supply-off frame was answered (not taken for done on stale
        // bytes of a half-sent block): the firmware has switched it off.
        EXPECT_FALSE(sim::IteFirmwareState(*r.s.jig).supplyOn);
    }
}

// Registers every case from Cases() under the suite name IteFaults, using Ite for the
// family-specific steps.
ZJIG_FAULT_SUITE(IteFaults, Ite, Cases());

}  // namespace
}  // namespace zjig::test
