#include "app/image_files.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "app/backup.h"
#include "app/open_file.h"
#include "app/log.h"
#include "app/operation.h"
#include "app/program.h"
#include "link/protocol.h"

namespace zjig {

namespace {

FileDialogRequest Request(const char* title, const std::string& initialName, const std::string& ext,
                          const std::string& filter) {
    return FileDialogRequest{title, initialName, ext, filter};
}

}  // namespace

namespace {

// The end of a refused file step: the operation's own steps, then the link closed.
void CloseAfterRefusedFile(Program& p) {
    for (const auto& step : p.op.beforeFileRefusalClose)
        WithFailureMarkLimit(p.limits, [&] { step(p); });
    CloseJigLink(p);
}

}  // namespace

void AppendFileReason(Program& p, const std::string& path, const std::string& why) {
    AppendLog(p, " (" + path + ": " + why + ")\n", colors::Black);
}

namespace {

// The save and open steps: the dialog, then the file opened without sharing.
// A cancelled dialog or a file that cannot be opened ends the operation.
struct FileStep {
    bool forWriting;
    const char* interrupted;  // the dialog was cancelled
    const char* refused;      // the file could not be created or opened
};
constexpr FileStep kSaveStep{true, "Write to file is interrupted.\n", "Error create file.\n"};
constexpr FileStep kOpenStep{false, "Write operation is interrupted.\n", "Error open file!\n"};

bool ChooseFile(Program& p, const FileStep& step, const std::string& initialName,
                const std::string& defaultExt, const std::string& filter) {
    const FileDialogRequest request = Request(step.forWriting ? kSaveDialogTitle : kOpenDialogTitle,
                                              initialName, defaultExt, filter);
    std::optional<std::string> chosen;
    if (step.forWriting && !p.files.backupName.empty())
        chosen = p.files.backupName;
    else
        chosen = step.forWriting ? p.ui.ChooseSaveFile(request) : p.ui.ChooseOpenFile(request);
    if (!chosen) {
        AppendLog(p, step.interrupted, colors::Red);
        RecordOutcome(p, false);
        CloseAfterRefusedFile(p);
        return false;
    }
    CloseImageFile(p);
    p.files.ImageFileName = *chosen;
    p.files.createdByThisOperation = false;
    // A stop asked for during the check ends the operation before a file is
    // made; one asked for while the file is being opened (a pipe or a device
    // that blocks) ends it as soon as the opening returns.
    ThrowIfStopPending(p.limits, "before " + *chosen + " was opened");
    std::string why;
    p.files.ImageFile = OpenLocked(*chosen, step.forWriting, why, p.files.createdByThisOperation);
    ThrowIfStopPending(p.limits, "while " + *chosen + " was being opened");
    if (p.files.ImageFile < 0) {
        AppendLog(p, step.refused, colors::Red);
        AppendFileReason(p, *chosen, why);
        if (step.forWriting && ReadingBackup(p)) {
            // The backup step of a write reports it and asks how to go on;
            // the link stays open for the write.
            EndBackupRead(p, false);
            return false;
        }
        RecordOutcome(p, false);
        SendJigCommand(p.link, Frame::SPI_ON);
        CloseAfterRefusedFile(p);
        return false;
    }
    return true;
}

}  // namespace

bool ChooseSaveFile(Program& p, const std::string& initialName, const std::string& defaultExt,
                    const std::string& filter) {
    return ChooseFile(p, kSaveStep, initialName, defaultExt, filter);
}

bool ChooseOpenFile(Program& p, const std::string& initialName, const std::string& defaultExt,
                    const std::string& filter) {
    return ChooseFile(p, kOpenStep, initialName, defaultExt, filter);
}

size_t LoadImageFile(Program& p, uint8_t* buf, size_t size) {
    std::fill(buf, buf + size, uint8_t{0xFF});
    size_t total = 0;
    while (p.files.ImageFile >= 0 && total < size) {
        ssize_t n = ::read(p.files.ImageFile, buf + total, size - total);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        total += static_cast<size_t>(n);
    }
    CloseImageFile(p);
    p.files.lastLoadedCount = total;
    return total;
}

namespace {
// Reads up to n bytes; fewer only at the end of the file (or on an error).
size_t ReadFully(int fd, uint8_t* dest, size_t n) {
    size_t total = 0;
    while (total < n) {
        ssize_t got = ::read(fd, dest + total, n - total);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        total += static_cast<size_t>(got);
    }
    return total;
}
}  // namespace

ImageForWrite ReadImageForWrite(int fd, uint8_t* dest, size_t writeSize) {
    ImageForWrite r;
    std::fill(dest, dest + writeSize, uint8_t{0xFF});
    r.loaded = fd >= 0 ? ReadFully(fd, dest, writeSize) : 0;
    r.fileSize = r.loaded;
    bool surplusErased = true;
    if (r.loaded == writeSize && fd >= 0) {
        uint8_t chunk[4096];
        for (;;) {
            const size_t got = ReadFully(fd, chunk, sizeof chunk);
            r.fileSize += got;
            for (size_t i = 0; i < got && surplusErased; ++i) surplusErased = chunk[i] == 0xFF;
            if (got < sizeof chunk) break;
        }
    }
    auto bytes = [](uint64_t n) { return std::to_string(n) + (n == 1 ? " byte" : " bytes"); };
    const std::string written = bytes(writeSize) + (writeSize == 1 ? " is" : " are") + " written";
    if (r.fileSize == 0) {
        r.refusalLine = "The file is 0 bytes; " + written + " and the file is empty.\n";
    } else if (!surplusErased) {
        r.refusalLine = "The file is " + bytes(r.fileSize) + "; " + written +
                        " and the rest is not empty (not FFh).\n";
    } else {
        r.accepted = true;
        const size_t fill = writeSize - r.loaded;
        if (fill > 0)
            r.paddingLine = "The file is " + bytes(r.loaded) + "; " + bytes(fill) +
                            (fill == 1 ? " is" : " are") + " filled with FFh.\n";
    }
    return r;
}

bool LoadImageForWrite(Program& p, uint8_t* dest, size_t writeSize, bool logPadding) {
    const ImageForWrite r = ReadImageForWrite(p.files.ImageFile, dest, writeSize);
    CloseImageFile(p);
    p.files.lastLoadedCount = r.loaded;
    if (!r.accepted) {
        AppendLog(p, r.refusalLine, colors::Red);
        return false;
    }
    if (logPadding && !r.paddingLine.empty()) AppendLog(p, r.paddingLine, colors::Black);
    return true;
}

bool WriteImageFile(Program& p, const uint8_t* data, size_t size) {
    size_t done = 0;
    while (p.files.ImageFile >= 0 && done < size) {
        ssize_t n = ::write(p.files.ImageFile, data + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return done == size;
}

void CloseImageFile(Program& p) {
    if (p.files.ImageFile >= 0) ::close(p.files.ImageFile);
    p.files.ImageFile = -1;
}

void RemoveCreatedImageFile(Program& p) {
    CloseImageFile(p);
    if (p.files.createdByThisOperation) ::unlink(p.files.ImageFileName.c_str());
    p.files.createdByThisOperation = false;
}

}  // namespace zjig
