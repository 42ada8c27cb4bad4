// The engine's steps of READ around a family's transfer: the family's
// preparation, the save step from what the family declares in its record
// (its file filter and the dialog's initial name), then the family's read.
#pragma once

#include <functional>

namespace zjig {

struct Family;
struct Program;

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

// READ once the link is open and any connection check has passed: the
// family's preparation, the save step, the family's read.
void RunRead(Program& p, const Family& family);

}  // namespace zjig
