#include "chips/mec/mec.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/controls.h"
#include "app/image_sink.h"
#include "app/deadline.h"
#include "app/events.h"
#include "app/jobs.h"
#include "app/log.h"
#include "app/operation.h"
#include "chips/mec/protocol.h"
#include "chips/mec/mec_controls.h"
#include "link/protocol.h"

namespace zjig {

namespace {

// What the window handler hands to the job.
struct MecJobState {
    MecInfo chip;
    MecRegion region = MecRegion::FlashOnly;
    // WRITE: the image in the layout of a "FLASH + INFO" read (the flash
    // array from offset 0, the information block from FLASH_size_bytes),
    // loaded by the window handler; released at the end of the job.
    std::shared_ptr<std::vector<uint8_t>> image;
};

const Program::StateKey kMecJobKey{"MEC jobs"};
MecJobState& MecJob(Program& p) { return OwnedState<MecJobState>(p, kMecJobKey); }

constexpr uint32_t kInvalidId = 0xFFFFFFFF;
constexpr uint8_t kFwpBit = 0x10, kBootLockBit = 0x08, kBusyBit = 0x01;
constexpr uint32_t kModeIdle = 0x100, kModeRead = 0x105, kModeWrite = 0x106, kModeErase = 0x107;
constexpr auto kPhasePause = std::chrono::milliseconds(100);

std::string Hex(uint32_t v, int digits) { return HexText(v, digits); }

std::string Seconds(uint32_t ms) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", ms / 1000.0);
    return buf;
}

// The ID report of all three window operations.
uint32_t IdReport(Program& p) {
    p.link.context = "reading the MEC JTAG ID";
    const uint32_t id = MecReadJtagId(p.link);
    AppendLog(p, "ID from MEC -> ", colors::Blue);
    AppendLog(p, Hex(id, 8) + "h\n", colors::Red);
    return id;
}

void ProtectionReport(Program& p, uint32_t word) {
    const uint8_t low = static_cast<uint8_t>(word);
    if (low & kFwpBit)
        AppendLog(p, "--> FW write protect! (FWP ножка)\n", colors::Red);
    else
        AppendLog(p, "--> Erase and Write allowed (FWP pin).\n", colors::Blue);
    if (low & kBootLockBit)
        AppendLog(p, "--> Boot_Lock!\n", colors::Red);
    else
        AppendLog(p, "--> Erase and Write boot allowed.\n", colors::Blue);
}

// The JTAG port is released at the end of every MEC operation, a failed
// one included.
void ReleaseOnFailure(Program& p) {
    // Its two frames as two steps: a JIG that does not acknowledge the CPLD
    // reset still gets the 'J' 'S' that lets the JTAG port go.
    p.op.afterFailureMark.push_back(
        [](Program& q) { SendJigCommand(q.link, Frame::RESET_ALTERA); });
    p.op.afterFailureMark.push_back(
        [](Program& q) { SendJigCommand(q.link, Frame::TwoBytesSend, 'J', 'S'); });
    // A refused file step after the ID was read lets the port go too.
    p.op.beforeFileRefusalClose.push_back([](Program& q) { MecReleaseJtag(q.link); });
}

// After the end mark of an operation whose ID was read: the JTAG port
// released.
void ReleaseAfterMark(Program& p) {
    p.op.afterEndMark.push_back([](Program& q) {
        q.link.context = "releasing the JTAG port";
        MecReleaseJtag(q.link);
    });
}

// A window operation that stops after the ID was read: the engine sends 'O',
// then the JTAG port is released and the link closed.
Prepared RefuseAfterId(Program& p) {
    ReleaseAfterMark(p);
    return Prepared::Refused;
}

// The chip and the region of READ and WRITE; false (its red line logged:
// the operation is refused) when either is not chosen.
bool ChosenChipAndRegion(Program& p, MecJobState& job) {
    const auto chip = MecChosenChip(p);
    if (!chip) {
        AppendLog(p, kMecSelectChip, colors::Red);
        return false;
    }
    const auto region = MecChosenRegion(p, *chip);
    if (!region) {
        AppendLog(p, "\n Please select the memory region of the MEC chip!\n\n", colors::Red);
        return false;
    }
    job.chip = *chip;
    job.region = *region;
    job.image.reset();
    return true;
}

// The last steps of READ and WRITE on the window thread.
void LaunchJob(Program& p, const char* name, const char* lostMessage) {
    p.op.lostMessage = lostMessage;
    p.op.timestampOnFailure = true;
    DisableForOperation(p, controls::kSelector);
    DisableForOperation(p, controls::kMecChipList);
    DisableForOperation(p, controls::kMecRegionList);
    p.link.context.clear();
    StartJob(p, name);
}

// READ after the engine's save step (also the backup before a write): the
// job "MEC_READ" with the chip and region chosen.
void StartReadJob(Program& p) { LaunchJob(p, "MEC_READ", kMecLostMessage); }

// Start of both jobs: the chip record.
void LogChip(Program& p, const MecInfo& c) {
    AppendLog(p, "NAME_EC          " + c.CHIP + "\n", colors::Green);
    auto row = [&](const char* label, int32_t v) {
        AppendLog(p, std::string(label) + Hex(static_cast<uint32_t>(v), 5) + "h\n", colors::Blue);
    };
    row("FLASH_start      ", c.FLASH_start);
    row("FLASH_size_bytes ", c.FLASH_size_bytes);
    row("INFO_start       ", c.INFO_start);
    row("INFO_size_bytes  ", c.INFO_size_bytes);
}

// The end of both jobs as the engine runs it: after the end mark the JTAG
// port released, then the timestamp; the link and the image sink closed, the
// lists enabled again (DisableForOperation) and idle strictly last.
void EndMecJobAfterMark(Program& p) {
    ReleaseAfterMark(p);
    p.op.endTimestamp = Operation::EndTimestamp::AfterMark;
}

enum class ReadResult { Ok, ChipFailed, FileFailed };

// One bulk read into the image sink. ChipFailed when a block came with a bad
// status (the sink keeps the good blocks before it); FileFailed (reported
// here) when the sink could not take a block: it keeps the blocks before it.
ReadResult BulkReadToFile(Program& p, uint32_t address, int blocks, const char* what) {
    JigLink& link = p.link;
    MecStartBulkRead(link, address);
    ReadResult result = ReadResult::Ok;
    for (int n = 1; n <= blocks; ++n) {
        link.context = std::string(what) + " block " + CountText(n, blocks);
        const uint8_t status = MecReadBlock(link, "data block");
        if (status != kMecGood) {
            AppendLog(p,
                      " (" + link.context + " at " + Hex(address + (n - 1) * kMecReadBlock, 5) +
                          "h came with status " + std::to_string(status) + ")\n",
                      colors::Black);
            result = ReadResult::ChipFailed;
            break;
        }
        ImageSink& sink = ReadSink(p);
        if (!sink.Append(link.buffer.data(), kMecReadBlock)) {
            AppendLog(p, "Error write file.\n", colors::Red);
            AppendLog(
                p, " (" + sink.Where() + ": " + sink.Why() + ", " + link.context + " not saved)\n",
                colors::Black);
            result = ReadResult::FileFailed;
            break;
        }
        p.gauge.SetProgress(n);
        if (n < blocks) MecNextBlock(link);
    }
    MecEndStream(link);
    return result;
}

}  // namespace

