/*
 * Reads and writes the per-user settings as key=value lines. Loading yields an empty set whenever
 * the file cannot be opened. Saving writes the whole map to a sibling file ending in ".new" and
 * renames it over the target, so RememberSetting's load-change-save cycle rewrites every key, not
 * only the one it changes.
 */
#include "launch/user_settings.h"

#include <fstream>
#include <iterator>
#include <system_error>

namespace zjig {

UserSettings LoadUserSettings(const std::filesystem::path& file) {
    UserSettings s;
    std::ifstream in(file, std::ios::binary);
    if (!in) return s;
    // The whole file is read at once and lines are then cut out by index, so a last line without a
    // newline is still read.
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t eq = line.find('=');
        // Splits at the first '=' so a value may hold more of them; eq > 0 skips an empty key, and
        // a repeated key keeps its last value.
        if (eq != std::string::npos && eq > 0) s.values[line.substr(0, eq)] = line.substr(eq + 1);
        start = end + 1;
    }
    return s;
}

bool SaveUserSettings(const std::filesystem::path& file, const UserSettings& settings,
                      std::string& error) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (file.has_parent_path()) fs::create_directories(file.parent_path(), ec);
    if (ec) {
        error = ec.message();
        return false;
    }
    fs::path temp = file;
    temp += ".new";
    {
        // trunc empties any temp file left behind by an earlier failed save.
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        for (const auto& [key, value] : settings.values) {
            // A value never carries a line break into the file.
            if (value.find_first_of("\r\n") != std::string::npos) continue;
            out << key << '=' << value << '\n';
        }
        out.flush();
        if (!out) {
            error = "cannot write " + temp.string();
            out.close();
            fs::remove(temp, ec);
            return false;
        }
    }
    // The old file is replaced only after the new one is complete; on failure the temp file is
    // removed and the old one stays.
    fs::rename(temp, file, ec);
    if (ec) {
        error = ec.message();
        fs::remove(temp, ec);
        return false;
    }
    return true;
}

bool RememberSetting(const std::filesystem::path& file, const std::string& key,
                     const std::string& value, std::string& error) {
    UserSettings s = LoadUserSettings(file);
    s.Set(key, value);
    return SaveUserSettings(file, s, error);
}

}  // namespace zjig
