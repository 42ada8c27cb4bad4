/*
 * Builds the keyboard test window: one 12-pixel square for each contact pair i < j, laid out in a
 * triangle, with column and row numbers around it, two check boxes and two buttons. User input
 * never touches the test directly; each control's click goes through port_.RunHandler to a Program
 * function. The test sends its state back through ShowPair, ShowOptions and ShowTest. The window
 * registers itself with the port at the end of its constructor and ignores close requests, so only
 * the test hides it.
 */
#include "view/keyboard_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>

#include "app/program.h"
#include "keyboard/keyboard_test.h"
#include "view/fonts.h"
#include "view/qt_ui_port.h"
#include "view/widgets.h"

namespace zjig {

namespace {
const QColor kSkyBlue(166, 202, 240);
const QColor kNavy(0, 0, 128);

// The column numbers above the triangle (its spacing aligned the numbers in
// the original font; ColumnGuideLabel centres each over its column).
constexpr const char kColumnGuideText[] =
    "2                   6                        11                      16                      "
    "21                      26                      31";

void SetTextColor(QWidget* w, const QColor& c) {
    QPalette pal = w->palette();
    pal.setColor(QPalette::WindowText, c);
    w->setPalette(pal);
}
}  // namespace

// The object name of pair (i, j)'s square: Shape followed by its pair number in decimal.
std::string KeyboardShapeName(int i, int j) {
    return "Shape" + std::to_string(KeyboardPairNumber(i, j));
}

// Steps of 15 pixels, with an extra 5-pixel gap every five columns and an extra 3-pixel gap every
// five rows. (1, 2) is at (11, 38), (1, 5) at x 56 and (1, 6) at x 76; row 6 starts at y 116.
QRect KeyboardSquareGeometry(int i, int j) {
    return QRect(11 + 15 * (j - 2) + 5 * ((j - 1) / 5), 38 + 15 * (i - 1) + 3 * ((i - 1) / 5), 12,
                 12);
}

void ColumnGuideLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::WindowText));
    const QFontMetrics fm(font());
    // Each number in the text is placed on its own, so the blanks between numbers only separate
    // tokens.
    for (const QString& token : text().split(' ', Qt::SkipEmptyParts)) {
        bool ok = false;
        const int j = token.toInt(&ok);
        // Anything that is not a contact number with a column is skipped; column 1 has no squares.
        if (!ok || j < 2 || j > kKeyboardContacts) continue;
        // Centre over the square column of contact j, in this label's coordinates.
        const QRect square = KeyboardSquareGeometry(1, j);
        // The square's centre is in window coordinates, and subtracting the label's x converts it.
        // For 6, the square at x 76 has centre 81; plus 1 gives 82, and less the label's 12 gives
        // 70.
        const int centre = square.center().x() + 1 - x();
        const int w = fm.horizontalAdvance(token);
        painter.drawText(QRect(centre - w / 2 - 1, 0, w + 2, height()), Qt::AlignCenter, token);
    }
}

