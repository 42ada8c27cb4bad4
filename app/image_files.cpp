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
#include "app/recent_images.h"
#include "app/utf8_path.h"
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

namespace {

using ReadFn = std::function<long(int fd, uint8_t* dest, size_t n)>;

long SystemRead(int fd, uint8_t* dest, size_t n) {
    return static_cast<long>(::read(fd, dest, static_cast<unsigned>(n)));
}

// Reads up to n bytes; fewer only at the end of the file. A read error
// leaves its errno in error (0: none).
size_t ReadFully(const ReadFn& read, int fd, uint8_t* dest, size_t n, int& error) {
    size_t total = 0;
    while (total < n) {
        const long got = read(fd, dest + total, n - total);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            error = errno ? errno : EIO;
            break;
        }
        if (got == 0) break;
        total += static_cast<size_t>(got);
    }
    return total;
}

std::string Bytes(uint64_t n) { return std::to_string(n) + (n == 1 ? " byte" : " bytes"); }

constexpr const char* kNothingWritten = " Nothing was erased or written.\n";

std::string DataBeyondImage(uint64_t fileSize, size_t writeSize, const std::string& target) {
    return "The file is " + Bytes(fileSize) + "; " + target + " takes " + Bytes(writeSize) +
           " and the rest of the file is not empty (not FFh).";
}

ImageForWrite ReadImageWith(const ReadFn& read, int fd, uint8_t* dest, size_t writeSize,
                            const std::string& path, const std::string& target) {
    ImageForWrite r;
    std::fill(dest, dest + writeSize, uint8_t{0xFF});
    int error = fd >= 0 ? 0 : EBADF;
    r.loaded = fd >= 0 ? ReadFully(read, fd, dest, writeSize, error) : 0;
    r.fileSize = r.loaded;
    bool surplusErased = true;
    if (r.loaded == writeSize && error == 0) {
        uint8_t chunk[4096];
        for (;;) {
            const size_t got = ReadFully(read, fd, chunk, sizeof chunk, error);
            r.fileSize += got;
            for (size_t i = 0; i < got && surplusErased; ++i) surplusErased = chunk[i] == 0xFF;
            if (got < sizeof chunk || error != 0) break;
        }
    }
    if (error != 0) {
        // What was read is no image: the rest of the file is unknown.
        r.refusal = "The file " + path + " could not be read after " + Bytes(r.fileSize) + ": " +
                    std::strerror(error) + ".";
    } else if (r.fileSize == 0) {
        r.refusal = "The file is 0 bytes (empty); " + target + " takes " + Bytes(writeSize) + ".";
    } else if (!surplusErased) {
        r.refusal = DataBeyondImage(r.fileSize, writeSize, target);
    } else {
        r.accepted = true;
        const size_t fill = writeSize - r.loaded;
        if (fill > 0)
            r.paddingLine = "The file is " + Bytes(r.loaded) + "; " + Bytes(fill) +
                            (fill == 1 ? " is" : " are") + " filled with FFh.\n";
    }
    if (!r.accepted) r.refusalLine = r.refusal + kNothingWritten;
    return r;
}

}  // namespace

std::string DataBeyondImageLine(uint64_t fileSize, size_t writeSize, const std::string& target) {
    return DataBeyondImage(fileSize, writeSize, target) + kNothingWritten;
}

ImageForWrite ReadImageForWrite(int fd, uint8_t* dest, size_t writeSize, const std::string& path,
                                const std::string& target) {
    return ReadImageWith(SystemRead, fd, dest, writeSize, path, target);
}

ImageForWrite ReadImageForWrite(Program& p, uint8_t* dest, size_t writeSize) {
    const ReadFn& read = p.files.faults.read ? p.files.faults.read : ReadFn(SystemRead);
    ImageForWrite r =
        ReadImageWith(read, p.files.ImageFile, dest, writeSize, p.files.ImageFileName, "this chip");
    if (r.accepted) NoteWrittenImage(p, p.files.ImageFileName);
    return r;
}

bool LoadImageForWrite(Program& p, uint8_t* dest, size_t writeSize, bool logPadding) {
    const ImageForWrite r = ReadImageForWrite(p, dest, writeSize);
    CloseImageFile(p);
    p.files.lastLoadedCount = r.loaded;
    p.files.lastLoadedFileSize = r.fileSize;
    if (!r.accepted) {
        AppendLog(p, r.refusalLine, colors::Red);
        return false;
    }
    if (logPadding && !r.paddingLine.empty()) AppendLog(p, r.paddingLine, colors::Black);
    return true;
}

bool WriteImageFile(Program& p, const uint8_t* data, size_t size) {
    const int fd = p.files.ImageFile;
    if (fd < 0) return size == 0;
    const int64_t before = FileOffset(fd);
    size_t done = 0;
    while (done < size) {
        ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    if (done == size) return true;
    // The file keeps exactly what was appended before: no part of a block
    // that did not fit. The caller reports the reason (errno).
    const int err = errno;
    if (before >= 0) (void)TruncateFile(fd, before);
    errno = err;
    return false;
}

void CloseImageFile(Program& p) {
    if (p.files.ImageFile >= 0) ::close(p.files.ImageFile);
    p.files.ImageFile = -1;
}

bool FlushAndCloseImageFile(Program& p, std::string& why) {
    const int fd = p.files.ImageFile;
    if (fd < 0) {
        why = std::strerror(EBADF);
        return false;
    }
    p.files.ImageFile = -1;
    const bool flushed = p.files.faults.flushAndClose ? p.files.faults.flushAndClose(fd, why)
                                                      : FlushAndClose(fd, why);
    return flushed;
}

void RemoveCreatedImageFile(Program& p) {
    CloseImageFile(p);
    if (p.files.createdByThisOperation) ::unlink(p.files.ImageFileName.c_str());
    p.files.createdByThisOperation = false;
}

std::string WithDefaultExtension(const std::string& path, const std::string& ext) {
    if (ext.empty() || !PathFromUtf8(path).extension().empty()) return path;
    if (!path.empty() && path.back() == '/') return path;
    if (path.rfind("/dev/", 0) == 0) return path;
    return path + (ext[0] == '.' ? ext : "." + ext);
}

}  // namespace zjig
