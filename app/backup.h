// The chip's image kept before every write. The backup is the engine's step of
// WRITE (app/runner.h): after the family's preparation and once the file to
// write is chosen and loaded, before the family's write, the family's own read
// (the same frames, job and failure handling) reads the chip as a plain read
// whose sink is a file in the backup folder; its end hands the chip back to
// the write, which then goes on in the same session (the link open, the chip
// prepared).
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
// board line's name (its text before the first key=value) or the chip the
// family's own controls chose, the local date YYYY-MM-DD and time HHMMSS;
// characters other than letters, digits, '.', '+' and '-' become '_'.
std::string BackupFileName(const std::string& mode, const std::string& boardOrChip,
                           std::time_t when);

// The mode and board (or chip) names of the chosen family as the backup file
// takes them: only the family's own choices (its board line, or the chip its
// chosenChip names), never another mode's.
std::string BackupModeName(Program& p, const Family& family);
std::string BackupBoardOrChip(Program& p, const Family& family);

// True when a WRITE of the chosen mode takes a backup first (backups on and
// the family can read).
bool BackupWanted(Program& p);

// The backup step of WRITE (RunWrite, app/runner.h), on the window thread with
// the link open, the chip prepared for the family's read and the write's file
// loaded. When BackupWanted: logs the step's first line, takes a new file in
// the backup folder, and runs `startRead` (how the family's read starts for
// the backup, Family::backupRead, from the engine's save step on, which the
// backup file answers; it may start a job; empty: the family's read) and
// waits for its end. Returns true when the write goes on:
//   - the backup is kept: its fingerprint line (logged by the read) and
//     "Backup of the chip: PATH" are in the log, the failure records of the
//     operation are as before the read;
//   - the read failed on the disk side or the chip answered badly (the read
//     has said why): a red line, the partial file removed, and the question
//     whether to write anyway (default no); true only when answered yes.
// False when the operation has ended: the JIG stopped answering (the one
// failure path ended it during the read), or the question was answered no
// ("Nothing was erased or written.", the end of a failed job).
bool BackupBeforeWrite(Program& p, const std::function<void()>& startRead = {});

}  // namespace zjig
