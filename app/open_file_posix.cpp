#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "app/open_file.h"

namespace zjig {

// An exclusive advisory lock that another program holding the file (or this
// one) makes fail.
int OpenLocked(const std::string& path, bool forWriting, std::string& why, bool& created) {
    struct stat st {};
    const bool existed = ::stat(path.c_str(), &st) == 0;
    created = false;
    int fd = forWriting ? ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644)
                        : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        why = std::strerror(errno);
        return -1;
    }
    auto fail = [&](std::string reason) {
        ::close(fd);
        if (forWriting && !existed) ::unlink(path.c_str());
        why = std::move(reason);
        return -1;
    };
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        return fail(errno == EWOULDBLOCK ? "in use by another program" : std::strerror(errno));
    // Replace the contents only once the file is ours (a device keeps its size).
    if (forWriting && ::ftruncate(fd, 0) != 0 && errno != EINVAL) return fail(std::strerror(errno));
    created = forWriting && !existed;
    return fd;
}

bool FlushAndClose(int fd, std::string& why) {
    int err = 0;
    // A device or a pipe cannot be flushed (EINVAL, EROFS): nothing waits in
    // the system's cache for it.
    if (::fsync(fd) != 0 && errno != EINVAL && errno != EROFS) err = errno;
    if (::close(fd) != 0 && err == 0 && errno != EINTR) err = errno;
    if (err == 0) return true;
    why = std::strerror(err);
    return false;
}

int OpenForReading(const std::filesystem::path& path) {
    return ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
}

NewFile CreateNewFile(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return errno == EEXIST ? NewFile::Exists : NewFile::Failed;
    ::close(fd);
    return NewFile::Made;
}

int OpenForAppending(const std::filesystem::path& path) {
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
}

int64_t FileOffset(int fd) { return ::lseek(fd, 0, SEEK_CUR); }

bool TruncateFile(int fd, int64_t size) { return ::ftruncate(fd, static_cast<off_t>(size)) == 0; }

}  // namespace zjig
