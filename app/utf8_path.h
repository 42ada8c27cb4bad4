// File names cross between the engine, which keeps them as UTF-8 text, and
// the file system through these two. A plain std::string would be read in the
// system's code page on Windows (where paths are UTF-16), so that a Cyrillic
// folder or image name could not be opened; on Linux both are the bytes as
// they are.
#pragma once

#include <filesystem>
#include <string>

namespace zjig {

inline std::filesystem::path PathFromUtf8(const std::string& text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

inline std::string Utf8Of(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace zjig
