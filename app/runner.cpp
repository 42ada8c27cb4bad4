/*
 * Drives a family's READ and WRITE through the engine's steps, working on the shared Program: the
 * chosen file (ImageFileName, ImageFile, ChipImage), the link context and the check's
 * afterCheckMark steps. RunWrite goes preparation, open step, backup step, then the family's
 * write. RunRead goes preparation, then the save step and read. Each step that returns false has
 * already ended the operation, so its caller only returns. EndCheck and RunConnectionCheck end a
 * connection check before any transfer.
 */
#include "app/runner.h"

#include <sys/stat.h>

#include <cstdint>
#include <utility>

#include "app/backup.h"
#include "app/family.h"
#include "app/image_files.h"
#include "app/jig_open.h"
#include "app/log.h"
#include "app/operation.h"
#include "app/program.h"

namespace zjig {

void EndCheck(Program& p, CheckResult result) {
    // Any other result returns before a mark is sent, so the registered afterCheckMark steps stay
    // in place.
    if (result != CheckResult::Found && result != CheckResult::NotFound) return;
    SendEndMark(p, result == CheckResult::Found);
    // Each step once: a failure in one ends the operation through the failure
    // path, which does not run them.
    auto steps = std::move(p.op.afterCheckMark);
    p.op.afterCheckMark.clear();
    for (auto& step : steps) step(p);
}

bool RunConnectionCheck(Program& p, const Family& family) {
    const bool found = family.checkBeforeTransfer(p);
    EndCheck(p, found ? CheckResult::Found : CheckResult::NotFound);
    // The context is cleared whether or not the chip was found.
    p.link.context.clear();
    return found;
}

bool SaveStep(Program& p, const Family& family) {
    // Cleared before the dialog, so the name logged below can only be one this dialog set.
    p.files.ImageFileName.clear();
    if (!ChooseSaveFile(p, family.initialFileName, family.fileExtension, family.fileFilter))
        return false;
    AppendLog(p, family.savedFileLine + p.files.ImageFileName + "\n", colors::Black);
    return true;
}

void ReadFromSaveStep(Program& p, const Family& family, const std::function<void()>& transfer) {
    if (family.savesAfterRead) {
        const JobResult read = family.readBeforeSave(p);
        MarkWindowTransfer(p, read);
        bool saved = false;
        // The save dialog is offered only after a succeeded read.
        if (read.kind() == JobResult::Kind::Succeeded && SaveStep(p, family)) {
            saved = family.saveRead(p);
            // The JIG's last mark is the failure's.
            if (!saved && !ReadingBackup(p)) SendEndMark(p, false);
        }
        // A backup read is handed back through EndBackupRead; the link is not closed here.
        if (ReadingBackup(p)) {
            EndBackupRead(p, saved);
            return;
        }
        CloseJigLink(p);
        AppendLog(p, family.readEndLine, colors::Black);
        return;
    }
    if (SaveStep(p, family)) transfer();
}

namespace {

// A preparation's answer, a refusal ended: false when the operation stops.
bool Prepare(Program& p, const std::function<Prepared(Program&)>& prepare) {
    // A family with no preparation counts as Ready.
    if (!prepare || prepare(p) == Prepared::Ready) return true;
    EndWindowTransfer(p, JobResult::Rejected());
    return false;
}

// The end of a write whose image was refused, as the family declares it.
void RefuseImage(Program& p, const Family& family, const Family::WriteImage& image) {
    if (image.refused) image.refused();
    // FailedJob ends the job as failed. Otherwise the refusal ends as a Rejected window transfer,
    // after the family's context has been set when it gives one.
    if (family.refusedImageEnd == Family::RefusedImageEnd::FailedJob) {
        EndJob(p, false);  // nothing of the write was sent
        return;
    }
    if (!family.refusedImageContext.empty()) p.link.context = family.refusedImageContext;
    EndWindowTransfer(p, JobResult::Rejected());
}

}  // namespace

bool OpenStep(Program& p, const Family& family) {
    p.files.ImageFileName.clear();
    if (!ChooseOpenFile(p, family.openFileName, family.fileExtension, family.fileFilter))
        return false;
    const std::string line = family.writeFileLine + p.files.ImageFileName + "\n";
    if (!family.writeFileLineAfterLoad) AppendLog(p, line, colors::Black);
    Family::WriteImage image;
    if (family.writeImage) {
        struct stat sb {};
        // When fstat fails, writeImage is given a size of -1.
        const int64_t size = ::fstat(p.files.ImageFile, &sb) == 0 ? sb.st_size : -1;
        image = family.writeImage(p, size);
        // No destination means the file is not taken. The operation's end is reported only when
        // refused is set, and the file is closed either way.
        if (!image.dest) {
            if (image.refused) RefuseImage(p, family, image);
            CloseImageFile(p);
            return false;
        }
    } else {
        // Without writeImage, the file goes into the program's ChipImage buffer, family.imageSize
        // bytes.
        image.dest = p.files.ChipImage.data();
        image.size = family.imageSize;
    }
    // The whole file is loaded and checked before anything is erased.
    if (!LoadImageForWrite(p, image.dest, image.size, image.logPadding)) {
        RefuseImage(p, family, image);
        return false;
    }
    if (image.loaded) image.loaded();
    if (family.writeFileLineAfterLoad) AppendLog(p, line, colors::Black);
    return true;
}

bool BackupStep(Program& p, const Family& family) {
    if (!BackupWanted(p)) return true;
    if (family.prepareBackup && !family.prepareBackup(p)) return false;
    // A family without its own backupRead gets BackupBeforeWrite's read with no callback.
    if (!family.backupRead) return BackupBeforeWrite(p);
    return BackupBeforeWrite(p, [&] { family.backupRead(p); });
}

void RunWrite(Program& p, const Family& family) {
    if (!Prepare(p, family.prepareWrite)) return;
    if (!family.writeFileLine.empty() && !OpenStep(p, family)) return;
    // The chip's image, read by the family's own read, before anything is
    // erased.
    if (!BackupStep(p, family)) return;
    const JobResult result = family.write(p);
    // Only Succeeded and Rejected results are ended here; any other kind is not.
    if (result.kind() == JobResult::Kind::Succeeded || result.kind() == JobResult::Kind::Rejected)
        EndWindowTransfer(p, result);
}

void RunRead(Program& p, const Family& family) {
    if (!Prepare(p, family.prepareRead)) return;
    ReadFromSaveStep(p, family, [&] { family.read(p); });
}

}  // namespace zjig
