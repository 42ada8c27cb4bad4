// What the programs remember for each user between runs: the data folder the
// user chose, that the window offered the JIG's files once, the folders the
// file dialogs last used. A small text file of "key=value" lines (UTF-8) in
// the user's own settings folder: on Windows %LOCALAPPDATA%\zoltrav-jig, on
// Linux $XDG_CONFIG_HOME/zoltrav-jig (else ~/.config/zoltrav-jig). Only the
// programs write it; the installer leaves it alone.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace zjig {

// The keys the programs use.
namespace settings_keys {
inline constexpr const char* kDataDir = "data-dir";
inline constexpr const char* kJigFilesOffered = "jig-files-offered";
}  // namespace settings_keys

struct UserSettings {
    std::map<std::string, std::string> values;

    std::optional<std::string> Get(const std::string& key) const {
        const auto it = values.find(key);
        if (it == values.end()) return std::nullopt;
        return it->second;
    }
    void Set(const std::string& key, const std::string& value) { values[key] = value; }
};

// The settings in file: nothing when it is missing or unreadable; a line
// without "=" or with an empty key is skipped, CR LF ends a line as LF does.
UserSettings LoadUserSettings(const std::filesystem::path& file);

// Writes the settings whole (its folder made when missing): into a file beside
// it first, then renamed over it, so a crash leaves the old or the new file.
// False with the reason in error.
bool SaveUserSettings(const std::filesystem::path& file, const UserSettings& settings,
                      std::string& error);

// Loads the file, sets one key and writes it back.
bool RememberSetting(const std::filesystem::path& file, const std::string& key,
                     const std::string& value, std::string& error);

// The settings file of this user (see above).
std::filesystem::path UserSettingsFile();

}  // namespace zjig
