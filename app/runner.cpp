#include "app/runner.h"

#include "app/family.h"
#include "app/image_files.h"
#include "app/log.h"
#include "app/program.h"

namespace zjig {

bool SaveStep(Program& p, const Family& family) {
    p.files.ImageFileName.clear();
    if (!ChooseSaveFile(p, family.initialFileName, family.fileExtension, family.fileFilter))
        return false;
    AppendLog(p, family.savedFileLine + p.files.ImageFileName + "\n", colors::Black);
    return true;
}

void ReadFromSaveStep(Program& p, const Family& family, const std::function<void()>& transfer) {
    if (family.savesAfterRead) {
        const bool good = family.readBeforeSave(p);
        const bool chosen = good && SaveStep(p, family);
        family.afterSave(p, chosen);
        return;
    }
    if (SaveStep(p, family)) transfer();
}

void RunRead(Program& p, const Family& family) {
    if (family.prepareRead && !family.prepareRead(p)) return;
    ReadFromSaveStep(p, family, [&] { family.read(p); });
}

}  // namespace zjig
