#include "chips/nuvoton_jtag/nuvoton_jtag.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "app/controls.h"
#include "app/deadline.h"
#include "app/image_sink.h"
#include "app/open_file.h"
#include "app/jobs.h"
#include "app/log.h"
#include "app/main_form.h"
#include "app/operation.h"
#include "chips/nuvoton_jtag/pins.h"
#include "link/protocol.h"
#include "wiring/send_settings.h"

namespace zjig {

namespace {
const Program::StateKey kNuvJtagStateKey{"Nuvoton JTAG jobs"};
}  // namespace

NuvJtagState& NuvJtagStateOf(Program& p) { return OwnedState<NuvJtagState>(p, kNuvJtagStateKey); }

namespace {

const std::string kPowerOffFrame = " " + std::string(34, '+') + "\n";
const std::string kWrongIdFrame = " " + std::string(33, '+') + "\n";

std::string Hex2(uint8_t b) { return HexText(b, 2); }

std::string Now() { return TimestampText(std::time(nullptr)); }

// The three red lines asking for the motherboard's power to be disconnected.
void PowerOffLines(Program& p, bool blankLineAfter) {
    AppendLog(p, kPowerOffFrame, colors::Red);
    AppendLog(p, " Please disconnect the power supply\n from the motherboard!\n", colors::Red);
    AppendLog(p, blankLineAfter ? kPowerOffFrame + "\n" : kPowerOffFrame, colors::Red);
}

// The buttons of the done state: "Check connection" again before READ/WRITE.
void DoneButtons(Program& p) { EnterPhase(p, ModePhase::Transferred); }

// A failed wait ends a read or write in the done state (after FailOperation's
// red line, 'O' and the closing of link and file).
void DoneAfterFailure(Program& p) {
    p.op.afterFailure.push_back([](Program& q) {
        DoneButtons(q);
        PowerOffLines(q, true);
    });
}

// The refusal of the check: red text (for a missing script followed by the
// folder it was looked for in) and "SPI_ON"; the failure mark follows.
CheckResult RefuseCheck(Program& p, const std::string& red, bool fileNotFound = false) {
    AppendLog(p, red, colors::Red);
    if (fileNotFound) AppendDataFolderLine(p);
    p.link.context = "end of the connection check";
    SendJigCommand(p.link, Frame::SPI_ON);
    return CheckResult::NotFound;
}

// Reads the script file whole (at most one byte more than the limit, which
// is enough to refuse it); fileSize is its whole length. False when it
// cannot be opened or read.
bool LoadScript(Program& p, std::vector<uint8_t>& out, uint64_t& fileSize) {
    const int fd = OpenForReading(p.DataFile(kNuvScriptFile));
    if (fd < 0) return false;
    struct stat st {};
    fileSize = ::fstat(fd, &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
    out.assign(kNuvScriptMaxSize + 1, 0);
    size_t total = 0;
    bool ok = true;
    while (total < out.size()) {
        const ssize_t n = ::read(fd, out.data() + total, out.size() - total);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        total += static_cast<size_t>(n);
    }
    ::close(fd);
    out.resize(total);
    if (fileSize < total) fileSize = total;
    return ok;
}

// The erase and write failed: the JIG reported a fault or the erase did not
// finish in time. The red report comes after 'O' and the link and file
// closed, before the done state (the first of the afterFailure steps).
JobResult WriteFailed(Program& p, const std::string& red) {
    p.op.afterFailure.insert(p.op.afterFailure.begin(),
                             [red](Program& q) { AppendLog(q, red, colors::Red); });
    return JobResult::Failed();
}

}  // namespace

CheckResult NuvJtagCheckConnection(Program& p) {
    auto& st = NuvJtagStateOf(p);
    ShowLog(p);
    // Whatever fails from here gives the JIG's lines back to the SPI side.
    p.op.afterFailureMark.push_back([](Program& q) { SendJigCommand(q.link, Frame::SPI_ON); });

    p.link.context = "identification";
    const auto id = NuvReadJtagId(p.link);
    AppendLog(p, "Read NUVOTON ID ", colors::Blue);
    AppendLog(p, NuvIdText(id) + "\n", colors::Red);
    if (NuvIdValue(id) != kNuvJtagId) {
        return RefuseCheck(
            p, "Wrong ID. Break.\n\n" + kWrongIdFrame +
                   " Possible reasons: \n 1 No power is connected to the MB \n 2 No power "
                   "on a chip EC \n 3 Defective chip EC \n 4 Invalid defined first "
                   "contact\n 5 Invalid settings for MB\n" +
                   kWrongIdFrame + "\n");
    }

    std::vector<uint8_t> bytes;
    uint64_t fileSize = 0;
    if (!LoadScript(p, bytes, fileSize))
        return RefuseCheck(p, std::string("Not found file/error: ") + kNuvScriptFile + "\n", true);
    AppendLog(p, "File (vss) lenght bytes = " + std::to_string(fileSize) + "\n", colors::Blue);
    ParsedScript script = ParseNuvScript(bytes.data(), bytes.size());
    if (bytes.size() > kNuvScriptMaxSize)
        script.error =
            ScriptError{0, "the script is " + std::to_string(fileSize) + " bytes long, more than " +
                               std::to_string(kNuvScriptMaxSize)};
    if (script.error) {
        const std::string where =
            script.error->line > 0 ? " line " + std::to_string(script.error->line) : "";
        return RefuseCheck(p, std::string(kNuvScriptFile) + where + ": " + script.error->reason +
                                  ". The script was not run.\n");
    }
    st.script = std::move(script.lines);

    // A good script leaves the chip ready for READ and WRITE, with "View
    // Settings/Log" still off; a failed one gives that back too.
    p.op.endContext = "end of the script";
    p.op.afterEndMark.push_back([](Program& q) {
        std::erase(q.op.disabled, std::string(controls::kViewToggle));
        EnterPhase(q, ModePhase::Checked);
    });
    LaunchJob(p, "Nuvoton_txt_send", [&] {
        DisableForOperation(p, controls::kSelector);
        DisableForOperation(p, controls::kViewToggle);
        p.link.context.clear();
    });
    return CheckResult::JobStarted;
}

JobResult NuvJtagScriptJob(Program& p) {
    auto& st = NuvJtagStateOf(p);
    JigLink& link = p.link;
    p.form.SetEnabled(controls::kSelector, false);
    const int count = static_cast<int>(st.script.size());
    AppendLog(p, "Counter strings = " + std::to_string(count) + "\n", colors::Blue);
    p.gauge.SetColor(colors::Yellow);
    p.gauge.SetProgress(0);
    p.gauge.SetMaximum(count);
    AppendLog(p, "Sending start: " + Now() + "\n", colors::Black);

    int done = 0;
    for (const auto& line : st.script) {
        link.context = std::string(kNuvScriptFile) + " line " + std::to_string(line.number);
        for (const auto& frame : line.frames) SendScriptFrame(link, frame);
        p.gauge.SetProgress(++done);
    }

    AppendLog(p, "Sending end:   " + Now() + "\n", colors::Black);
    AppendLog(p, "I`m ready to READ or WRITE.\n\n", colors::Black);
    return JobResult::Succeeded();
}

void NuvJtagStartRead(Program& p) {
    p.gauge.SetColor(colors::Lime);
    p.gauge.SetProgress(0);
    p.gauge.SetMaximum(kNuvJtagBlocks);
    AppendTimestampLine(p);

    // A good read asks for the supply to be switched off after its end mark
    // and leaves the done state; the backup before a write ends without both.
    p.op.endContext = "end of the read";
    p.op.afterEndMark.push_back([](Program& q) {
        PowerOffLines(q, false);
        DoneButtons(q);
    });
    LaunchJob(p, "NUVOTON_JTAG_READ", [&] {
        DisableForOperation(p, controls::kSelector);
        DoneAfterFailure(p);
        p.link.context.clear();
    });
}

JobResult NuvJtagReadJob(Program& p) {
    JigLink& link = p.link;
    p.form.SetEnabled(controls::kSelector, false);
    AppendLog(p, "Reading Nuvoton ...\n", colors::Blue);
    for (int n = 0; n < kNuvJtagBlocks; ++n) {
        link.context = "block " + CountText(n + 1, kNuvJtagBlocks);
        NuvReadBlock(link);
        ImageSink& sink = ReadSink(p);
        if (!sink.Append(link.buffer.data(), kNuvJtagBlockSize)) {
            AppendLog(p, "Error write file.\n", colors::Red);
            AppendLog(p,
                      " (" + sink.Where() + ": " + sink.Why() + ", block " +
                          CountText(n + 1, kNuvJtagBlocks) + " not saved)\n",
                      colors::Black);
            return JobResult::Failed();  // 'O', the done state
        }
        p.gauge.SetProgress(n + 1);
    }
    // A failure: 'O', the done state. The backup before a write ends without
    // an end mark: the write goes on in the session the script prepared.
    if (!ReadSink(p).Complete("Reading completed successfully.\n")) return JobResult::Failed();
    AppendTimestampLine(p);
    return JobResult::Succeeded();
}

void NuvJtagStartWrite(Program& p) {
    // A good write says so after its end mark, asks for the supply to be
    // switched off and leaves the done state.
    p.op.endContext = "end of the write";
    p.op.afterEndMark.push_back([](Program& q) {
        AppendLog(q, "Write complete! ", colors::Blue);
        AppendLog(q, Now() + "\n\n", colors::Black);
        AppendLog(q,
                  "The flash was not read back after writing: to compare it with the file, run "
                  "\"Check connection\" and READ.\n",
                  colors::Black);
        PowerOffLines(q, true);
        DoneButtons(q);
    });
    LaunchJob(p, "NUVOTON_JTAG_ER_WR", [&] {
        DisableForOperation(p, controls::kSelector);
        DoneAfterFailure(p);
        p.link.context.clear();
    });
}

JobResult NuvJtagEraseWriteJob(Program& p) {
    auto& st = NuvJtagStateOf(p);
    JigLink& link = p.link;
    const uint8_t* image = p.files.ChipImage.data();

    p.form.SetEnabled(controls::kSelector, false);
    p.gauge.SetColor(colors::Fuchsia);
    p.gauge.SetProgress(0);
    p.gauge.SetMaximum(kNuvJtagEraseBlocks);
    AppendLog(p, "Erase blocks... ", colors::Fuchsia);
    AppendTimestampLine(p);

    uint8_t status = 0;
    for (int n = 0; n < kNuvJtagEraseBlocks; ++n) {
        link.context = "erase block " + CountText(n + 1, kNuvJtagEraseBlocks);
        // The erase batch's answer byte is not examined: the status decides.
        SendJtagBatch(link, kBatchErase, EraseBatchEntries(n), "the erase batch");
        SendDrPairs(link, NpceRegRead(0xFF001E));
        // A worker-side deadline: a block whose status is clear is erased,
        // even when the limit passed during the poll that showed it. The
        // limit has run out only when a poll sent after it still finds the
        // chip busy (a worker held up past it polls once more).
        const Deadline deadline(p.driver, std::chrono::milliseconds(st.eraseLimitMs.load()));
        for (;;) {
            const bool expired = deadline.Expired();
            SendDrPairs(link, StatusPollPairs());
            status = link.buffer[0];
            if ((status & 0x03) == 0) break;
            if (expired) return WriteFailed(p, "ERASE timeout error\n\n");
        }
        p.gauge.SetProgress(n + 1);
    }
    AppendLog(p, "Erase complete! ", colors::Fuchsia);
    AppendLog(p, Now() + "    status=" + Hex2(status) + "h\n", colors::Black);

    p.gauge.SetColor(colors::Red);
    p.gauge.SetProgress(0);
    p.gauge.SetMaximum(kNuvJtagBlocks);
    AppendLog(p, "Write bytes ...\n", colors::Blue);

    auto fault = [&](const char* text, uint8_t answer) {
        return WriteFailed(p, std::string(text) + Hex2(answer) + "h\n\n");
    };
    link.context = "set-up before block 1";
    uint8_t answer = SendJtagBatch(link, kBatchData, SetupBatchEntries(), "the set-up batch");
    if (answer != kBatchGood) return fault("FAULT first !=22h  ", answer);

    for (int m = 0; m < kNuvJtagBlocks; ++m) {
        const uint8_t* block = image + static_cast<size_t>(m) * kNuvJtagBlockSize;
        link.context = "block " + CountText(m + 1, kNuvJtagBlocks);
        answer = SendJtagBatch(link, kBatchData, DataBatchEntries(m, block), "the data batch");
        if (answer != kBatchGood) return fault("FAULT A_gr  !=22h  ", answer);
        const uint8_t crc = Crc8Maxim(block, kNuvJtagBlockSize);
        answer = SendJtagBatch(link, kBatchCommit, CommitBatchEntries(m, crc), "the commit batch");
        if (answer != kBatchGood) return fault("FAULT B_gr  !=22h  ", answer);
        p.gauge.SetProgress(m + 1);
    }

    return JobResult::Succeeded();
}

Family NuvotonJtagFamily() {
    Family f;
    f.id = "nuvoton-jtag";
    f.selectorItem = "Nuvoton JTAG";
    f.selectorOrder = 40;
    f.cliName = "nuvoton-jtag";
    f.cliOrder = 40;
    f.needsSettings = true;
    f.hasBoardList = true;
    f.boardList = {"MB connection NUVOTON.txt",
                   "Select a MB here or now the default settings will be used"};
    f.hasOneToOne = true;
    f.checkNeedsSettings = true;
    f.fileFilter = kNuvotonFilter;
    f.initialFileName = "NUVOTON_JTAG_";
    f.imageSize = kNuvJtagFlashSize;
    f.writeFileLine = "Write to Nuvoton file: ";
    f.writeFileLineAfterLoad = true;
    f.refusedImageEnd = Family::RefusedImageEnd::FailureMark;
    f.refusedImageContext = "refusing the file";
    f.transferNeedsCheck = true;
    f.onSelect = [list = f.boardList](Program& p) { return SelectWithMbList(p, list); };
    f.sendSettings = SendNuvotonJtagSettings;
    f.settingsSent = NuvotonJtagSettingsSent;
    f.check = NuvJtagCheckConnection;
    f.read = NuvJtagStartRead;
    f.write = OwnEndBody(NuvJtagStartWrite);
    // The script, the read, the erase and write.
    f.jobs = {{"Nuvoton_txt_send", NuvJtagScriptJob},
              {"NUVOTON_JTAG_READ", NuvJtagReadJob},
              {"NUVOTON_JTAG_ER_WR", NuvJtagEraseWriteJob}};
    return f;
}

}  // namespace zjig
