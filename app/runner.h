// The engine's steps of READ and WRITE around a family's transfer: the
// family's preparation, the save or open step from what the family declares
// in its record (its file filter, the dialog's initial name, its image size
// and its lines), WRITE's backup, then the family's read or write.
#pragma once

#include <functional>

namespace zjig {

struct Family;
enum class CheckResult;
struct Program;

// A family's connection check (checkBeforeTransfer, the link open) and its
// end: the check reports what it found, then the end mark ('I' found, 'O'
// not) and the steps the check registered after it (afterCheckMark: the
// supply it switched on, off again). Returns what the check found; the link
// stays open for the READ or WRITE that goes on.
bool RunConnectionCheck(Program& p, const Family& family);
// The end of a connection check by what it found: Found and NotFound send
// the end mark ('I', 'O'), then the steps the check registered after it
// (afterCheckMark); a check whose job goes on, or that ended itself, is
// left as it is.
void EndCheck(Program& p, CheckResult result);

// READ's save step (window thread, link open): the save dialog as the family
// declares it (the backup before a write answers it with its own file), the
// file created, and the line naming it. False: the step has ended the
// operation (or the backup's read) and said why.
bool SaveStep(Program& p, const Family& family);

// READ from its save step on: the file, then `transfer` (the family's read;
// the backup before a write may name its own). A family whose file is chosen
// after its transfer (`savesAfterRead`) reads first and is saved after a good
// answer; `transfer` is then not used.
void ReadFromSaveStep(Program& p, const Family& family, const std::function<void()>& transfer);

// WRITE's open step (window thread, link open) for a family that declares
// its writeFileLine: the open dialog, the file loaded by the one size rule
// (into the program's image buffer, imageSize bytes, or where the family's
// writeImage says), and the line naming the file. False: the step has ended the operation as the
// family declares and said why.
bool OpenStep(Program& p, const Family& family);

// WRITE's backup step (app/backup.h), when backups are on and the family
// reads: what the family's read needs first (Family::prepareBackup), then the
// family's read into a new file of the backup folder. False: the operation
// has ended (the write does not go on).
bool BackupStep(Program& p, const Family& family);

// WRITE once the link is open and any connection check has passed: the
// family's preparation, the open step where the family declares it, the
// backup step, the family's write.
void RunWrite(Program& p, const Family& family);

// READ once the link is open and any connection check has passed: the
// family's preparation, the save step, the family's read.
void RunRead(Program& p, const Family& family);

}  // namespace zjig