CheckResult MecStartCheck(Program& p) {
    ReleaseOnFailure(p);
    // After the check's mark: the JTAG port released.
    auto release = [](Program& q) {
        q.link.context = "releasing the JTAG port";
        MecReleaseJtag(q.link);
        q.link.context.clear();
    };
    const uint32_t id = IdReport(p);
    if (id == kInvalidId) {
        // The red line follows the failure mark.
        p.op.afterCheckMark.push_back([](Program& q) { AppendLog(q, kMecInvalidId, colors::Red); });
        p.op.afterCheckMark.push_back(release);
        return CheckResult::NotFound;
    }
    struct Row {
        const char* label;
        uint32_t address;
    };
    const Row rows[] = {{"Boundary Scan JTAG ID -> ", 0xF0F800},
                        {"REG FFFD00h -> ", 0xFFFD00},
                        {"REG FF3908h -> ", kMecRegMode},
                        {"REG FF3910h -> ", kMecRegEnable},
                        {"REG FF390Ch -> ", kMecRegStatus}};
    MecWord w;
    for (const Row& r : rows) {
        p.link.context = std::string("reading ") + r.label;
        w = MecReadWordFull(p.link, r.address);
        AppendLog(p, std::string(r.label) + Hex(w.value, 8) + "h\n", colors::Blue);
    }
    ProtectionReport(p, w.value);
    if (w.status != kMecGood) {
        AppendLog(p,
                  "*** FF390Ch came with status " + std::to_string(w.status) +
                      ": the protection state is unknown ***\n",
                  colors::Red);
    }
    p.op.afterCheckMark.push_back(release);
    return w.status == kMecGood ? CheckResult::Found : CheckResult::NotFound;
}

