// Files of the fuzzing harnesses: a private work folder per process
// (removed at its end), the example files of the tree, small file helpers.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace zjig::fuzz {

// A folder of this process's own, made on first use and removed at exit.
const std::filesystem::path& WorkFolder();
// A file of the tree's data/ folder (the example lists and script).
std::filesystem::path SourceData(const std::string& name);
// n bytes of the data stream (DataByte).
std::vector<uint8_t> DataBytes(size_t n);
void WriteFile(const std::filesystem::path& path, const std::string& bytes);
void WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);
void WriteFile(const std::filesystem::path& path, const uint8_t* data, size_t size);
std::vector<uint8_t> ReadFile(const std::filesystem::path& path);

}  // namespace zjig::fuzz
