// The running program and its version resource on Windows.
#pragma once

#include <filesystem>
#include <string>

namespace zjig {

// The full path of the running executable.
std::filesystem::path RunningExecutable();

// The file version of an executable's version resource, as the caption shows
// it (FormatProgramVersion); "NOT FOUND" when the file has no readable one.
std::string ProgramVersionOfFile(const std::filesystem::path& file);

}  // namespace zjig