Prepared MecPrepareRead(Program& p) {
    auto& job = MecJob(p);
    if (!ChosenChipAndRegion(p, job)) return Prepared::Refused;
    ReleaseOnFailure(p);
    if (IdReport(p) == kInvalidId) {
        AppendLog(p, kMecInvalidId, colors::Red);
        return RefuseAfterId(p);
    }
    return Prepared::Ready;
}

JobResult MecReadJob(Program& p) {
    const MecJobState job = MecJob(p);
    const MecInfo& c = job.chip;
    JigLink& link = p.link;
    LogChip(p, c);

    const bool infoOnly = job.region == MecRegion::InfoOnly;
    const uint32_t start = static_cast<uint32_t>(infoOnly ? c.INFO_start : c.FLASH_start);
    const int blocks =
        (infoOnly ? c.INFO_size_bytes : c.FLASH_size_bytes) / static_cast<int>(kMecReadBlock);
    p.gauge.SetColor(colors::Lime);
    p.gauge.SetProgress(0);
    p.gauge.SetMaximum(blocks);
    AppendTimestampLine(p);
    AppendLog(p, std::string("Reading MEC ") + MecRegionText(job.region) + "\n", colors::Blue);

    link.context = "setting the flash interface to read";
    MecWriteWord(link, kMecRegEnable, 1);
    MecWriteWord(link, kMecRegMode, kModeRead);

    // The red line of a chip that stopped answering well (after the end
    // mark the engine sends; none for the backup before a write).
    bool saved = false;
    bool chipFailed = false;
    auto failed = [&](ReadResult r) { chipFailed = r == ReadResult::ChipFailed; };
    const char* complete = infoOnly ? "Reading INFO  complete.\n" : "Reading FLASH complete.\n";
    if (const ReadResult r = BulkReadToFile(p, start, blocks, infoOnly ? "INFO" : "FLASH");
        r != ReadResult::Ok) {
        failed(r);
    } else if (job.region != MecRegion::FlashAndInfo) {
        saved = ReadSink(p).Complete(complete);
    } else {
        AppendLog(p, complete, colors::Blue);
        AppendLog(p, "Reading INFO", colors::Blue);
        p.driver.Pause(kPhasePause);
        const int infoBlocks = c.INFO_size_bytes / static_cast<int>(kMecReadBlock);
        p.gauge.SetColor(colors::Lime);
        p.gauge.SetProgress(0);
        p.gauge.SetMaximum(infoBlocks);
        if (const ReadResult ri =
                BulkReadToFile(p, static_cast<uint32_t>(c.INFO_start), infoBlocks, "INFO");
            ri != ReadResult::Ok) {
            failed(ri);
        } else {
            saved = ReadSink(p).Complete(" complete.\n");
        }
    }
    auto flashBack = [](Program& q) {
        q.link.context = "setting the flash interface back";
        MecWriteWord(q.link, kMecRegMode, kModeIdle);
    };
    p.op.endTimestamp = Operation::EndTimestamp::AfterMark;
    if (ReadingBackup(p)) {
        // The write goes on in the JTAG session its ID read opened: the port
        // is not released; the engine logs the timestamp and hands back.
        if (chipFailed) AppendLog(p, kMecLostMessage, colors::Red);
        flashBack(p);
        return JobResult::Ended(saved);
    }
    // The mark goes out in the context the read left.
    p.op.endContext = link.context;
    if (chipFailed)
        p.op.afterEndMark.push_back([](Program& q) { AppendLog(q, kMecLostMessage, colors::Red); });
    p.op.afterEndMark.push_back(flashBack);
    EndMecJobAfterMark(p);
    return JobResult::Verdict(saved);
}

