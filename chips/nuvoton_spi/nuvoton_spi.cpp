#include "chips/nuvoton_spi/nuvoton_spi.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/controls.h"
#include "app/image_sink.h"
#include "app/jobs.h"
#include "app/log.h"
#include "app/main_form.h"
#include "app/operation.h"
#include "link/protocol.h"
#include "wiring/ext_board.h"

namespace zjig {

namespace {

// Shared between the window handler and the job.
struct NpceState {
    // The current job's block counter, read for the gauge.
    std::atomic<int> blockCounter{0};
    // The write job's match flag: true until the verification finds a difference.
    std::atomic<bool> match{true};
};

const Program::StateKey kNpceStateKey{"Nuvoton SPI jobs"};
NpceState& NpceStateOf(Program& p) { return OwnedState<NpceState>(p, kNpceStateKey); }

constexpr const char* kReadJob = "READ_NUVOTON_SPI";
constexpr const char* kWriteJob = "WRITE_NUVOTON_SPI";

std::string Hex2(uint8_t b) { return HexText(b, 2); }

std::string NoConnectionText(const uint8_t* id, size_t n) {
    std::string text = "\n No connection to the NPCE!\n Reading ID -> ";
    for (size_t i = 0; i < n && i < 3; ++i) text += Hex2(id[i]);
    text += "\n";
    text += " Check ground, soldering NPCE or chip damaged.\n\n";
    return text;
}

// Runs f with the short limit of a failure mark, its failure ignored (the
// failure is reported already).
template <class F>
void BestEffort(Program& p, F&& f) {
    WithFailureMarkLimit(p.limits, std::forward<F>(f));
}

// Switches off what the operation switched on (the external board's supply
// in external mode), at a job's end in the order the end describes.
void SwitchOff(Program& p) {
    p.link.context = "switching the external board's supply off";
    for (auto& step : p.op.beforeFailureMark) step(p);
    p.op.beforeFailureMark.clear();
}

// The last steps of a job that has sent its end mark itself (in the order
// of its own end): link and image sink closed, the controls enabled again, idle.
void CloseJob(Program& p) {
    CloseJigLink(p);
    ReadSink(p).Close();
    for (const auto& c : p.op.disabled) p.form.SetEnabled(c, true);
    p.CurrentJob.SetIdle();
}

// A failure the JIG reported: the red line (and what exactly happened in
// black) has been logged; then a timestamp line and the job's end: the
// supply off in external mode and the failure mark 'O', each best effort.
void FailJob(Program& p) {
    AppendTimestampLine(p);
    EndJob(p, false);
}

void Detail(Program& p, const std::string& text) {
    AppendLog(p, " (" + text + ")\n", colors::Black);
}

// A stream that broke its block size: the read or verification stream is
// ended with '-' (best effort), the error reported, the job ended.
void FailProtocol(Program& p, const JigProtocolError& e, const char* red) {
    BestEffort(p, [&] { NpceEndReadStream(p.link); });
    AppendLog(p, red, colors::Red);
    Detail(p, std::string("protocol error: ") + e.what());
    FailJob(p);
}

// Prepares the job's common part on the window thread.
void BeginJob(Program& p, const char* lostMessage) {
    p.op.lostMessage = lostMessage;
    p.op.timestampOnFailure = true;
}

}  // namespace

bool NpceCheckConnection(Program& p) {
    const bool external = IsExternalMode(p);
    const size_t steps = p.op.beforeFailureMark.size();
    if (external) {
        ExternalSupplyOn(p);
    } else {
        p.link.context = "connection check";
        SendJigCommand(p.link, Frame::RESET_ALTERA);
    }

    p.link.context = "connection check";
    std::array<uint8_t, 4> id{};
    try {
        id = NpceReadId(p.link);
    } catch (const JigNoAnswer& e) {
        // Fewer than four ID bytes: no chip answered; report what came. A JIG
        // that is gone is reported as such.
        if (!e.DeviceGone()) {
            uint8_t got[4] = {};
            const uint32_t n = p.link.ReadQueued(got, 4);
            p.op.lostMessage = NoConnectionText(got, n);
        }
        throw;
    }

    const bool ok = NpceIdMatches(id);
    if (ok) {
        AppendLog(p, "Communication with NPCE installed.\nID FLASH EFh 4012h\n", colors::Blue);
        SendEndMark(p, true);
    } else {
        AppendLog(p, NoConnectionText(id.data(), 3), colors::Red);
        SendEndMark(p, false);
    }
    if (external) ExternalSupplyOff(p);
    p.op.beforeFailureMark.resize(steps);
    p.link.context.clear();
    return ok;
}

void NpceStartRead(Program& p) {
    auto& st = NpceStateOf(p);
    const bool external = IsExternalMode(p);
    p.CurrentJob.Set(kReadJob);
    DisableForOperation(p, controls::kSelector);
    p.gauge.SetColor(colors::Lime);
    p.gauge.SetProgress(0);
    p.gauge.SetMaximum(2 * kNpceReadBlocks);
    AppendTimestampLine(p);
    AppendLog(p, "Reading Nuvoton ...\n", colors::Blue);
    st.blockCounter = 1;
    BeginJob(p, kNpceCorruptedMessage);
    if (external) ExternalSupplyOn(p);

    p.link.context.clear();
    // The start frame before the worker, which owns the link from then on.
    NpceStartReadStream(p.link);
    p.jobs.StartThread(p);
}

void NpceReadJob(Program& p) {
    auto& st = NpceStateOf(p);
    JigLink& link = p.link;
    while (p.CurrentJob.Is(kReadJob)) {
        const int n = st.blockCounter.load();
        link.context = "block " + CountText(n, kNpceReadBlocks);
        try {
            NpceReadBlock(link, "data block");
        } catch (const JigProtocolError& e) {
            FailProtocol(p, e, kNpceCorruptedMessage);
            return;
        }
        ImageSink& sink = ReadSink(p);
        if (!sink.Append(link.buffer.data(), kNpceReadBlockSize)) {
            BestEffort(p, [&] {
                NpceEndReadStream(link);
                NpceReadStatus(link);
            });
            AppendLog(p, "Error write file.\n", colors::Red);
            Detail(p, sink.Where() + ": " + sink.Why() + ", block " +
                          CountText(n, kNpceReadBlocks) + " not saved");
            FailJob(p);
            return;
        }
        p.gauge.SetProgress((p.gauge.Get().maximum / kNpceReadBlocks) * n);

        if (n == kNpceReadBlocks) {
            link.context = "end of the read";
            NpceEndReadStream(link);
            const uint8_t status = NpceReadStatus(link);
            bool ok = false;
            if (status != 0) {
                ok = ReadSink(p).Complete("Reading completed successfully.\n");
            } else {
                AppendLog(p, "Reading completed successfully.\n", colors::Blue);
                AppendLog(p, kNpceCorruptedMessage, colors::Red);
            }
            if (ReadingBackup(p)) {
                // The write goes on in the same session.
                AppendTimestampLine(p);
                EndBackupRead(p, ok);
                return;
            }
            SendEndMark(p, ok);
            AppendTimestampLine(p);
            SwitchOff(p);
            CloseJob(p);
            return;
        }
        NpceRequestNextBlock(link);
        st.blockCounter = n + 1;
    }
}

void NpceStartWrite(Program& p) {
    const bool external = IsExternalMode(p);
    p.CurrentJob.Set(kWriteJob);
    DisableForOperation(p, controls::kSelector);
    p.gauge.SetColor(colors::Red);
    p.gauge.SetProgress(0);
    p.gauge.SetMaximum(kNpceWriteBlocks);
    AppendTimestampLine(p);
    AppendLog(p, "Erase ...\n", colors::Blue);
    BeginJob(p, kNpceLostContactMessage);
    if (external) ExternalSupplyOn(p);

    // The erase and the blank check run at the start of the job, so the
    // window stays responsive while the chip erases.
    p.link.context.clear();
    p.jobs.StartThread(p);
}

namespace {

// Erase and blank check; false when either failed (the job has ended).
bool EraseAndBlankCheck(Program& p) {
    JigLink& link = p.link;
    link.context = "erase";
    if (const uint8_t answer = NpceErase(link); answer != 1) {
        AppendLog(p, kNpceLostContactMessage, colors::Red);
        Detail(p, "the erase answered " + Hex2(answer) + "h");
        FailJob(p);
        return false;
    }
    AppendLog(p, "Check clear data ...\n", colors::Blue);
    link.context = "blank check";
    if (NpceBlankCheck(link) != 1) {
        AppendLog(p, kNpceNotClearMessage, colors::Red);
        FailJob(p);
        return false;
    }
    AppendLog(p, "All data is clear!\n", colors::Blue);
    AppendLog(p, "Write ...\n", colors::Blue);
    return true;
}

// The data phase: 512 blocks of 256 bytes; false when it failed (the job
// has ended).
bool WriteBlocks(Program& p, const uint8_t* image) {
    auto& st = NpceStateOf(p);
    JigLink& link = p.link;
    st.blockCounter = 0;
    p.op.lostMessage = kNpceWriteErrorMessage;
    NpceStartWriteStream(link);
    size_t offset = 0;
    for (;;) {
        const int n = st.blockCounter.load() + 1;
        link.context = "before block " + CountText(n, kNpceWriteBlocks);
        if (const uint8_t ready = NpceWaitReady(link); ready != kNpceReadyByte) {
            AppendLog(p, kNpceHostProtocolMessage, colors::Red);
            Detail(p, "the JIG sent " + Hex2(ready) + "h instead of '*' before block " +
                          CountText(n, kNpceWriteBlocks));
            RecordOutcome(p, false);
            AppendTimestampLine(p);
            // The JIG leaves its write loop on 0x07; no closing mark follows.
            BestEffort(p, [&] { NpceEndWriteData(link); });
            BestEffort(p, [&] { SwitchOff(p); });
            CloseJob(p);
            return false;
        }
        link.context = "after block " + CountText(n, kNpceWriteBlocks);
        const uint8_t answer = NpceWriteBlock(link, image + offset);
        offset += kNpceWriteBlockSize;
        st.blockCounter = n;
        p.gauge.SetProgress((p.gauge.Get().maximum / kNpceWriteBlocks) * n);
        if (answer == 0) {
            NpceEndWriteData(link);
            AppendLog(p, kNpceWriteErrorMessage, colors::Red);
            Detail(p, "the JIG answered 0 to block " + CountText(n, kNpceWriteBlocks) +
                          "; the chip holds a partial image");
            FailJob(p);
            return false;
        }
        if (n == kNpceWriteBlocks) return true;
        NpceRequestNextWrite(link);
    }
}

}  // namespace

void NpceWriteJob(Program& p) {
    auto& st = NpceStateOf(p);
    JigLink& link = p.link;
    const uint8_t* image = p.files.ChipImage.data();
    if (!EraseAndBlankCheck(p)) return;
    if (!WriteBlocks(p, image)) return;

    // Verification.
    link.context = "end of the data phase";
    NpceEndWriteData(link);
    AppendLog(p, "Verify ...\n", colors::Blue);
    p.gauge.SetProgress(0);
    p.gauge.SetColor(colors::Yellow);
    p.gauge.SetMaximum(kNpceReadBlocks);
    st.blockCounter = 0;
    st.match = true;
    p.op.lostMessage = kNpceCorruptedMessage;
    size_t offset = 0;
    std::string difference;
    NpceStartReadStream(link);
    while (st.blockCounter.load() != kNpceReadBlocks) {
        const int n = st.blockCounter.load() + 1;
        link.context = "verification block " + CountText(n, kNpceReadBlocks);
        try {
            NpceReadBlock(link, "data block");
        } catch (const JigProtocolError& e) {
            FailProtocol(p, e, kNpceCorruptedMessage);
            return;
        }
        const uint8_t* got = link.buffer.data();
        const uint8_t* want = image + offset;
        if (std::memcmp(got, want, kNpceReadBlockSize) != 0) {
            size_t i = 0;
            while (got[i] == want[i]) ++i;
            char buf[160];
            std::snprintf(buf, sizeof buf,
                          "first difference at offset 0x%05zX, block %d of %d: written 0x%02X, "
                          "read 0x%02X",
                          offset + i, n, kNpceReadBlocks, want[i], got[i]);
            difference = buf;
            st.match = false;
        }
        offset += kNpceReadBlockSize;
        st.blockCounter = n;
        p.gauge.SetProgress((p.gauge.Get().maximum / kNpceReadBlocks) * n);
        if (st.match.load() && n != kNpceReadBlocks)
            NpceRequestNextBlock(link);
        else
            st.blockCounter = kNpceReadBlocks;
    }
    link.context = "end of the verification";
    NpceEndReadStream(link);
    const uint8_t status = NpceReadStatus(link);
    if (status == 1) {
        if (st.match.load()) {
            AppendLog(p, "Nuvoton chip is programmed succesfully!\n", colors::Blue);
            LogVerifiedImage(p, image, kNpceFlashSize);
            SendEndMark(p, true);
        } else {
            AppendLog(p, kNpceWrongDataMessage, colors::Red);
            Detail(p, difference);
            SendEndMark(p, false);
        }
    } else {
        AppendLog(p, kNpceCorruptedMessage, colors::Red);
        SendEndMark(p, false);
    }
    SwitchOff(p);
    AppendTimestampLine(p);
    CloseJob(p);
}

Family NuvotonSpiFamily() {
    Family f;
    f.id = "nuvoton-spi";
    f.selectorItem = "Nuvoton SPI";
    f.selectorOrder = 30;
    f.externalRadio = 2;
    f.externalItem = "Nuvoton";
    f.cliName = "nuvoton-spi";
    f.cliExternalName = "external-nuvoton";
    f.externalBoardSettings = [](Program& p, bool mirrored) {
        return RouteExternalSpiBoard(p, kExtNuvotonBoard, mirrored);
    };
    f.cliOrder = 30;
    f.fileFilter = kNpceFilter;
    f.initialFileName = "NUVOTON_SPI_";
    f.imageSize = kNpceFlashSize;
    f.writeFileLine = "Write to Nuvoton file: ";
    f.onSelect = [](Program& p) {
        ShowLog(p);
        return true;
    };
    f.check = [](Program& p) { NpceCheckConnection(p); };
    f.checkBeforeTransfer = NpceCheckConnection;
    f.read = NpceStartRead;
    f.write = NpceStartWrite;
    f.jobs = {{kReadJob, NpceReadJob}, {kWriteJob, NpceWriteJob}};
    return f;
}

}  // namespace zjig
