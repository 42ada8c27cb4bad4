// The chip's image kept before every write. The backup is a step of WRITE:
// after the family's check and once the file to write is chosen and loaded,
// the family's own READ (the same frames, job and failure handling) reads the
// chip into the backup folder; its end hands the chip back to the write,
// which then goes on in the same session (the link open, the chip prepared).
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

// The backup step of WRITE, called by the family's write branch on the window
// thread with the link open, the chip prepared for the family's read and the
// write's file loaded. When BackupWanted: logs the step's first line, takes a
// new file in the backup folder, and runs `startRead` (the family's READ from
// its save step on, which the backup file answers; it may start a job; empty:
// the family's read after the engine's save step, app/runner.h) and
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

// True while the read running now is the backup step of a write. Its end
// (EndJob, or EndBackupRead where the family ends its read itself) then sends
// no end mark, logs no instruction, changes no control and leaves the link
// open for the write.
bool ReadingBackup(Program& p);
// The end of a read that is the backup step of a write (worker or window
// thread), after the family has logged its lines: the image file closed,
// whether the read saved its image recorded for the backup step, and
// CurrentJob idle last (the worker ends; the write goes on from the window
// thread).
void EndBackupRead(Program& p, bool saved);

}  // namespace zjig