// WRITE's checks before its file is chosen: the chip and region chosen, the
// ID and the protection state. Refused: the engine ends the write.
Prepared MecPrepareWrite(Program& p) {
    auto& job = MecJob(p);
    if (!ChosenChipAndRegion(p, job)) return Prepared::Refused;
    ReleaseOnFailure(p);
    if (IdReport(p) == kInvalidId) {
        AppendLog(p, kMecInvalidId, colors::Red);
        return RefuseAfterId(p);
    }
    p.link.context = "reading the protection state (FF390Ch)";
    const MecWord st = MecReadWordFull(p.link, kMecRegStatus);
    AppendLog(p, "REG FF390Ch -> " + Hex(st.value, 8) + "h\n", colors::Blue);
    ProtectionReport(p, st.value);
    if (st.status != kMecGood) {
        // An unreadable register says nothing about the protection.
        AppendLog(p,
                  "*** FF390Ch came with status " + std::to_string(st.status) +
                      ": the protection state is unknown ***\n",
                  colors::Red);
        AppendLog(p, kMecCanceled, colors::Red);
        return RefuseAfterId(p);
    }
    if (static_cast<uint8_t>(st.value) & (kFwpBit | kBootLockBit)) {
        AppendLog(p, kMecCanceled, colors::Red);
        return RefuseAfterId(p);
    }
    return Prepared::Ready;
}

// Where the chosen file goes: the chosen region's image, before anything is
// erased. "INFO only" takes the information block from a file of the block
// alone (what an "INFO only" read saves) or from a FLASH + INFO image at
// FLASH_size_bytes; a size between is neither.
Family::WriteImage MecWriteImage(Program& p, int64_t size) {
    auto& job = MecJob(p);
    const auto flashSize = static_cast<size_t>(job.chip.FLASH_size_bytes);
    const auto infoSize = static_cast<size_t>(job.chip.INFO_size_bytes);
    bool infoFileAlone = false;
    if (job.region == MecRegion::InfoOnly) {
        const auto both = static_cast<int64_t>(flashSize + infoSize);
        if (size >= 0 && size <= static_cast<int64_t>(infoSize)) {
            infoFileAlone = true;
        } else if (size < both) {
            AppendLog(p,
                      "The file holds " + std::to_string(size) +
                          " bytes: neither an information block (at most " +
                          std::to_string(infoSize) + " bytes) nor a FLASH + INFO image (at least " +
                          std::to_string(both) + " bytes). Nothing was erased or written.\n",
                      colors::Red);
            Family::WriteImage refused;
            refused.refused = [&p] { ReleaseAfterMark(p); };
            return refused;
        }
    }
    auto image = std::make_shared<std::vector<uint8_t>>(flashSize + infoSize, 0xFF);
    Family::WriteImage w;
    w.dest = infoFileAlone ? image->data() + flashSize : image->data();
    w.size = infoFileAlone ? infoSize : image->size();
    // "FLASH only" leaves the information block alone: the padding is told
    // for the flash array only.
    const bool flashOnly = job.region == MecRegion::FlashOnly;
    w.logPadding = !flashOnly;
    w.refused = [&p] { ReleaseAfterMark(p); };
    w.loaded = [&p, &job, image, flashOnly, flashSize] {
        if (flashOnly && p.files.lastLoadedCount < flashSize)
            AppendLog(p,
                      "The file is " + std::to_string(p.files.lastLoadedCount) + " bytes; " +
                          std::to_string(flashSize - p.files.lastLoadedCount) +
                          " bytes of the flash array are filled with FFh.\n",
                      colors::Black);
        job.image = image;
    };
    return w;
}