// The title, system menu and min/max hints are given under CustomizeWindowHint without a
// close-button hint, so the title bar has no close button.
KeyboardWindow::KeyboardWindow(Program& p, QtUiPort& port, QWidget* mainWindow)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint),
      p_(p),
      port_(port),
      main_(mainWindow) {
    setObjectName(controls::kKeyboardWindow);
    setWindowTitle(kKeyboardWindowCaption);
    setFixedSize(kKeyboardWindowWidth, kKeyboardWindowHeight);
    setAttribute(Qt::WA_QuitOnClose, false);
    setFont(fonts::Tahoma(11));

    // Only pairs with i < j get a square, each stored at its pair number; ShowPair finds squares
    // by the same number.
    for (int i = 1; i < kKeyboardContacts; ++i) {
        for (int j = i + 1; j <= kKeyboardContacts; ++j) {
            auto* shape = new ShapeWidget(this);
            shape->setObjectName(QString::fromStdString(KeyboardShapeName(i, j)));
            shape->setGeometry(KeyboardSquareGeometry(i, j));
            shape->setCursor(Qt::PointingHandCursor);
            shape->SetFill(kSkyBlue);
            squares_[static_cast<size_t>(KeyboardPairNumber(i, j))] = shape;
        }
    }

    auto* columns = new ColumnGuideLabel(QString::fromLatin1(kColumnGuideText), this);
    columns->setObjectName("Label_keybord");
    columns->setFont(fonts::Tahoma(11, true));
    SetTextColor(columns, QColor(255, 0, 0));
    columns->setGeometry(12, 14, 534 - 12, 18);

    struct Guide {
        const char* name;
        const char* caption;
        int left, top;
    };
    for (const Guide& g : {Guide{"Label1", "1", 510, 35}, Guide{"Label2", "6", 510, 114},
                           Guide{"Label3", "11", 509, 192}, Guide{"Label4", "16", 509, 270},
                           Guide{"Label5", "21", 509, 348}, Guide{"Label7", "26", 509, 426},
                           Guide{"Label6", "31", 509, 505}}) {
        auto* label = new QLabel(g.caption, this);
        label->setObjectName(g.name);
        label->setFont(fonts::Tahoma(11, true));
        SetTextColor(label, kNavy);
        label->setGeometry(g.left, g.top, 534 - g.left, 16);
    }

    // Check boxes: the user's tick goes to the test, which reads it after each report.
    using Setter = void (*)(Program&, bool);
    auto box = [&](const char* name, const char* caption, int top, Setter set) {
        auto* c = new QCheckBox(caption, this);
        c->setObjectName(name);
        c->setGeometry(21, top, 175, 24);
        // clicked fires only on the user's tick, not on setChecked, and the new state reaches the
        // Program setter inside RunHandler.
        connect(c, &QCheckBox::clicked, this,
                [this, set](bool on) { port_.RunHandler([&] { set(p_, on); }); });
        return c;
    };
    buzzer_ = box("Buzzer_box", "Buzzer off", 295, &SetKeyboardBuzzerOff);
    hide_ = box("CheckBox_hide", "Hide current", 346, &SetKeyboardHideCurrent);

    // "Clear" and "Exit" only ask; the test acts at its next look.
    auto button = [&](const char* name, const char* caption, int top, void (*ask)(Program&)) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(name);
        b->setGeometry(21, top, 175, 55);
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this,
                [this, ask] { port_.RunHandler([&] { ask(p_); }); });
    };
    button("Clear", "Clear", 397, &ClearKeyboardTest);
    button("BitBtn_EXIT", "Exit", 458, &StopKeyboardTest);

    port_.SetKeyboardWindow(this);
}

KeyboardWindow::~KeyboardWindow() = default;

void KeyboardWindow::ShowPair(KeyboardPair pair, Rgb color) {
    // Invalid pairs and empty slots in squares_ are ignored.
    if (!KeyboardPairValid(pair.i, pair.j)) return;
    if (ShapeWidget* square = squares_[static_cast<size_t>(KeyboardPairNumber(pair.i, pair.j))])
        square->SetFill(fonts::ToQColor(color));
}

void KeyboardWindow::ShowOptions(const KeyboardOptions& options) {
    // Signals are blocked while the test's options are copied in, so these updates send nothing
    // back to the test.
    const QSignalBlocker blockBuzzer(buzzer_);
    const QSignalBlocker blockHide(hide_);
    buzzer_->setChecked(options.buzzerOff);
    hide_->setChecked(options.hideCurrent);
}

void KeyboardWindow::ShowTest(bool shown) {
    if (shown && !isVisible()) {
        show();
        if (QGuiApplication::platformName() != "offscreen") raise();
    } else if (!shown && isVisible()) {
        hide();
    }
}

void KeyboardWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Only a show the program asks for is centred; a spontaneous show from the window system keeps
    // its place.
    if (event->spontaneous()) return;
    QRect area;
    // The window is centred over the main window while that is visible, and otherwise over the
    // screen's available area.
    if (main_ && main_->isVisible())
        area = main_->frameGeometry();
    else if (QScreen* s = screen())
        area = s->availableGeometry();
    if (area.isValid()) {
        QRect r = frameGeometry();
        r.moveCenter(area.center());
        move(r.topLeft());
    }
}

void KeyboardWindow::closeEvent(QCloseEvent* event) {
    // No close button: "Exit" ends the test, and the test closes the window.
    event->ignore();
}

}  // namespace zjig
