/*
 * Implements the file functions of open_file.h on Windows: files are opened with the system's own
 * calls, then wrapped as C runtime descriptors in binary mode and not inherited by child
 * processes, so callers use read(), write() and close() as on other platforms. OpenLocked gets its
 * exclusivity from a share mode of zero rather than a lock, and FlushAndClose flushes only files
 * on a disk. System error codes become the same reason texts the other platform gives where the
 * two overlap.
 */
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "app/open_file.h"
#include "app/utf8_path.h"
#include "link/win_error_win.h"

namespace zjig {

namespace {

// The reasons both platforms share read the same (the C library's texts);
// others are the system's own.
std::string Reason(DWORD err) {
    // Not-found, access, sharing and disk-full codes map to the C library's texts; any other code
    // uses the system's message.
    switch (err) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND: return std::strerror(ENOENT);
        case ERROR_ACCESS_DENIED: return std::strerror(EACCES);
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION: return "in use by another program";
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL: return std::strerror(ENOSPC);
        default: return WindowsErrorText(err);
    }
}

}  // namespace

// The file is opened with no sharing at all, which the system enforces for
// every program.
int OpenLocked(const std::string& path, bool forWriting, std::string& why, bool& created) {
    created = false;
    const std::wstring name = PathFromUtf8(path).wstring();
    HANDLE h =
        CreateFileW(name.c_str(), forWriting ? GENERIC_WRITE : GENERIC_READ, 0, nullptr,
                    forWriting ? OPEN_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        why = Reason(GetLastError());
        return -1;
    }
    // Read right after the successful open: with OPEN_ALWAYS the last error is
    // ERROR_ALREADY_EXISTS only when the file was already there, and any later call could
    // overwrite it.
    const bool existed = GetLastError() == ERROR_ALREADY_EXISTS;
    auto fail = [&](DWORD err) {
        CloseHandle(h);
        if (forWriting && !existed) DeleteFileW(name.c_str());
        why = Reason(err);
        return -1;
    };
    // Replace the contents only once the file is ours.
    if (forWriting && existed && GetFileType(h) == FILE_TYPE_DISK && !SetEndOfFile(h))
        return fail(GetLastError());
    // Once _open_osfhandle succeeds the descriptor owns the handle; when it fails the handle is
    // still ours, which is why fail closes it.
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h),
                                   _O_BINARY | (forWriting ? _O_WRONLY : _O_RDONLY));
    if (fd < 0) return fail(ERROR_TOO_MANY_OPEN_FILES);
    created = forWriting && !existed;
    return fd;
}

bool FlushAndClose(int fd, std::string& why) {
    DWORD err = 0;
    const HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    // Only a file on a disk has the system's cache to flush.
    if (h != INVALID_HANDLE_VALUE && GetFileType(h) == FILE_TYPE_DISK && !FlushFileBuffers(h))
        err = GetLastError();
    // A flush error takes precedence over a close error; the descriptor is closed either way.
    if (::_close(fd) != 0 && err == 0) {
        why = std::strerror(errno);
        return false;
    }
    if (err == 0) return true;
    why = Reason(err);
    return false;
}

int OpenForReading(const std::filesystem::path& path) {
    return ::_wopen(path.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
}

NewFile CreateNewFile(const std::filesystem::path& path) {
    const int fd = ::_wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                            _S_IREAD | _S_IWRITE);
    if (fd < 0) return errno == EEXIST ? NewFile::Exists : NewFile::Failed;
    ::_close(fd);
    return NewFile::Made;
}

int OpenForAppending(const std::filesystem::path& path) {
    return ::_wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_APPEND | _O_BINARY | _O_NOINHERIT,
                    _S_IREAD | _S_IWRITE);
}

int64_t FileOffset(int fd) { return ::_lseeki64(fd, 0, SEEK_CUR); }

bool TruncateFile(int fd, int64_t size) {
    // _chsize_s returns its error instead of setting errno, so it is copied into errno for
    // callers.
    const errno_t err = ::_chsize_s(fd, size);
    if (err != 0) errno = err;
    return err == 0;
}

}  // namespace zjig