// The write once its file is loaded.
void MecStartWrite(Program& p) { LaunchJob(p, "MEC_ERASE", kMecErrorMessage); }

namespace {

// The erase, write and verify steps; each returns false with what went wrong
// in *why.
struct EraseWrite {
    Program& p;
    std::vector<uint8_t>& image;
    std::string why;

    bool Word(uint32_t address, uint32_t value) {
        p.link.context = "writing " + Hex(address, 6) + "h";
        if (!MecWriteWord(p.link, address, value)) return true;
        why = "writing " + Hex(value, 8) + "h to " + Hex(address, 6) + "h was not confirmed";
        return false;
    }

    bool EraseRegion(uint32_t start, int32_t size) {
        const uint64_t end = uint64_t{start} + static_cast<uint64_t>(size);
        for (uint64_t a = start; a < end; a += kMecErasePage) {
            const auto page = static_cast<uint32_t>(a);
            if (!Word(kMecRegAddress, page)) {
                why = "the erase of the page at " + Hex(page, 5) + "h was refused";
                return false;
            }
            // The busy poll, as tight as the link allows, under the limit of
            // a long operation per page; it has run out only when a poll sent
            // after it still finds the page busy.
            const uint32_t limitMs = p.limits.longOperationMs.load();
            const Deadline deadline{p.driver, std::chrono::milliseconds(limitMs)};
            p.link.context = "erase of the page at " + Hex(page, 5) + "h";
            for (;;) {
                const bool expired = deadline.Expired();
                const MecWord w = MecReadWordFull(p.link, kMecRegStatus);
                if (w.status != kMecGood) {
                    why = "FF390Ch came with status " + std::to_string(w.status) +
                          " during the erase of the page at " + Hex(page, 5) + "h";
                    return false;
                }
                if (!(w.value & kBusyBit)) break;
                if (expired) {
                    why = "the page at " + Hex(page, 5) + "h was still being erased after " +
                          Seconds(limitMs) + " s";
                    return false;
                }
            }
        }
        return true;
    }

