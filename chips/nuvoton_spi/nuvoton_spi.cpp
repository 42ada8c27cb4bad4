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

void Detail(Program& p, const std::string& text) {
    AppendLog(p, " (" + text + ")\n", colors::Black);
}

// A stream that broke its block size: the read or verification stream is
// ended with '-' (best effort), the error reported; the job fails.
JobResult FailProtocol(Program& p, const JigProtocolError& e, const char* red) {
    BestEffort(p, [&] { NpceEndReadStream(p.link); });
    AppendLog(p, red, colors::Red);
    Detail(p, std::string("protocol error: ") + e.what());
    return JobResult::Failed();
}

// Prepares the job's common part on the window thread. A job that ran to
// its end sends its end mark (while the link's context names the job's last
// step) before it switches off what it switched on (the external board's
// supply); its timestamp line comes after the mark (READ) or after the
// supply off (WRITE); a failed job's comes first.
void BeginJob(Program& p, const char* lostMessage, const char* lastStep,
              Operation::EndTimestamp stamp) {
    p.op.lostMessage = lostMessage;
    p.op.endContext = lastStep;
    p.op.timestampOnFailure = true;
    p.op.endTimestamp = stamp;
    p.op.switchOffAfterMark = true;
    p.op.switchOffContext = "switching the external board's supply off";
}

}  // namespace

bool NpceCheckConnection(Program& p) {
    const bool external = IsExternalMode(p);
    if (external) {
        ExternalSupplyOnForCheck(p);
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
    if (ok)
        AppendLog(p, "Communication with NPCE installed.\nID FLASH EFh 4012h\n", colors::Blue);
    else
        AppendLog(p, NoConnectionText(id.data(), 3), colors::Red);
    return ok;
}

void NpceStartRead(Program& p) {
    auto& st = NpceStateOf(p);
    const bool external = IsExternalMode(p);
    DisableForOperation(p, controls::kSelector);
    p.gauge.SetColor(colors::Lime);
    p.gauge.SetProgress(0);
    p.gauge.SetMaximum(2 * kNpceReadBlocks);
    LaunchJob(p, kReadJob, [&] {
        AppendTimestampLine(p);
        AppendLog(p, "Reading Nuvoton ...\n", colors::Blue);
        st.blockCounter = 1;
        BeginJob(p, kNpceCorruptedMessage, "end of the read", Operation::EndTimestamp::AfterMark);
        if (external) ExternalSupplyOn(p);

        p.link.context.clear();
        NpceStartReadStream(p.link);
    });
}

JobResult NpceReadJob(Program& p) {
    auto& st = NpceStateOf(p);
    JigLink& link = p.link;
    while (p.CurrentJob.Is(kReadJob)) {
        const int n = st.blockCounter.load();
        link.context = "block " + CountText(n, kNpceReadBlocks);
        try {
            NpceReadBlock(link, "data block");
        } catch (const JigProtocolError& e) {
            return FailProtocol(p, e, kNpceCorruptedMessage);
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
            return JobResult::Failed();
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
            return JobResult::Verdict(ok);
        }
        NpceRequestNextBlock(link);
        st.blockCounter = n + 1;
    }
    // The operation was ended elsewhere.
    return JobResult::HandedOn();
}

void NpceStartWrite(Program& p) {
    const bool external = IsExternalMode(p);
    DisableForOperation(p, controls::kSelector);
    p.gauge.SetColor(colors::Red);
    p.gauge.SetProgress(0);
    p.gauge.SetMaximum(kNpceWriteBlocks);
    // The erase and the blank check run at the start of the job, so the
    // window stays responsive while the chip erases: no start frame.
    LaunchJob(p, kWriteJob, [&] {
        AppendTimestampLine(p);
        AppendLog(p, "Erase ...\n", colors::Blue);
        BeginJob(p, kNpceLostContactMessage, "end of the verification",
                 Operation::EndTimestamp::AfterSwitchOff);
        if (external) ExternalSupplyOn(p);
        p.link.context.clear();
    });
}

namespace {

// Erase and blank check; false when either failed (said in red).
bool EraseAndBlankCheck(Program& p) {
    JigLink& link = p.link;
    link.context = "erase";
    if (const uint8_t answer = NpceErase(link); answer != 1) {
        AppendLog(p, kNpceLostContactMessage, colors::Red);
        Detail(p, "the erase answered " + Hex2(answer) + "h");
        return false;
    }
    AppendLog(p, "Check clear data ...\n", colors::Blue);
    link.context = "blank check";
    if (NpceBlankCheck(link) != 1) {
        AppendLog(p, kNpceNotClearMessage, colors::Red);
        return false;
    }
    AppendLog(p, "All data is clear!\n", colors::Blue);
    AppendLog(p, "Write ...\n", colors::Blue);
    return true;
}

// The data phase: 512 blocks of 256 bytes; Succeeded when every block was
// taken, else how the job ends (said in red).
JobResult WriteBlocks(Program& p, const uint8_t* image) {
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
            // The JIG leaves its write loop on 0x07; no closing mark follows.
            BestEffort(p, [&] { NpceEndWriteData(link); });
            return JobResult::Abandoned();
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
            return JobResult::Failed();
        }
        if (n == kNpceWriteBlocks) return JobResult::Succeeded();
        NpceRequestNextWrite(link);
    }
}

}  // namespace

JobResult NpceWriteJob(Program& p) {
    auto& st = NpceStateOf(p);
    JigLink& link = p.link;
    const uint8_t* image = p.files.ChipImage.data();
    if (!EraseAndBlankCheck(p)) return JobResult::Failed();
    if (JobResult written = WriteBlocks(p, image); written.kind() != JobResult::Kind::Succeeded)
        return written;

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
            return FailProtocol(p, e, kNpceCorruptedMessage);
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
    if (status != 1) {
        AppendLog(p, kNpceCorruptedMessage, colors::Red);
        return JobResult::Rejected();
    }
    if (!st.match.load()) {
        AppendLog(p, kNpceWrongDataMessage, colors::Red);
        Detail(p, difference);
        return JobResult::Rejected();
    }
    AppendLog(p, "Nuvoton chip is programmed succesfully!\n", colors::Blue);
    LogVerifiedImage(p, image, kNpceFlashSize);
    return JobResult::Succeeded();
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
    f.checkBeforeTransfer = NpceCheckConnection;
    f.read = NpceStartRead;
    f.write = OwnEndBody(NpceStartWrite);
    f.jobs = {{kReadJob, NpceReadJob}, {kWriteJob, NpceWriteJob}};
    return f;
}

}  // namespace zjig
