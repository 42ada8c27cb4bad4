#include "chips/ite/ite.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/controls.h"
#include "app/image_sink.h"
#include "app/jobs.h"
#include "app/log.h"
#include "app/main_form.h"
#include "app/operation.h"
#include "chips/ite/pins.h"
#include "chips/ite/protocol.h"
#include "link/protocol.h"
#include "wiring/ext_board.h"
#include "wiring/pin_map.h"
#include "wiring/send_settings.h"

namespace zjig {

namespace {

// Shared between the window handler and the worker pass.
struct IteState {
    // Read by the identification, used by the jobs after it in the same pass.
    std::atomic<uint16_t> chipId{0};
    std::atomic<uint8_t> revision{0};
    // The write file's size, and one past the last byte of the write image
    // that is not 0xFF.
    std::atomic<uint64_t> fileSize{0};
    std::atomic<size_t> imageDataEnd{0};
    // The identification of a write hands the chip back to the engine's
    // backup step (the backup, then the write) instead of going on to the
    // write itself.
    std::atomic<bool> backupAfterIdentification{false};
};

const Program::StateKey kIteStateKey{"ITE jobs"};
IteState& IteStateOf(Program& p) { return OwnedState<IteState>(p, kIteStateKey); }

struct Step {
    const char* label;
    uint8_t reg, value;
};

// Read setup (also the first half of a verification): the flash's fast read
// from address 0 with its dummy byte.
constexpr std::array<Step, 13> kReadSetup = {{{"(R001)", 0x27, 0x01},
                                              {"(R002)", 0x27, 0x80},
                                              {"(R003)", 0x04, 0xFF},
                                              {"(R004)", 0x07, 0x7F},
                                              {"(R005)", 0x06, 0xFF},
                                              {"(R006)", 0x05, 0xFE},
                                              {"(R007)", 0x08, 0x00},
                                              {"(R008)", 0x05, 0xFD},
                                              {"(R009)", 0x08, 0x0B},
                                              {"(R010)", 0x08, 0x00},
                                              {"(R011)", 0x08, 0x00},
                                              {"(R012)", 0x08, 0x00},
                                              {"(R013)", 0x08, 0x00}}};

// Write prepare: "(W008)" on is the erase (write enable, 0x60, 0xC7).
constexpr std::array<Step, 19> kWritePrepare = {{{"(W001)", 0x27, 0x01},
                                                 {"(W002)", 0x27, 0x80},
                                                 {"(W003)", 0x04, 0xFF},
                                                 {"(W004)", 0x07, 0x7F},
                                                 {"(W005)", 0x06, 0xFF},
                                                 {"(W006)", 0x05, 0xFE},
                                                 {"(W007)", 0x08, 0x00},
                                                 {"(W008)", 0x05, 0xFD},
                                                 {"(W009)", 0x08, 0x06},
                                                 {"(W010)", 0x05, 0xFE},
                                                 {"(W011)", 0x08, 0x00},
                                                 {"(W012)", 0x05, 0xFD},
                                                 {"(W013)", 0x08, 0x60},
                                                 {"(W014)", 0x05, 0xFE},
                                                 {"(W015)", 0x08, 0x00},
                                                 {"(W016)", 0x05, 0xFD},
                                                 {"(W017)", 0x08, 0xC7},
                                                 {"(W018)", 0x05, 0xFE},
                                                 {"(W019)", 0x08, 0x00}}};

void Pause(Program& p, int ms) { p.driver.Pause(std::chrono::milliseconds(ms)); }

std::string Hex(unsigned value, int width) { return HexText(value, width); }

bool Is8580(Program& p) { return IteStateOf(p).chipId.load() == kIteId8580; }

// The write job of the identified chip.
const char* WriteJobName(Program& p) { return Is8580(p) ? "ITE_WRITE_8580" : "ITE_WRITE"; }

int FlashKb(Program& p) { return ItePins(p).flashKb.load(); }
int BlockCount(Program& p) { return 4 * FlashKb(p); }

void NotRespond(Program& p, const std::string& label) {
    AppendLog(p, std::string(kIteNotRespond) + label + "\n\n", colors::Red);
}

// Runs register steps, each one TWriteReg; returns the label of the first
// step that was not answered 'o', or nullptr.
template <size_t N>
const char* RunSteps(Program& p, const std::array<Step, N>& steps, const char* logAfter = nullptr,
                     const char* after = nullptr) {
    for (const Step& s : steps) {
        p.link.context = std::string("step ") + s.label;
        if (!TWriteReg(p.link, s.reg, s.value)) return s.label;
        if (after && std::strcmp(s.label, after) == 0) AppendLog(p, logAfter, colors::Blue);
    }
    return nullptr;
}

// The window handler's common part: the failure path switches the external
// supply off; in external mode the supply goes on now.
void BeginIteOperation(Program& p, bool external) {
    p.op.timestampOnFailure = true;
    if (external) {
        p.op.beforeFailureMark.push_back([](Program& q) { ExtBoardPowerIte(q, "OFF"); });
        p.link.context = "switching the external ITE board's supply on";
        ExtBoardPowerIte(p, "ON");
    }
    p.link.context.clear();
}

// Refuses (before anything is read or erased) a write whose image holds data
// beyond the part the identified chip takes: writing it would lose that data.
bool FileFits(Program& p) {
    auto& st = IteStateOf(p);
    const size_t chipBytes = Is8580(p) ? kIte8580Size : static_cast<size_t>(FlashKb(p)) * 1024;
    if (st.imageDataEnd.load() <= chipBytes) return true;
    AppendLog(p, DataBeyondImageLine(st.fileSize.load(), chipBytes), colors::Red);
    return false;
}

// The end of every ITE job: in external mode the supply off, the mark 'I' or
// 'O', the link and any image file closed, the mode selector enabled and,
// last, CurrentJob idle (a job that has ended already is not ended again).
void Finish(Program& p, JobEnd& end, bool success) {
    if (!p.CurrentJob.Idle()) p.link.context.clear();
    end.End(success);
}

// The end of a write whose failure mark went out before its message: the
// rest of a failed end without a second mark.
void EndAfterItsFailureMark(Program& p) {
    p.link.context.clear();
    RecordOutcome(p, false);
    if (p.link.isOpen)
        WithFailureMarkLimit(p.limits, [&] {
            for (auto& step : p.op.beforeFailureMark) step(p);
        });
    CloseJigLink(p);
    ReadSink(p).Close();
    for (const auto& c : p.op.disabled) p.form.SetEnabled(c, true);
    for (auto& step : p.op.afterFailure) step(p);
    p.CurrentJob.SetIdle();
}

}  // namespace

void IteStartCheck(Program& p) {
    const bool external = IsExternalMode(p);
    BeginIteOperation(p, external);
    if (!external)
        AppendLog(p, " Now, as soon as possible,\n connect the adapter (5 sec)!\n", colors::Red);
    StartJob(p, "CheckConToITE_only");
}

void IteStartRead(Program& p) {
    AppendTimestampLine(p);
    BeginIteOperation(p, IsExternalMode(p));
    StartJob(p, "CheckConToITE_READ");
}

// Where the chosen file goes: the largest image any ITE chip takes; the
// chip's own size is known after the identification, which refuses data
// beyond it (FileFits).
Family::WriteImage IteWriteImage(Program& p, int64_t) {
    Family::WriteImage w;
    w.dest = p.files.ChipImage.data();
    w.size = kChipImageSize;
    w.logPadding = false;
    w.loaded = [&p] {
        auto& st = IteStateOf(p);
        const uint8_t* image = p.files.ChipImage.data();
        size_t dataEnd = kChipImageSize;
        while (dataEnd > 0 && image[dataEnd - 1] == 0xFF) --dataEnd;
        st.fileSize = p.files.lastLoadedFileSize;
        st.imageDataEnd = dataEnd;
        AppendTimestampLine(p);
    };
    return w;
}

namespace {

// The write's first steps on the window thread: the loaded size, then the
// identification job.
void StartIdentification(Program& p) {
    AppendLog(p,
              "Loaded from file to buffer " +
                  Hex(static_cast<unsigned>(p.files.lastLoadedCount), 5) + "h bytes.\n",
              colors::Black);
    BeginIteOperation(p, IsExternalMode(p));
    StartJob(p, "CheckConToITE_WRITE");
}

}  // namespace

bool IteIdentifyForBackup(Program& p) {
    IteStateOf(p).backupAfterIdentification = true;
    StartIdentification(p);
    WaitForJobEnd(p);
    return p.link.isOpen;  // closed: the identification ended the operation
}

void IteStartWrite(Program& p) {
    // Identified before the backup: the write in the same session.
    if (IteStateOf(p).backupAfterIdentification.exchange(false)) {
        StartJob(p, WriteJobName(p));
        return;
    }
    StartIdentification(p);  // the identification goes on to the write
}

namespace {

// The steps of the jobs: each returns whether the job goes on; one that
// fails has logged why, and the job's end follows.

// The identification: the chip's ID and revision, and the flash size the ID
// gives. From its end on the job moves data.
bool Identify(Program& p) {
    auto& st = IteStateOf(p);
    JigLink& link = p.link;
    // The identification writes nothing to the chip: a stop the user asks for
    // ends it (and the read's file, still empty, is removed).
    p.limits.stopAllowed = true;
    Pause(p, 300);
    DisableForOperation(p, controls::kSelector);
    AppendLog(p, "Check connection ...\n", colors::Blue);

    auto fail = [&](const std::string& label) {
        NotRespond(p, label);
        return false;
    };
    link.context = "step (00)";
    if (TCommand(link, 1) != kIteOk) return fail("(00)");
    std::array<uint8_t, 3> value{};
    for (uint8_t reg = 0; reg < 3; ++reg) {
        const std::string label = "(0" + std::to_string(reg + 1) + ")";
        link.context = "step " + label;
        if (TCommand(link, 2, reg) != kIteOk) return fail(label);
        value[reg] = TCommand(link, 4);
    }
    const uint16_t id = static_cast<uint16_t>(value[0] << 8 | value[1]);
    st.chipId = id;
    st.revision = value[2];
    AppendLog(p, "Received ITE ID  -> ", colors::Blue);
    AppendLog(p, Hex(id, 4), colors::Fuchsia);
    AppendLog(p, " rev -> ", colors::Blue);
    AppendLog(p, Hex(value[2], 2) + "\n", colors::Fuchsia);

    auto& pins = ItePins(p);
    if (!pins.flash192.load()) {
        if (id == kIteId192) {
            pins.flashKb = 192;
            AppendLog(p, "INFO. Size embedded FLASH EC 192KB!\n", colors::Blue);
        } else {
            pins.flashKb = 128;
        }
    }
    link.context.clear();
    BeginTransfer(p);
    return true;
}

// The read setup: the IT8580's registers, or the flash's fast read from
// address 0.
bool InitRead(Program& p) {
    JigLink& link = p.link;
    Pause(p, 300);
    AppendLog(p, "Init ITE ...            ", colors::Blue);
    if (Is8580(p)) {
        link.context = "IT8580 read setup";
        TWriteReg(link, 0x07, 0x7F);
        TWriteReg(link, 0x06, 0xFF);
        TWriteReg(link, 0x04, 0x00);
        TWriteReg(link, 0x61, 0x01);
    } else if (const char* failed = RunSteps(p, kReadSetup)) {
        NotRespond(p, failed);
        ReadSink(p).Close();
        return false;
    }
    link.context.clear();
    AppendLog(p, " complete.\n", colors::Blue);
    return true;
}

// The flash into the read's image sink; true when the image is saved.
bool ReadIntoSink(Program& p) {
    JigLink& link = p.link;
    ImageSink& sink = ReadSink(p);
    const int blocks = BlockCount(p);
    const bool it8580 = Is8580(p);
    Pause(p, 300);
    AppendLog(p, "Reading, please wait ... ", colors::Blue);
    p.gauge.SetColor(colors::Lime);
    p.gauge.SetProgress(0);
    p.gauge.SetMaximum(blocks);

    bool ok = true;
    for (int n = 0; n < blocks && ok; ++n) {
        link.context = "block " + CountText(n + 1, blocks);
        if (it8580 && SendIteFrame(link, IteReadAddressBatch(static_cast<uint32_t>(n), 0x7F),
                                   "answer to the read address batch") != kIteOk) {
            AppendLog(p, "Error BUSY Read_Init\n", colors::Red);
            ok = false;
            break;
        }
        if (IteReadBlock(link, "257-byte block") != kIteOk) {
            AppendLog(p, "ERROR reading block -> " + std::to_string(n + 1) + "\n", colors::Red);
            ok = false;
            break;
        }
        if (!sink.Append(link.buffer.data(), kIteBlockSize)) {
            AppendLog(p, "Error write file. " + sink.Where() + ": " + sink.Why() + "\n",
                      colors::Red);
            ok = false;
            break;
        }
        p.gauge.SetProgress(n + 1);
    }
    ShowLog(p);
    if (ok)
        ok = sink.Complete("complete.\n");
    else
        sink.Close();
    AppendTimestampLine(p);
    return ok;
}

// The erase, write and verification of a chip other than the IT8580.
bool WriteFlash(Program& p) {
    JigLink& link = p.link;
    const uint8_t* image = p.files.ChipImage.data();
    const int kb = FlashKb(p);
    const size_t size = static_cast<size_t>(kb) * 1024;
    const int blocks = BlockCount(p);
    Pause(p, 300);

    if (const char* failed = RunSteps(p, kWritePrepare, "INIT complete.\n", "(W007)")) {
        NotRespond(p, failed);
        return false;
    }
    AppendLog(p, "ERASE complete.\n", colors::Blue);
    size_t ff = 0;
    for (size_t i = 0; i < size; ++i) ff += image[i] == 0xFF;
    AppendLog(p, "The number of bytes value of FFh -> ", colors::Black);
    AppendLog(p, std::to_string(ff) + "\n", colors::Red);

    AppendLog(p, "Writing, please wait ... ", colors::Blue);
    // The JIG answers "ITEadressZerro" only once the erase has finished: the
    // long-operation limit, and a red line that says what ran out.
    const uint32_t eraseLimit = p.limits.longOperationMs.load();
    char limitText[32];
    std::snprintf(limitText, sizeof limitText, "%.1f", eraseLimit / 1000.0);
    link.context = "after the chip erase";
    p.op.lostMessage = std::string("\nThe chip erase did not finish within ") + limitText +
                       " s (no answer to \"ITEadressZerro\").\n";
    const uint8_t addressAnswer = IteAddressZero(link, eraseLimit);
    p.op.lostMessage.clear();
    if (addressAnswer != kIteOk) {
        AppendLog(p, "\nProtocol error while sending addresses in a flash.\n", colors::Red);
        return false;
    }
    p.gauge.SetColor(colors::Red);
    p.gauge.SetProgress(0);
    p.gauge.SetMaximum(blocks);
    Pause(p, 100);

    const int chunks = static_cast<int>(size / kIteChunkSize);
    for (int c = 0; c < chunks; ++c) {
        link.context = "chunk " + CountText(c + 1, chunks);
        if (IteWriteChunk(link, image + static_cast<size_t>(c) * kIteChunkSize,
                          "answer to 'T' 'w'") != kIteOk) {
            SendEndMark(p, false);
            AppendLog(p, "\nError writing to flash or lost contact with ITE\n", colors::Red);
            AppendTimestampLine(p);
            EndAfterItsFailureMark(p);
            return false;
        }
        if (c % 2 == 1) p.gauge.AddOne();
    }
    AppendLog(p, "complete.\n", colors::Blue);
    Pause(p, 300);
    AppendLog(p, "Verify ... ", colors::Blue);
    if (const char* failed = RunSteps(p, kReadSetup)) {
        AppendLog(p, "ERROR!\n", colors::Red);
        NotRespond(p, failed);
        return false;
    }
    Pause(p, 100);
    p.gauge.SetColor(colors::Yellow);
    p.gauge.SetProgress(0);
    p.gauge.SetMaximum(blocks);

    bool ok = true;
    size_t offset = 0;
    for (int n = 0; n < blocks && ok; ++n) {
        link.context = "verification block " + CountText(n + 1, blocks);
        if (IteReadBlock(link, "257-byte block") != kIteOk) {
            AppendLog(p, " ERROR reading block -> " + std::to_string(n + 1) + "\n", colors::Red);
            ok = false;
            break;
        }
        const uint8_t* got = link.buffer.data();
        for (uint32_t i = 0; i < kIteBlockSize; ++i, ++offset) {
            if (got[i] != image[offset]) {
                AppendLog(p,
                          " ERROR.\nADR " + Hex(static_cast<unsigned>(offset), 5) +
                              "h source data=" + Hex(image[offset], 2) +
                              "h\ndestination=" + Hex(got[i], 2) + "\n",
                          colors::Red);
                ok = false;
                break;
            }
        }
        if (ok) p.gauge.SetProgress(n + 1);
    }
    ShowLog(p);
    if (ok) {
        AppendLog(p, "complete.\n", colors::Blue);
        AppendLog(p, "The data is the same!\n", colors::Blue);
        LogVerifiedImage(p, image, static_cast<size_t>(blocks) * kIteBlockSize);
    }
    AppendTimestampLine(p);
    return ok;
}

// The IT8580's erase, blank check, write and verification.
bool Write8580(Program& p) {
    JigLink& link = p.link;
    const uint8_t* image = p.files.ChipImage.data();
    Pause(p, 100);
    AppendLog(p, "Erase 8580 ...          ", colors::Blue);

    // The erase sequence: register writes, and two value frames whose
    // answer 'e' is the failure.
    struct EraseStep {
        bool valueOnly;
        uint8_t reg, value;
    };
    constexpr std::array<EraseStep, 12> kErase = {{{false, 0x61, 0x01},
                                                   {false, 0x04, 0xFF},
                                                   {false, 0x07, 0x3F},
                                                   {false, 0x06, 0xFF},
                                                   {false, 0x04, 0xFF},
                                                   {false, 0x06, 0x01},
                                                   {false, 0x05, 0x0A},
                                                   {false, 0x04, 0xAA},
                                                   {true, 0, 0xB0},
                                                   {false, 0x05, 0x0B},
                                                   {false, 0x04, 0xBB},
                                                   {true, 0, 0x10}}};
    int eraseErrors = 0;
    for (size_t i = 0; i < kErase.size() && !eraseErrors; ++i) {
        const EraseStep& s = kErase[i];
        link.context = "erase step " + std::to_string(i + 1);
        const bool ok =
            s.valueOnly ? TCommand(link, 3, s.value) != kIteError : TWriteReg(link, s.reg, s.value);
        if (!ok) eraseErrors = 1;
    }
    if (eraseErrors) {
        AppendLog(p, "\nError BUSY Erase " + std::to_string(eraseErrors) + "\n", colors::Red);
        return false;
    }
    uint8_t status = 0;
    for (int i = 0; i < 11; ++i) {
        Pause(p, 50);
        link.context = "erase poll " + std::to_string(i + 1);
        status = TCommand(link, 4);
        if (status == kIte8580Done) break;
    }
    if (status != kIte8580Done) {
        AppendLog(p, " Error answer! " + Hex(status, 2) + "h\n", colors::Red);
        return false;
    }
    AppendLog(p, "complete.\n", colors::Blue);
    Pause(p, 100);
    AppendLog(p, "Check, please wait ... ", colors::Blue);
    p.gauge.SetColor(colors::Yellow);
    p.gauge.SetProgress(0);
    p.gauge.SetMaximum(kIte8580Blocks);
    link.context = "blank check setup";
    TWriteReg(link, 0x61, 0x01);

    enum class Result { Ok, NotClear, ReadFailure };
    // Blank check or verification: address batch and block for each of the
    // 512 blocks; the block must equal `want` (nullptr: all 0xFF).
    auto scan = [&](const char* phase, const uint8_t* want, int& failedBlock) {
        for (int n = 0; n < kIte8580Blocks; ++n) {
            failedBlock = n;
            link.context = std::string(phase) + " block " + CountText(n + 1, kIte8580Blocks);
            if (SendIteFrame(link, IteReadAddressBatch(static_cast<uint32_t>(n), 0x3F),
                             "answer to the read address batch") != kIteOk) {
                AppendLog(p, "Error BUSY Read_Init\n", colors::Red);
                return Result::NotClear;
            }
            if (IteReadBlock(link, "257-byte block") != kIteOk) return Result::ReadFailure;
            const uint8_t* got = link.buffer.data();
            for (uint32_t i = 0; i < kIteBlockSize; ++i) {
                const uint8_t expected =
                    want ? want[static_cast<size_t>(n) * kIteBlockSize + i] : 0xFF;
                if (got[i] != expected) return Result::NotClear;
            }
            p.gauge.SetProgress(n + 1);
        }
        return Result::Ok;
    };
    int failedBlock = 0;
    Result r = scan("blank check", nullptr, failedBlock);
    ShowLog(p);
    if (r == Result::NotClear) {
        AppendLog(p, "Error. Not clear!\n", colors::Red);
        return false;
    }
    if (r == Result::ReadFailure) {
        AppendLog(p, "ERROR reading block -> " + std::to_string(failedBlock + 1) + "\n",
                  colors::Red);
        return false;
    }
    AppendLog(p, "all clear.\n", colors::Blue);

    Pause(p, 100);
    AppendLog(p, "Write bytes...          ", colors::Blue);
    p.gauge.SetColor(colors::Red);
    p.gauge.SetProgress(0);
    p.gauge.SetMaximum(kIte8580Blocks);
    link.context = "write setup";
    if (SendIteFrame(link, IteWriteSetupBatch(), "answer to the write setup batch") == kIteError) {
        AppendLog(p, "Error BUSY Write_Init\n", colors::Red);
        return false;
    }
    for (uint32_t at = 0; at < kIte8580Size; at += kIteBlockSize) {
        link.context =
            "write block " + CountText(static_cast<int>(at / kIteBlockSize) + 1, kIte8580Blocks);
        auto failAt = [&](const char* what) {
            AppendLog(p, "\nADR 0x" + Hex(at, 5) + " ", colors::Blue);
            AppendLog(p, what, colors::Red);
            return false;
        };
        if (SendIteFrame(link, IteWriteAddressBatch(at), "answer to the write address batch") ==
            kIteError)
            return failAt("Error BUSY Write_Bytes\n");
        if (IteWriteBlock8580(link, image + at, "answer to 'T' '9'") != kIte8580Done)
            return failAt("Error Write_Bytes!\n");
        p.gauge.SetProgress(static_cast<int>((at + kIteBlockSize) / kIteBlockSize));
    }
    AppendLog(p, "complete.\n", colors::Blue);
    Pause(p, 100);
    AppendLog(p, "Verify, please wait ... ", colors::Blue);
    p.gauge.SetColor(colors::Lime);
    p.gauge.SetProgress(0);
    p.gauge.SetMaximum(kIte8580Blocks);
    link.context = "verification setup";
    TWriteReg(link, 0x61, 0x01);

    r = scan("verification", image, failedBlock);
    ShowLog(p);
    if (r == Result::NotClear) {
        AppendLog(p, "error!\n", colors::Red);
        return false;
    }
    if (r == Result::ReadFailure) {
        AppendLog(p, "ERROR reading block -> " + std::to_string(failedBlock + 1) + "\n",
                  colors::Red);
        return false;
    }
    AppendLog(p, "complete.\n", colors::Blue);
    LogVerifiedImage(p, image, kIte8580Size);
    AppendTimestampLine(p);
    return true;
}

// The read from its setup on, under the names READ shows.
bool InitAndRead(Program& p) {
    p.CurrentJob.Set("ITE_INIT");
    if (!InitRead(p)) return false;
    p.CurrentJob.Set("ITE_READ");
    return ReadIntoSink(p);
}

// The write of the identified chip, under its write job's name.
bool WriteIdentifiedChip(Program& p) {
    p.CurrentJob.Set(WriteJobName(p));
    return Is8580(p) ? Write8580(p) : WriteFlash(p);
}

}  // namespace

void IteCheckJob(Program& p) {
    JobEnd end(p);
    Finish(p, end, Identify(p));
}

void IteReadJob(Program& p) {
    JobEnd end(p);
    Finish(p, end, Identify(p) && InitAndRead(p));
}

void IteBackupReadJob(Program& p) {
    JobEnd end(p);
    Finish(p, end, InitAndRead(p));
}

void IteWriteJob(Program& p) {
    JobEnd end(p);
    // A file with data beyond the part this chip takes is refused before
    // anything is read or erased.
    if (!Identify(p) || !FileFits(p)) return Finish(p, end, false);
    if (IteStateOf(p).backupAfterIdentification.load()) {
        // The engine's backup step takes the backup, then starts the write, with
        // the link open.
        end.HandOn();
        p.CurrentJob.SetIdle();
        return;
    }
    Finish(p, end, WriteIdentifiedChip(p));
}

void IteWriteAfterBackupJob(Program& p) {
    JobEnd end(p);
    Finish(p, end, WriteIdentifiedChip(p));
}

static_assert(kIteFlashSize <= kChipImageSize, "the image buffer holds an ITE image");

Family IteFamily() {
    Family f;
    f.id = "ite";
    f.selectorItem = "ITE  (IT8XXX)";
    f.selectorOrder = 60;
    f.externalRadio = 1;
    f.externalItem = "ITE";
    f.cliName = "ite";
    f.cliExternalName = "external-ite";
    f.cliOrder = 20;
    f.needsSettings = true;
    f.hasBoardList = true;
    f.boardList = {"MB connection ITE.txt", "Select MB"};
    f.hasCable = true;
    f.hasOneToOne = true;
    f.checkNeedsSettings = true;
    f.fileFilter = kIteFilter;
    f.initialFileName = "ITE_";
    f.imageSize = kIteFlashSize;
    f.onSelect = [list = f.boardList](Program& p) { return SelectWithMbList(p, list); };
    f.sendSettings = SendIteSettingsFor;
    f.settingsSent = IteSettingsSent;
    // Soldered wires are not offered for ITE: a cable and a board line.
    f.sendSettingsAllowed = [](Program& p) {
        return !(SolderingChosen(p.form.Text(controls::kCableList)) ||
                 p.form.ItemIndex(controls::kCableList) == 0 ||
                 p.form.ItemIndex(controls::kBoardList) == 0);
    };
    f.externalBoardSettings = SendIteExternalBoardSettings;
    f.afterExternalBoardSettings = [](Program& p) { ItePins(p).flash192 = false; };
    f.afterSettingsFailure = [](Program& q) { EnterPhase(q, ModePhase::SettingsLost); };
    f.check = IteStartCheck;
    f.read = IteStartRead;
    f.writeFileLine = "Write to ITE file: ";
    f.writeFileLineAfterLoad = true;
    f.refusedImageEnd = Family::RefusedImageEnd::FailureMark;
    f.writeImage = IteWriteImage;
    // A write starts with its chip not identified yet.
    f.prepareWrite = [](Program& p) {
        IteStateOf(p).backupAfterIdentification = false;
        return Prepared::Ready;
    };
    f.write = OwnEndBody(IteStartWrite);
    // The backup's read goes on from the identification: the initialisation
    // and the read (the job "ITE_INIT"), then the write in the same session.
    f.prepareBackup = IteIdentifyForBackup;
    f.backupRead = [](Program& p) { StartJob(p, "ITE_INIT"); };
    f.jobs = {{"CheckConToITE_only", IteCheckJob},   {"CheckConToITE_READ", IteReadJob},
              {"CheckConToITE_WRITE", IteWriteJob},  {"ITE_INIT", IteBackupReadJob},
              {"ITE_WRITE", IteWriteAfterBackupJob}, {"ITE_WRITE_8580", IteWriteAfterBackupJob}};
    return f;
}

}  // namespace zjig