    // Writes blocks of 512 bytes from the image offset, then verifies them in
    // blocks of 1024 read from the chip address.
    bool WriteAndVerify(uint32_t address, uint32_t offset, int32_t size, const char* name) {
        JigLink& link = p.link;
        AppendLog(p, std::string("WRITE ") + name + " ...", colors::Blue);
        if (!Word(kMecRegAddress, address)) return false;
        const int blocks = size / static_cast<int>(kMecWriteBlock);
        p.gauge.SetColor(colors::Red);
        p.gauge.SetProgress(0);
        p.gauge.SetMaximum(blocks);
        MecStartBulkWrite(link);
        bool ok = true;
        for (int n = 1; n <= blocks; ++n) {
            link.context = std::string("write ") + name + " block " + CountText(n, blocks);
            const uint8_t status = MecWriteBlock(
                link, image.data() + offset + static_cast<size_t>(n - 1) * kMecWriteBlock, "block");
            p.gauge.SetProgress(n);
            if (status != kMecGood) {
                why = link.context + " came with status " + std::to_string(status);
                ok = false;
                break;
            }
            if (n < blocks) MecNextBlock(link);
        }
        MecEndStream(link);
        if (!ok) return false;
        AppendLog(p, " complete.\n", colors::Blue);
        if (!Word(kMecRegMode, kModeIdle)) return false;

        p.driver.Pause(kPhasePause);
        const int readBlocks = size / static_cast<int>(kMecReadBlock);
        p.gauge.SetColor(colors::Yellow);
        p.gauge.SetProgress(0);
        p.gauge.SetMaximum(readBlocks);
        AppendLog(p, "Verify data ...\n", colors::Blue);
        if (!Word(kMecRegMode, kModeRead)) return false;
        MecStartBulkRead(link, address);
        uint64_t differences = 0;
        size_t at = offset;
        for (int n = 1; n <= readBlocks; ++n) {
            link.context =
                std::string("verification ") + name + " block " + CountText(n, readBlocks);
            const uint8_t status = MecReadBlock(link, "data block");
            if (status != kMecGood) {
                why = link.context + " came with status " + std::to_string(status);
                ok = false;
                break;
            }
            const uint8_t* got = link.buffer.data();
            for (uint32_t i = 0; i < kMecReadBlock; ++i, ++at) {
                if (got[i] == image[at]) continue;
                if (++differences <= kMecMaxDifferenceLines)
                    AppendLog(p,
                              "ADR:" + Hex(static_cast<uint32_t>(at), 5) +
                                  "h WR:" + Hex(image[at], 2) + "h RD:" + Hex(got[i], 2) + "h\n",
                              colors::Red);
            }
            p.gauge.SetProgress(n);
            if (n < readBlocks) MecNextBlock(link);
        }
        if (differences > static_cast<uint64_t>(kMecMaxDifferenceLines))
            AppendLog(p,
                      "... and " + std::to_string(differences - kMecMaxDifferenceLines) +
                          " more differing bytes not listed\n",
                      colors::Red);
        if (differences != 0)
            AppendLog(p, "Error bytes counter -> " + std::to_string(differences) + "\n",
                      colors::Red);
        MecEndStream(link);
        if (!ok) return false;
        if (differences != 0) {
            why = std::string(name) + " differs from the file in " + std::to_string(differences) +
                  " bytes";
            return false;
        }
        AppendLog(p, "complete.\n", colors::Blue);
        return Word(kMecRegMode, kModeIdle);
    }
};

}  // namespace

