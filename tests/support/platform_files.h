// File conditions the tests set up the way the system makes them, one
// implementation per platform (platform_files_posix.cpp, platform_files_win.cpp).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>

namespace zjig::test {

// Holds a file open as another program does that keeps it to itself: the
// program's exclusive opening of the same file must fail while this lives.
class HeldFile {
public:
    explicit HeldFile(const std::filesystem::path& path);
    ~HeldFile();
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;
    bool Held() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Whether this platform lets a test limit how far files may grow (a disk
// that is full): Linux does (the file size limit of the process), Windows
// offers nothing alike, so the disk-full cases run on Linux only.
bool CanLimitFileSize();
// Lets files grow to bytes and no further while the returned guard lives;
// nullptr where CanLimitFileSize() is false.
std::shared_ptr<void> LimitFileSize(uint64_t bytes);

// Whether the platform has a device every write to fails on as on a full
// disk (/dev/full on Linux; Windows has none).
bool HasFullDevice();

}  // namespace zjig::test
