// Where the file dialogs open: the folder last used for that kind of file,
// remembered for the user between runs by a store the program gives (the
// user's settings file); without one, or when that folder is gone, the data
// folder. Never the backups' folder unless the user went there.
#pragma once

#include <QString>

#include <functional>
#include <optional>
#include <string>

namespace zjig {

// The kinds of file whose folder is remembered.
namespace folder_kinds {
inline constexpr const char* kSavedRead = "folder-read-save";   // READ's save dialog
inline constexpr const char* kWriteOpen = "folder-write-open";  // WRITE's open dialog
inline constexpr const char* kCompare = "folder-compare";       // the hex view's images
}  // namespace folder_kinds

struct FolderMemory {
    std::function<std::optional<std::string>(const std::string& kind)> recall;
    std::function<void(const std::string& kind, const std::string& folder)> remember;

    // The remembered folder of kind when it still exists, else fallback.
    QString StartFolder(const std::string& kind, const QString& fallback) const;
    // Remembers the folder that holds file (UTF-8 names).
    void RememberFolderOf(const std::string& kind, const QString& file) const;
};

}  // namespace zjig
