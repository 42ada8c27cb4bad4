// Opening the program's files as file descriptors for read() and write(),
// byte for byte (no translation of line ends on any platform). One
// implementation per platform (open_file_posix.cpp, open_file_win.cpp).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace zjig {

// An image file "without sharing": while this program holds it, no other
// program (nor this one) can open it, and the other way round.
// Opens path for reading, or for writing (created when missing, its contents
// replaced once the file is ours), as a file descriptor for read()/write()
// with no translation of line ends. created: this call made the file. On
// failure: -1 and why ("in use by another program" or the system's reason),
// and a file this call created is removed again.
int OpenLocked(const std::string& path, bool forWriting, std::string& why, bool& created);

// Flushes what was written to fd to the disk (a file on a disk; devices and
// pipes have nothing to flush) and closes fd, which is closed in every case.
// False: the data may not be on the disk; why holds the system's reason.
bool FlushAndClose(int fd, std::string& why);

// Opens an existing file for reading; -1 when it cannot be opened.
int OpenForReading(const std::filesystem::path& path);
// Creates path as a new empty file, only when no file of that name exists (one
// step, so two programs choosing the same name cannot both have it).
enum class NewFile { Made, Exists, Failed };
NewFile CreateNewFile(const std::filesystem::path& path);
// Opens a file for appending, created when missing; -1 (errno set) when it
// cannot be opened.
int OpenForAppending(const std::filesystem::path& path);

// The offset of fd's next read or write; -1 when fd cannot seek (a pipe, a
// device).
int64_t FileOffset(int fd);
// Cuts the file of fd to its first size bytes; false (errno set) on failure.
bool TruncateFile(int fd, int64_t size);

}  // namespace zjig
