/*
 * Builds the pop-up that asks for the reset button: a fixed 445 x 82 frameless window that stays
 * on top, filled yellow, with one label whose font shrinks until the text fits. A 500 ms timer,
 * started in the constructor and never stopped, flips the label between red and black. The port
 * mirrors only its visibility, so the form model shows and hides it; the window refuses the user's
 * close.
 */
#include "view/message_window.h"

#include <QCloseEvent>
#include <QFontMetrics>

#include "app/controls.h"
#include "view/fonts.h"
#include "view/qt_ui_port.h"

namespace zjig {

namespace {
void SetLabelColor(QLabel* label, const QColor& color) {
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, color);
    label->setPalette(pal);
}
}  // namespace

// The parent is null, so the pop-up is a top-level window of its own; main_ is kept only to centre
// it on each show.
MessageWindow::MessageWindow(QtUiPort& port, QWidget* mainWindow)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      main_(mainWindow) {
    setObjectName(controls::kMessageWindow);
    setFixedSize(445, 82);
    setAttribute(Qt::WA_QuitOnClose, false);
    // Without autoFillBackground the yellow Window colour would not be painted behind the label.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(255, 255, 0));
    setPalette(pal);

    label_ = new QLabel("Please push reset button!", this);
    label_->setObjectName("Label1");
    label_->setGeometry(24, 16, 396, 42);
    // Tahoma 35 px; a wider stand-in font is made smaller until the text fits.
    QFont font = fonts::Tahoma(35);
    // Shrinks one pixel at a time and stops at 12 pixels even if the text is still wider than the
    // label.
    while (font.pixelSize() > 12 &&
           QFontMetrics(font).horizontalAdvance(label_->text()) > label_->width())
        font.setPixelSize(font.pixelSize() - 1);
    label_->setFont(font);
    SetLabelColor(label_, QColor(255, 0, 0));

    // Timer1 runs while the window exists, shown or not.
    timer_.setObjectName("Timer1");
    timer_.setInterval(500);
    connect(&timer_, &QTimer::timeout, this, &MessageWindow::Timer1Timer);
    timer_.start();

    port.Register(controls::kMessageWindow, this, mirror::kVisible);
}

void MessageWindow::Timer1Timer() {
    // Only the exact red becomes black; any other colour becomes red.
    const QColor now = label_->palette().color(QPalette::WindowText);
    SetLabelColor(label_, now == QColor(255, 0, 0) ? QColor(0, 0, 0) : QColor(255, 0, 0));
}

void MessageWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (main_) {
        QRect r = geometry();
        r.moveCenter(main_->frameGeometry().center());
        move(r.topLeft());
    }
}

void MessageWindow::closeEvent(QCloseEvent* event) {
    // The update job shows and closes the pop-up; the user cannot.
    event->ignore();
}

}  // namespace zjig
