// The chip's image kept before every write: WRITE first reads the chip with
// the family's own READ (the same frames, job and failure handling) into the
// backup folder, then writes as it always does.
#pragma once

#include <ctime>
#include <filesystem>
#include <functional>
#include <string>

namespace zjig {

struct Program;
struct Family;

struct BackupSettings {
    // Off: WRITE writes at once (--no-backup, and programs that never set it).
    bool enabled = false;
    // Where the images go (the data folder's backups/).
    std::filesystem::path folder;
};

// "<mode>-<board or chip>-<date>-<time>.bin": the mode's terminal name, the
// board line's name (its text before the first key=value) or the MEC chip,
// the local date YYYY-MM-DD and time HHMMSS; characters other than letters,
// digits, '.', '+' and '-' become '_'.
std::string BackupFileName(const std::string& mode, const std::string& boardOrChip,
                           std::time_t when);

// The mode and board (or chip) names of the chosen family as the backup file
// takes them.
std::string BackupModeName(Program& p, const Family& family);
std::string BackupBoardOrChip(Program& p, const Family& family);

// Before the write of `family`: when backups are on and the family can read,
// runs `read` (READ as pressed, its save step answered with a new file in the
// backup folder) and waits for its end. Kept: logs the file's path and its
// fingerprint line as read back from the disk, and returns true. Not kept: a
// red line, the partial file removed, and the question whether to write
// anyway (default no); true only when answered yes.
bool BackupBeforeWrite(Program& p, const Family& family, const std::function<void()>& read);

}  // namespace zjig
