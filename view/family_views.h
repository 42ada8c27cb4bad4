// The window program's part of each family, one line a family: a frame of
// its own in the main window's settings view, and windows of its own (the
// soldering windows, the keyboard window). The main window adds the frames of
// the registered families where the settings view has room for them; the
// program creates their windows after the message window.
#pragma once

#include <memory>
#include <vector>

#include <QWidget>

namespace zjig {

struct Program;
class QtUiPort;
class MainWindow;

struct FamilyView {
    const char* family;  // the family's id ("mec")
    // Adds its frame to the settings view; null: none.
    void (*frame)(MainWindow& window);
    // Creates its windows, placed by the main window; null: none.
    void (*windows)(MainWindow& window, Program& p, QtUiPort& port,
                    std::vector<std::unique_ptr<QWidget>>& out);
};

const std::vector<FamilyView>& FamilyViews();

// The frames of the registered families, in the table's order.
void AddFamilyFrames(MainWindow& window, Program& p);
// The windows of the registered families, in the table's order; the caller
// keeps them until before the main window goes.
std::vector<std::unique_ptr<QWidget>> CreateFamilyWindows(MainWindow& window, Program& p,
                                                          QtUiPort& port);

}  // namespace zjig
