/*
 * Gives the fuzzing harnesses one temporary folder per process, paths into the tree's data folder,
 * a stream of DataByte values and whole-file read and write helpers.
 */
#include "tests/fuzz/support/fuzz_files.h"

#include <unistd.h>

#include <fstream>

#include "tests/fuzz/support/answer_jig.h"

namespace zjig::fuzz {

namespace fs = std::filesystem;

namespace {
struct Folder {
    fs::path path;
    Folder() {
        // The process id in the name keeps harnesses running side by side apart.
        path = fs::temp_directory_path() / ("zjig-fuzz-" + std::to_string(::getpid()));
        fs::create_directories(path);
    }
    ~Folder() {
        std::error_code ec;
        // The error code keeps a failed removal from throwing while statics are destroyed at exit.
        fs::remove_all(path, ec);
    }
};
}  // namespace

const fs::path& WorkFolder() {
    // A function-local static, so the folder is made on the first call and removed at exit.
    static Folder folder;
    return folder.path;
}

fs::path SourceData(const std::string& name) { return fs::path(ZJIG_SOURCE_DIR) / "data" / name; }

std::vector<uint8_t> DataBytes(size_t n) {
    std::vector<uint8_t> bytes(n);
    for (size_t i = 0; i < n; ++i) bytes[i] = DataByte(i);
    return bytes;
}

void WriteFile(const fs::path& path, const uint8_t* data, size_t size) {
    // Truncates any earlier file; a failed open or write is not reported.
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

void WriteFile(const fs::path& path, const std::string& bytes) {
    WriteFile(path, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

void WriteFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
    WriteFile(path, bytes.data(), bytes.size());
}

std::vector<uint8_t> ReadFile(const fs::path& path) {
    // Opened at its end so tellg gives the size; a file that cannot be opened reads as empty.
    std::ifstream f(path, std::ios::binary | std::ios::ate);
    if (!f) return {};
    std::vector<uint8_t> bytes(static_cast<size_t>(f.tellg()));
    f.seekg(0);
    f.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Keeps only the bytes actually read if fewer came than the size promised.
    bytes.resize(static_cast<size_t>(f.gcount()));
    return bytes;
}

}  // namespace zjig::fuzz
