#include "chips/ene/ene.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "app/controls.h"
#include "app/image_sink.h"
#include "app/jobs.h"
#include "app/log.h"
#include "app/operation.h"
#include "app/main_form.h"
#include "chips/ene/pins.h"
#include "chips/ene/protocol.h"
#include "wiring/pin_map.h"
#include "wiring/ext_board.h"
#include "wiring/send_settings.h"

namespace zjig {

namespace {

// Shared between the window handler and the job.
struct EneState {
    // The current job's block count, read for the gauge.
    std::atomic<int> blockCounter{0};
    // Set by the write job when the verification finds a difference.
    std::atomic<bool> mismatch{false};
};

const Program::StateKey kEneStateKey{"ENE jobs"};
EneState& EneStateOf(Program& p) { return OwnedState<EneState>(p, kEneStateKey); }

std::string NoConnectionText(bool external) {
    std::string text = "\n No connection to the KB90XX!\n";
    text += external ? " Check the ground !\n External board is powered ?\n\n"
                     : " Check the settings !\n Motherboard is connected / powered ?\n\n";
    return text;
}

std::string Of512(int block) { return CountText(block, kEneBlocks); }

std::string ByteText(uint8_t b) {
    char buf[16];
    if (b >= 0x20 && b < 0x7F)
        std::snprintf(buf, sizeof buf, "'%c' (0x%02X)", b, b);
    else
        std::snprintf(buf, sizeof buf, "0x%02X", b);
    return buf;
}

// A failure the JIG reported (or a stream out of protocol): the family's red
// message and what exactly happened in black; the job ends as failed.
JobResult FailJob(Program& p, const std::string& detail) {
    AppendLog(p, kEneLostMessage, colors::Red);
    AppendLog(p, " (" + detail + ")\n", colors::Black);
    return JobResult::Failed();
}

// Waits for one 256-byte block; false (the failure logged) when more than
// one block is queued, which the protocol never does.
bool WaitBlock(Program& p, const std::string& what) {
    try {
        EneReadBlock(p.link, what);
    } catch (const JigBlockOverrun& e) {
        EneStep(p.link, kEneStop);
        FailJob(p, "protocol error: " + std::to_string(e.Queued()) +
                       " bytes queued where one 256-byte block was expected, " + p.link.context);
        return false;
    }
    return true;
}

// Prepares the job's common part on the window thread: every end of an ENE
// job, good or failed, starts with a timestamp line.
void BeginJob(Program& p) {
    p.op.lostMessage = kEneLostMessage;
    p.op.timestampOnFailure = true;
    p.op.endTimestamp = Operation::EndTimestamp::First;
}

}  // namespace

bool EneCheckConnection(Program& p) {
    const bool external = IsExternalMode(p);
    p.op.lostMessage = kEneLostMessage;
    if (external) ExternalSupplyOnForCheck(p);

    p.link.context = "connection check";
    uint8_t answer = 0xFF;
    try {
        answer = EneReadVersion(p.link);
    } catch (const JigNoAnswer& e) {
        // A JIG that is there but silent: no controller answered. A JIG that
        // is gone keeps the lost-communication message.
        if (!e.DeviceGone()) p.op.lostMessage = NoConnectionText(external);
        throw;
    }

    const bool ok = answer != 0xFF;
    if (!ok) {
        AppendLog(p, NoConnectionText(external), colors::Red);
    } else {
        AppendLog(p, "Communication with KB90XX installed.\n", colors::Black);
        AppendLog(p, "Embedded Debug Version ID = " + std::to_string(answer) + "\n", colors::Blue);
    }
    return ok;
}

namespace {

// The last steps of READ and WRITE on the window thread: the job named, the
// timestamp and the phase line, the external supply, 'K' and the stream
// command, then the worker, which owns the link from then on.
void LaunchTransfer(Program& p, const char* job, bool external, const char* phaseLine,
                    uint8_t command) {
    LaunchJob(p, job, [&] {
        AppendTimestampLine(p);
        AppendLog(p, phaseLine, colors::Blue);
        if (external) ExternalSupplyOn(p);

        p.link.context.clear();
        EneStartStream(p.link, command);
    });
}

}  // namespace

void EneStartRead(Program& p) {
    auto& st = EneStateOf(p);
    const bool external = IsExternalMode(p);
    st.blockCounter = 1;
    DisableForOperation(p, controls::kSelector);
    p.gauge.SetColor(colors::Lime);
    p.gauge.SetProgress(0);
    p.gauge.SetMaximum(kEneBlocks);
    BeginJob(p);

    LaunchTransfer(p, "READ_ENE", external, "Reading KB90XX ...\n", kEneRead);
}

JobResult EneReadJob(Program& p) {
    auto& st = EneStateOf(p);
    JigLink& link = p.link;
    while (p.CurrentJob.Is("READ_ENE")) {
        const int n = st.blockCounter.load();
        link.context = "block " + Of512(n);
        if (!WaitBlock(p, "data block")) return JobResult::Failed();

        ImageSink& sink = ReadSink(p);
        if (!sink.Append(link.buffer.data(), kEneBlockSize)) {
            EneStep(p.link, kEneStop);
            AppendLog(p, "Error write file.\n", colors::Red);
            AppendLog(
                p,
                " (" + sink.Where() + ": " + sink.Why() + ", block " + Of512(n) + " not saved)\n",
                colors::Black);
            return JobResult::Failed();
        }
        p.gauge.SetProgress(n);

        link.context = "after block " + Of512(n);
        const uint8_t answer = EneAskBlock(link);
        if (answer != kEneBlockGood) {
            EneStep(p.link, kEneStop);
            return FailJob(p, "answer to '?' after block " + Of512(n) + " was " + ByteText(answer) +
                                  " instead of 'G'");
        }
        if (n == kEneBlocks) {
            EneStep(p.link, kEneStop);
            return JobResult::Ended(ReadSink(p).Complete("Reading completed successfully.\n"));
        }
        EneStep(link, kEneNext);
        st.blockCounter = n + 1;
    }
    // The operation was ended elsewhere.
    return JobResult::HandedOn();
}

void EneStartWrite(Program& p) {
    const bool external = IsExternalMode(p);
    DisableForOperation(p, controls::kSelector);
    BeginJob(p);

    LaunchTransfer(p, "WRITE_ENE", external, "There is a writing KB90XX...\n", kEneWrite);
}

JobResult EneWriteJob(Program& p) {
    auto& st = EneStateOf(p);
    JigLink& link = p.link;
    const uint8_t* image = p.files.ChipImage.data();

    p.gauge.SetColor(colors::Red);
    p.gauge.SetProgress(0);
    p.gauge.SetMaximum(kEneBlocks);
    st.blockCounter = 0;

    for (int n = 0; n < kEneBlocks; ++n) {
        link.context = "before block " + Of512(n + 1);
        // The firmware erases the chip before its first ready byte.
        EneReadyByte(link, "ready byte", n == 0 ? p.limits.longOperationMs.load() : 0);
        EneWriteBlock(link, image + static_cast<size_t>(n) * kEneBlockSize);
        st.blockCounter = n + 1;
        p.gauge.SetProgress(n + 1);

        link.context = "after block " + Of512(n + 1);
        if (EneBlockStatus(link, "status byte") == kEneBlockFailed) {
            EneStep(p.link, kEneStop);
            return FailJob(p, "the JIG reported 'E' for block " + Of512(n + 1) +
                                  "; the chip holds a partial image");
        }
        if (n + 1 < kEneBlocks) EneStep(link, kEneNext);
    }
    EneStep(p.link, kEneStop);
    AppendLog(p, "Writing is completed ...\n", colors::Blue);
    AppendLog(p, "Verification ...\n", colors::Blue);

    p.gauge.SetProgress(0);
    p.gauge.SetColor(colors::Yellow);
    p.gauge.SetMaximum(kEneBlocks);
    st.blockCounter = 0;
    st.mismatch = false;
    EneStartStream(link, kEneRead);

    size_t offset = 0;
    for (;;) {
        const int n = st.blockCounter.load() + 1;
        link.context = "verification block " + Of512(n);
        if (!WaitBlock(p, "data block")) return JobResult::Failed();
        const uint8_t* got = link.buffer.data();
        const uint8_t* want = image + offset;
        if (std::memcmp(got, want, kEneBlockSize) != 0) {
            size_t i = 0;
            while (got[i] == want[i]) ++i;
            // Taken before 'X' reuses the transfer buffer.
            char detail[160];
            std::snprintf(detail, sizeof detail,
                          " (first difference at offset 0x%05zX, block %d of %d: written 0x%02X, "
                          "read 0x%02X)\n",
                          offset + i, n, kEneBlocks, want[i], got[i]);
            EneStep(p.link, kEneStop);
            AppendLog(p, "!!! Data is written incorrectly !!! \n", colors::Red);
            AppendLog(p, detail, colors::Black);
            st.mismatch = true;
            break;
        }
        st.blockCounter = n;
        p.gauge.SetProgress(n);
        offset += kEneBlockSize;
        if (n == kEneBlocks) {
            EneStep(p.link, kEneStop);
            AppendLog(p, "Writing and verify is OK !\n", colors::Blue);
            LogVerifiedImage(p, image, kEneFlashSize);
            break;
        }
        EneStep(link, kEneVerifyNext);
    }
    return JobResult::Ended(!st.mismatch.load());
}

Family EneFamily() {
    Family f;
    f.id = "ene";
    f.selectorItem = "ENE  (KB90XX)";
    f.selectorOrder = 50;
    f.externalRadio = 0;
    f.externalItem = "ENE";
    f.cliName = "ene";
    f.cliExternalName = "external-ene";
    f.externalBoardSettings = [](Program& p, bool mirrored) {
        return RouteExternalSpiBoard(p, kExtEneBoard, mirrored);
    };
    f.cliOrder = 10;
    f.needsSettings = true;
    f.hasBoardList = true;
    f.boardList = {"MB connection ENE.txt", "Select MB"};
    f.hasCable = true;
    f.hasOneToOne = true;
    f.checkNeedsSettings = true;
    f.fileFilter = kEneFilter;
    f.initialFileName = "ENE_";
    f.imageSize = kEneFlashSize;
    f.writeFileLine = "Write in KB90XX file: ";
    f.onSelect = [list = f.boardList](Program& p) { return SelectWithMbList(p, list); };
    f.sendSettings = SendEneSettingsFor;
    f.settingsSent = EneSettingsSent;
    f.boardListChanged = EneBoardListChanged;
    // A board line, and a cable unless the wires are soldered; the 1-to-1 box
    // means nothing for soldered wires.
    f.sendSettingsAllowed = [](Program& p) {
        const bool soldering = SolderingChosen(p.form.Text(controls::kCableList));
        p.form.SetEnabled(controls::kOneToOne, !soldering);
        return !(p.form.ItemIndex(controls::kBoardList) == 0 ||
                 (!soldering && p.form.ItemIndex(controls::kCableList) == 0));
    };
    f.checkBeforeTransfer = EneCheckConnection;
    f.read = EneStartRead;
    f.write = OwnEndBody(EneStartWrite);
    f.jobs = {{"READ_ENE", EneReadJob}, {"WRITE_ENE", EneWriteJob}};
    f.install = DefineEneSolderLabels;
    f.windowsClosedOnSelection = {controls::kEneSolderWindow};
    return f;
}

}  // namespace zjig