JobResult MecEraseJob(Program& p) {
    const MecInfo c = MecJob(p).chip;
    const MecRegion region = MecJob(p).region;
    LogChip(p, c);
    AppendTimestampLine(p);

    const auto flashSize = static_cast<size_t>(c.FLASH_size_bytes);
    std::shared_ptr<std::vector<uint8_t>> held = std::move(MecJob(p).image);
    std::vector<uint8_t> empty;
    std::vector<uint8_t>& image = held ? *held : empty;
    if (image.size() != flashSize + static_cast<size_t>(c.INFO_size_bytes))
        throw std::logic_error("the MEC write job started without its image");

    EraseWrite ew{p, image, {}};
    const auto flashStart = static_cast<uint32_t>(c.FLASH_start);
    const auto infoStart = static_cast<uint32_t>(c.INFO_start);
    auto run = [&]() -> bool {
        if (!ew.Word(kMecRegEnable, 1) || !ew.Word(kMecRegMode, kModeErase)) return false;
        if (region == MecRegion::InfoOnly) {
            AppendLog(p, "ERASE INFO only ", colors::Blue);
            if (!ew.EraseRegion(infoStart, c.INFO_size_bytes)) return false;
        } else {
            AppendLog(p, "ERASE FLASH ", colors::Blue);
            if (!ew.EraseRegion(flashStart, c.FLASH_size_bytes)) return false;
        }
        AppendLog(p, " complete.\n", colors::Blue);
        if (region == MecRegion::FlashAndInfo) {
            AppendLog(p, "ERASE INFO ", colors::Blue);
            if (!ew.EraseRegion(infoStart, c.INFO_size_bytes)) return false;
            AppendLog(p, " complete.\n", colors::Blue);
        }
        if (!ew.Word(kMecRegMode, kModeIdle)) return false;
        p.driver.Pause(kPhasePause);
        if (!ew.Word(kMecRegMode, kModeWrite)) return false;

        if (region != MecRegion::InfoOnly) {
            if (!ew.WriteAndVerify(flashStart, 0, c.FLASH_size_bytes, "FLASH")) return false;
            if (region == MecRegion::FlashAndInfo && !ew.Word(kMecRegMode, kModeWrite))
                return false;
        }
        if (region != MecRegion::FlashOnly)
            return ew.WriteAndVerify(infoStart, static_cast<uint32_t>(flashSize), c.INFO_size_bytes,
                                     "INFO");
        return true;
    };
    const bool ok = run();
    if (!ok) {
        AppendLog(p, kMecErrorMessage, colors::Red);
        if (!ew.why.empty()) AppendLog(p, " (" + ew.why + ")\n", colors::Black);
    } else {
        // What was written, after the end mark: the flash array, the
        // information block, or both.
        const size_t from = region == MecRegion::InfoOnly ? flashSize : 0;
        const size_t to = region == MecRegion::FlashOnly ? flashSize : image.size();
        p.op.afterEndMark.push_back(
            [held, from, to](Program& q) { LogVerifiedImage(q, held->data() + from, to - from); });
    }
    EndMecJobAfterMark(p);
    return JobResult::Verdict(ok);
}

Family MecFamily() {
    Family f;
    f.id = "mec";
    f.selectorItem = "MEC JTAG";
    f.selectorOrder = 70;
    f.cliName = "mec";
    f.cliOrder = 50;
    f.fileFilter = kMecFilter;
    f.initialFileName = "MEC_";
    f.onSelect = MecSelect;
    f.options = {{"mec-chip",
                  "TEXT",
                  "mec: choose the first chip of the MEC list that contains TEXT",
                  {},
                  {}},
                 {"mec-region",
                  {},
                  "mec: the memory region (default flash)",
                  {"flash", "flash+info", "info"},
                  "mec-chip"}};
    f.applyOptions = MecApplyOptions;
    f.chosenChip = [](Program& p) {
        Family::ChosenChip chip;
        if (p.form.ItemIndex(controls::kMecChipList) > 0)
            chip.name = p.form.Text(controls::kMecChipList);
        if (!chip.name.empty() && p.form.ItemIndex(controls::kMecRegionList) >= 0)
            chip.detail = p.form.Text(controls::kMecRegionList);
        return chip;
    };
    f.check = MecStartCheck;
    f.prepareRead = MecPrepareRead;
    f.read = StartReadJob;
    f.prepareWrite = MecPrepareWrite;
    f.openFileName = "MEC_";
    f.writeFileLine = "Write to MEC file: ";
    f.writeFileLineAfterLoad = true;
    f.refusedImageEnd = Family::RefusedImageEnd::FailureMark;
    f.writeImage = MecWriteImage;
    f.write = OwnEndBody(MecStartWrite);
    f.jobs = {{"MEC_READ", MecReadJob}, {"MEC_ERASE", MecEraseJob}};
    // The MEC frame of the settings view and the soldering window.
    f.install = [](Program& p) {
        p.form.Define(controls::kMecSolderWindow,
                      ControlWith("MEC point for soldering", true, false));
        p.form.Define(controls::kMecGroup, ControlWith(" Settings for MEC chip"));
        for (const char* list : {controls::kMecChipList, controls::kMecRegionList}) {
            ControlState off = ListWith({}, -1);
            off.enabled = false;
            p.form.Define(list, off);
        }
    };
    f.ownControls = {controls::kMecChipList, controls::kMecRegionList};
    return f;
}

}  // namespace zjig
