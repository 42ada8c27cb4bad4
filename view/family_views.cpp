/*
 * Builds one table of per-family window parts and walks it, so only families registered in the
 * program get a frame in the settings view or windows of their own. FamilyViews holds one entry
 * per family. AddFamilyFrames calls each entry's frame function that is not null.
 * CreateFamilyWindows calls each entry's windows function that is not null and collects the
 * widgets into a single vector that the caller owns. The MEC frame's list handlers write the
 * chosen index into the form through MainWindow::Run.
 */
#include "view/family_views.h"

#include <QComboBox>
#include <QGroupBox>

#include "app/program.h"
#include "chips/mec/mec_controls.h"
#include "chips/mec/mec_list.h"
#include "view/fonts.h"
#include "view/keyboard_window.h"
#include "view/main_window.h"
#include "view/qt_ui_port.h"
#include "view/solder_windows.h"

namespace zjig {

namespace {

// The MEC frame: the chip list and the region list.
void MecFrame(MainWindow& w) {
    Program& p = w.ProgramOf();
    auto* mec = new QGroupBox(&w);
    mec->setObjectName(controls::kMecGroup);
    mec->setGeometry(8, 399, 481, 73);
    w.Port().Register(controls::kMecGroup, mec);
    auto* chip = w.Combo(controls::kMecChipList, mec, QRect(16, 32, 177, 27), true, 8);
    MainWindow::SetBackground(chip, fonts::MoneyGreen());
    // The main window is the connection's context object, so Qt drops the connection when the
    // window is destroyed; the lambda's captured references are never used after that.
    QObject::connect(chip, &QComboBox::activated, &w, [&w, &p](int index) {
        w.Run([&] {
            p.form.SetItemIndex(controls::kMecChipList, index);
            ChooseMecChip(p);
        });
    });
    auto* flash = w.Combo(controls::kMecRegionList, mec, QRect(272, 33, 177, 27), true, 3);
    MainWindow::SetBackground(flash, fonts::MoneyGreen());
    // The region list only records its index in the form; nothing else reacts to the choice here.
    QObject::connect(flash, &QComboBox::activated, &w, [&w, &p](int index) {
        w.Run([&] { p.form.SetItemIndex(controls::kMecRegionList, index); });
    });
}

// Fits a window type to the table's windows signature: it builds one Window with the main window
// as its parent and appends it to out.
template <class Window>
void One(MainWindow& w, Program& p, QtUiPort& port, std::vector<std::unique_ptr<QWidget>>& out) {
    out.push_back(std::make_unique<Window>(p, port, &w));
}

}  // namespace

const std::vector<FamilyView>& FamilyViews() {
    // A function-local static, built once on the first call and shared by both walks below, so
    // frames and windows follow the same order.
    static const std::vector<FamilyView> views = {
        {"ene", nullptr, &One<EneSolderWindow>},
        {"keyboard", nullptr, &One<KeyboardWindow>},
        {"mec", &MecFrame, &One<MecSolderWindow>},
    };
    return views;
}

void AddFamilyFrames(MainWindow& window, Program& p) {
    // Entries whose family is not in p.families are skipped.
    for (const auto& v : FamilyViews())
        if (v.frame && p.families.ById(v.family)) v.frame(window);
}

std::vector<std::unique_ptr<QWidget>> CreateFamilyWindows(MainWindow& window, Program& p,
                                                          QtUiPort& port) {
    std::vector<std::unique_ptr<QWidget>> windows;
    for (const auto& v : FamilyViews())
        if (v.windows && p.families.ById(v.family)) v.windows(window, p, port, windows);
    return windows;
}

}  // namespace zjig
