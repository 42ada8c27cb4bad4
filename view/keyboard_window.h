// TForm_KEYB: the keyboard test window. The 496 squares of the contact pairs
// ("Shape2" .. "Shape992", the pair (i, j) being Shape<(i - 1) * 32 + j>)
// show the colours the keyboard test's events give them; the buttons and
// check boxes call the test's inputs (StopKeyboardTest and the others).
#pragma once

#include <QLabel>
#include <QWidget>

#include <array>
#include <string>

#include "app/ui_port.h"
#include "keyboard/keyboard_layout.h"

class QCheckBox;

namespace zjig {

struct Program;
class QtUiPort;
class ShapeWidget;

namespace controls {
inline constexpr char kKeyboardWindow[] = "TForm_KEYB";
}  // namespace controls

// Client area and caption of the keyboard window.
inline constexpr int kKeyboardWindowWidth = 534;
inline constexpr int kKeyboardWindowHeight = 531;
inline constexpr const char* kKeyboardWindowCaption = "Keyboard test ";

// The name of the square of pair (i, j): "Shape<(i - 1) * 32 + j>".
std::string KeyboardShapeName(int i, int j);

// Square of the pair (i, j), 1 <= i < j <= 32, at these client coordinates:
// row i, column j, 12 x 12 pixels. Rows and columns come in groups of five
// contacts (1-5, 6-10, ... 31-32) with 3 extra pixels between row groups and
// 5 between column groups.
QRect KeyboardSquareGeometry(int i, int j);

// The column guide: each number of its text stands centred over the column
// of the contact it names.
class ColumnGuideLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent* event) override;
};

class KeyboardWindow : public QWidget {
    Q_OBJECT
public:
    // mainWindow: the window this one opens centred over.
    KeyboardWindow(Program& p, QtUiPort& port, QWidget* mainWindow);
    ~KeyboardWindow() override;

    // The keyboard test's events, on the window thread.
    void ShowPair(KeyboardPair pair, Rgb color);
    void ShowOptions(const KeyboardOptions& options);
    // Opens the window (centred over the main window) or closes it.
    void ShowTest(bool shown);

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    Program& p_;
    QtUiPort& port_;
    QWidget* main_;
    std::array<ShapeWidget*, kKeyboardPairNumberLimit> squares_{};  // by pair number
    QCheckBox* buzzer_ = nullptr;
    QCheckBox* hide_ = nullptr;
};

}  // namespace zjig
