/*
 * Posix file conditions: an exclusive flock on a read-only descriptor stands for a file another
 * program keeps, and a lowered soft file size limit stands for a full disk.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

#include "tests/support/platform_files.h"

namespace zjig::test {

struct HeldFile::Impl {
    int fd = -1;
    bool held = false;
};

HeldFile::HeldFile(const std::filesystem::path& path) : impl_(std::make_unique<Impl>()) {
    impl_->fd = ::open(path.c_str(), O_RDONLY);
    impl_->held = impl_->fd >= 0 && ::flock(impl_->fd, LOCK_EX) == 0;
}

HeldFile::~HeldFile() {
    if (impl_->fd >= 0) ::close(impl_->fd);
}

bool HeldFile::Held() const { return impl_->held; }

bool HasFullDevice() { return true; }

bool CanLimitFileSize() { return true; }

std::shared_ptr<void> LimitFileSize(uint64_t bytes) {
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    small.rlim_cur = bytes;
    // With SIGXFSZ ignored, a write past the limit fails with EFBIG instead of ending the test
    // process.
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &small);
    // The pointer is only a non-null token; the deleter restores the old limit and signal handler.
    return std::shared_ptr<void>(reinterpret_cast<void*>(1), [old, previous](void*) {
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, previous);
    });
}

}  // namespace zjig::test
