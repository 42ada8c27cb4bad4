/*
 * Windows file conditions: a handle opened with no sharing stands for a held file, and the
 * disk-full helpers report that nothing is offered.
 */
#include <windows.h>

#include "tests/support/platform_files.h"

namespace zjig::test {

struct HeldFile::Impl {
    HANDLE h = INVALID_HANDLE_VALUE;
};

// No sharing at all, as the program itself holds its image files.
HeldFile::HeldFile(const std::filesystem::path& path) : impl_(std::make_unique<Impl>()) {
    impl_->h = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
}

HeldFile::~HeldFile() {
    if (impl_->h != INVALID_HANDLE_VALUE) CloseHandle(impl_->h);
}

// Held is simply whether CreateFileW gave a handle; a missing file or a conflicting open leaves
// INVALID_HANDLE_VALUE.
bool HeldFile::Held() const { return impl_->h != INVALID_HANDLE_VALUE; }

bool HasFullDevice() { return false; }

bool CanLimitFileSize() { return false; }

std::shared_ptr<void> LimitFileSize(uint64_t) { return nullptr; }

}  // namespace zjig::test
