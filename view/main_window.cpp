/*
 * Builds the main window's controls at fixed client coordinates, registers each with the Qt port
 * under its control name so that the port can mirror the form model into it, and sends every user
 * action through Run, which calls the handler under the port's exception guard. Choices and button
 * presses become session steps, while typing in an editable list and clicking the one-to-one box
 * write the form model directly. The log's context menu opens the hex view window, which is
 * created on first use and placed on this window's screen. Closing asks MayClose and, when it
 * agrees, emits closeAccepted. PrepareApplication sets the style, font and palette that every
 * window inherits.
 */
#include "view/main_window.h"

#include <algorithm>

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyleFactory>

#include "view/fonts.h"
#include "view/gauge.h"
#include "app/controls.h"
#include "app/main_form.h"
#include "app/program.h"
#include "app/recent_images.h"
#include "view/hex_view.h"
#include "view/family_views.h"
#include "view/qt_ui_port.h"
#include "view/widgets.h"

namespace zjig {

namespace {

// How long a hint stays up, in milliseconds, given to setToolTipDuration: 20000 keeps it for 20
// seconds.
constexpr int kHintPauseMs = 20000;

// Colours of an enabled control; a disabled one keeps the greyed look.
void SetTextColor(QWidget* w, const QColor& color) {
    QPalette pal = w->palette();
    // ButtonText is what push buttons draw, WindowText what check boxes and labels draw, and Text
    // what an edit field draws, so the same call suits any of these controls.
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
        pal.setColor(group, QPalette::ButtonText, color);
        pal.setColor(group, QPalette::WindowText, color);
        pal.setColor(group, QPalette::Text, color);
    }
    w->setPalette(pal);
}

void SetHint(QWidget* w, const char* hint) {
    // A LineComboBox shows its hint in its own way, so it gets the text through SetHint and not as
    // a tooltip; the duration is still set on the widget in both cases.
    if (auto* lines = qobject_cast<LineComboBox*>(w))
        lines->SetHint(QString::fromUtf8(hint));
    else
        w->setToolTip(QString::fromUtf8(hint));
    w->setToolTipDuration(kHintPauseMs);
}

}  // namespace

void PrepareApplication(QApplication& app) {
    fonts::InstallFontSubstitutes();
    if (QStyle* style = QStyleFactory::create("Fusion")) app.setStyle(style);
    // Menus, message boxes and dialogs in the windows' own face, not the
    // system's: under wine the system's ("MS Shell Dlg") can be missing, and
    // Qt then falls back to the first face it knows, often a serif one.
    QApplication::setFont(fonts::Calibri(15));
    QApplication::setApplicationName(QString::fromLatin1(kAppTitle));
    QApplication::setApplicationDisplayName(QString());
    // Window and Button are set without a colour group, so all groups (disabled too) share the
    // button face.
    QPalette pal = app.palette();
    pal.setColor(QPalette::Window, fonts::ButtonFace());
    pal.setColor(QPalette::Button, fonts::ButtonFace());
    app.setPalette(pal);
}

// The frame has minimise and close buttons but no maximise one, and setFixedSize below keeps the
// size at 500 x 672.
MainWindow::MainWindow(Program& p, QtUiPort& port, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      p_(p),
      port_(port),
      session_(std::make_unique<Session>(p)) {
    setObjectName(controls::kMainWindow);
    setWindowTitle(QString::fromLatin1(kAppTitle));
    setFont(fonts::Calibri(16));
    setFixedSize(500, 672);
    // Closing this window does not end the event loop by itself; whoever handles closeAccepted
    // decides that.
    setAttribute(Qt::WA_QuitOnClose, false);
    Build();
    // Only kText is mirrored: the form model can set the title, but its visible flag never shows
    // or hides the main window.
    port_.Register(controls::kMainWindow, this, mirror::kText);
    // The port's file dialogs, error boxes and questions open as children of this window.
    port_.SetDialogParent(this);
}

// Every control's handler passes through here, so an exception thrown by the engine ends up in an
// error box and never escapes into Qt's event loop.
void MainWindow::Run(const std::function<void()>& f) { port_.RunHandler(f); }

// The buttons: the operations through the session, the window's own
// actions (the view toggle, the log, the links) through the engine's
// handlers of the main window.
void MainWindow::BitBtn_CheckConnClick() { session_->Press(SessionVerb::Check); }
void MainWindow::BitBtn_READClick() { session_->Press(SessionVerb::Read); }
void MainWindow::BitBtn_WRITEClick() { session_->Press(SessionVerb::Write); }
void MainWindow::BitBtn_SendSettingsClick() { session_->Press(SessionVerb::SendSettings); }
void MainWindow::BitBtn_SettingsClick() { zjig::ToggleLogView(p_); }
void MainWindow::BitBtn_clearClick() { zjig::ClearLog(p_); }
void MainWindow::BitBtn_ytbClick() { zjig::OpenVideoGuides(p_); }
void MainWindow::BitBtn_sup1Click() { zjig::OpenSecondForum(p_); }
void MainWindow::BitBtn_supClick() { zjig::OpenFirstForum(p_); }

// Base colours an editable combo box's field and an edit's background, Button the face of a plain
// combo box; only Active and Inactive change, so a disabled control keeps the style's grey.
void MainWindow::SetBackground(QWidget* w, const QColor& color) {
    QPalette pal = w->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
        pal.setColor(group, QPalette::Base, color);
        pal.setColor(group, QPalette::Button, color);
    }
    w->setPalette(pal);
}

// With a null handler nothing is connected, and the button only mirrors the form model through the
// port.
QPushButton* MainWindow::Button(const char* name, const QRect& geometry, const QFont& font,
                                const QColor& textColor, void (MainWindow::*handler)()) {
    auto* b = new QPushButton(this);
    b->setObjectName(name);
    b->setGeometry(geometry);
    b->setFont(font);
    SetTextColor(b, textColor);
    b->setAutoDefault(false);
    if (handler)
        connect(b, &QPushButton::clicked, this,
                [this, handler] { Run([&] { (this->*handler)(); }); });
    port_.Register(name, b);
    return b;
}

QComboBox* MainWindow::Combo(const char* name, QWidget* parent, const QRect& geometry,
                             bool editable, int visibleItems) {
    // An editable box holds lines the user must read whole (motherboard
    // lines, chips); the mode selector is a plain list.
    QComboBox* c = editable ? new LineComboBox(parent) : new QComboBox(parent);
    c->setObjectName(name);
    c->setEditable(editable);
    if (editable) {
        // Enter in the edit field never adds the typed text as an item, so the items come only
        // from the form model.
        c->setInsertPolicy(QComboBox::NoInsert);
        // Typing writes the edit field's text into the model.
        connect(c->lineEdit(), &QLineEdit::textEdited, this, [this, name](const QString& text) {
            Run([&] { p_.form.SetText(name, text.toStdString()); });
        });
    }
    c->setGeometry(geometry);
    // Caps the drop-down at this many rows before it scrolls, e.g. 18 for the board list and 8 for
    // the cable list.
    c->setMaxVisibleItems(visibleItems);
    port_.Register(name, c);
    return c;
}

void MainWindow::Build() {
    const QFont calibri16 = fonts::Calibri(16);
    const QFont bold16 = fonts::Calibri(16, true);
    const QFont bold24 = fonts::Calibri(24, true);

    // Mode selector.
    auto* selector = Combo(controls::kSelector, this, QRect(8, 7, 233, 41), false, 10);
    selector->setFont(fonts::Calibri(27));
    SetBackground(selector, QColor(255, 255, 0));
    SetTextColor(selector, Qt::black);
    // activated fires only when the user picks an item, never when the port sets the index, so
    // only the user's choices reach the session.
    connect(selector, &QComboBox::activated, this,
            [this](int index) { Run([&] { session_->Choose(controls::kSelector, index); }); });

    Button(controls::kViewToggle, QRect(255, 7, 234, 41), calibri16, Qt::black,
           &MainWindow::BitBtn_SettingsClick);
    Button(controls::kCheckConnection, QRect(8, 54, 481, 42), bold16, QColor(0, 0, 255),
           &MainWindow::BitBtn_CheckConnClick);
    Button(controls::kRead, QRect(8, 102, 233, 65), bold24, QColor(0, 128, 0),
           &MainWindow::BitBtn_READClick);
    Button(controls::kWrite, QRect(256, 102, 234, 65), bold24, QColor(255, 0, 0),
           &MainWindow::BitBtn_WRITEClick);

    // The settings view: these lie under the log.
    auto* group1 = new QGroupBox(this);
    group1->setObjectName(controls::kBoardGroup);
    group1->setGeometry(8, 195, 481, 142);
    port_.Register(controls::kBoardGroup, group1);

    auto* mb = Combo(controls::kBoardList, this, QRect(24, 224, 449, 27), true, 18);
    SetBackground(mb, fonts::MoneyGreen());
    SetHint(mb, "Please select motherboard you used");
    connect(mb, &QComboBox::activated, this,
            [this](int index) { Run([&] { session_->Choose(controls::kBoardList, index); }); });

    auto* ffc = Combo(controls::kCableList, this, QRect(24, 257, 153, 27), true, 8);
    SetBackground(ffc, fonts::MoneyGreen());
    SetHint(ffc,
            "Please select FFC cable you used\n(number of contacts on the keyboard connector)");
    connect(ffc, &QComboBox::activated, this,
            [this](int index) { Run([&] { session_->Choose(controls::kCableList, index); }); });

    // clicked (not toggled) is used so that the port's setChecked never writes back into the
    // model.
    auto* oneToOne = new QCheckBox(this);
    oneToOne->setObjectName(controls::kOneToOne);
    oneToOne->setGeometry(24, 290, 409, 36);
    SetTextColor(oneToOne, QColor(255, 0, 0));
    SetHint(oneToOne,
            "SET if  1 contact the programmer is \nconnected to the 1 contact MB\n(forvard or "
            "reverse cable, etc.)");
    connect(oneToOne, &QCheckBox::clicked, this,
            [this](bool on) { Run([&] { p_.form.SetChecked(controls::kOneToOne, on); }); });
    port_.Register(controls::kOneToOne, oneToOne);

    auto* radio = new RadioGroupBox(" Select for external board ", 3, this);
    radio->setObjectName(controls::kExternalBoard);
    radio->setGeometry(8, 343, 481, 50);
    connect(radio, &RadioGroupBox::itemClicked, this,
            [this](int index) { Run([&] { session_->Choose(controls::kExternalBoard, index); }); });
    port_.Register(controls::kExternalBoard, radio);

    // The families' own frames (the MEC frame).
    AddFamilyFrames(*this, p_);

    Button(controls::kClearLog, QRect(393, 494, 80, 26), calibri16, Qt::black,
           &MainWindow::BitBtn_clearClick);
    Button(controls::kSendSettings, QRect(24, 543, 449, 50), bold24, Qt::black,
           &MainWindow::BitBtn_SendSettingsClick);

    // The log, on top of the settings view.
    log_ = new QPlainTextEdit(this);
    log_->setObjectName(controls::kLog);
    // The log covers 173..608 down, over the group box, the radio group, the clear button (494)
    // and the send-settings button (543..593); showing or hiding it through the form model
    // switches between the log and the settings view.
    log_->setGeometry(8, 173, 481, 435);
    log_->setReadOnly(true);
    log_->setUndoRedoEnabled(false);
    log_->setFont(fonts::CourierNew(15));
    // With WidgetWidth wrapping, a scroll bar that came and went would change the wrap width and
    // rewrap the text; keeping it always on holds the width fixed.
    log_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    log_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    log_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    log_->viewport()->setCursor(Qt::CrossCursor);
    {
        // Without a colour group the Base and Text colours hold in every state, so the read-only
        // log keeps the button face and black text.
        QPalette pal = log_->palette();
        pal.setColor(QPalette::Base, fonts::ButtonFace());
        pal.setColor(QPalette::Text, Qt::black);
        log_->setPalette(pal);
    }
    // Widgets made later are drawn above earlier ones, but raise also lifts the log above anything
    // AddFamilyFrames added in the same area.
    log_->raise();
    // Its context menu adds the hex view's items to the text edit's own.
    log_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(log_, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        // exec is modal, so the menu is used up when it returns and the unique_ptr then deletes
        // it.
        const std::unique_ptr<QMenu> menu = LogMenu();
        menu->exec(log_->viewport()->mapToGlobal(pos));
    });
    port_.Register(controls::kLog, log_);
    // The port writes the log entries into this view and clears it; the gauge below gets the same
    // treatment through SetGauge.
    port_.SetLogView(log_);

    gauge_ = new GaugeWidget(this);
    gauge_->setObjectName("Gauge1");
    gauge_->setGeometry(8, 614, 481, 19);
    port_.SetGauge(gauge_);

    Button("BitBtn_ytb", QRect(8, 639, 164, 25), bold16, Qt::black, &MainWindow::BitBtn_ytbClick);
    Button("BitBtn_sup1", QRect(178, 639, 153, 25), bold16, Qt::black,
           &MainWindow::BitBtn_sup1Click);
    Button("BitBtn_sup", QRect(337, 639, 153, 25), bold16, Qt::black, &MainWindow::BitBtn_supClick);
}

std::unique_ptr<QMenu> MainWindow::LogMenu() {
    // createStandardContextMenu hands the menu to the caller, so it is wrapped at once and
    // returned by unique_ptr.
    std::unique_ptr<QMenu> menu(log_->createStandardContextMenu());
    menu->setObjectName("LogMenu");
    menu->addSeparator();
    // The recent paths are read once here; the menu shows them as they were when it opened.
    const RecentImages recent = session_->Recent();
    // Each action uses this window as its connection context, so its lambda is dropped if the
    // window goes away first.
    auto item = [&](const char* name, const QString& text, bool enabled, auto action) {
        QAction* a = menu->addAction(text);
        a->setObjectName(name);
        a->setEnabled(enabled);
        connect(a, &QAction::triggered, this, action);
    };
    item("ShowImage", QString::fromUtf8("Show image\u2026"), true, [this] {
        const QString file = ChooseImage("Show image");
        if (!file.isEmpty()) ShowImages(file);
    });
    // With no last image the item is disabled under a generic text; otherwise it names only the
    // file, e.g. "Show the last image (dump.bin)".
    const QString last = QString::fromStdString(recent.last);
    item("ShowLastImage",
         last.isEmpty() ? QStringLiteral("Show the last image")
                        : "Show the last image (" + QFileInfo(last).fileName() + ")",
         !last.isEmpty(), [this, last] { ShowImages(last); });
    const QString backup = QString::fromStdString(recent.backup);
    const QString written = QString::fromStdString(recent.written);
    // Enabled only when both a backup path and a written path are known.
    item("CompareBackup", QStringLiteral("Compare the backup with the written image"),
         !backup.isEmpty() && !written.isEmpty(),
         [this, backup, written] { ShowImages(backup, written); });
    // Cancelling the first choice ends the compare; cancelling the second shows nothing.
    item("CompareImages", QString::fromUtf8("Compare two images\u2026"), true, [this] {
        const QString first = ChooseImage("Compare two images: the first");
        if (first.isEmpty()) return;
        // The second opens where the first was found.
        const QString second =
            ChooseImage("Compare two images: the second", QFileInfo(first).absolutePath());
        if (!second.isEmpty()) ShowImages(first, second);
    });
    // An empty std::function leaves this item out entirely, separator included.
    if (chooseDataFolder) {
        menu->addSeparator();
        // Not while a job runs: the job reads its files from the folder.
        item("ChooseDataFolder", QString::fromUtf8("Choose the folder of the JIG's files\u2026"),
             p_.CurrentJob.Idle(), [this] {
                 const QString folder = QFileDialog::getExistingDirectory(
                     this, QStringLiteral("The folder that holds the JIG's files"),
                     QString::fromStdWString(p_.dataDir.wstring()));
                 if (!folder.isEmpty()) chooseDataFolder(folder);
             });
    }
    return menu;
}

QString MainWindow::ChooseImage(const QString& title, const QString& folder) {
    // The folder last used to compare, else the last read's (never a backup's
    // on its own), else the data folder.
    QString start = folder;
    // A folder passed by the caller wins; only without one are the remembered folder and its
    // fallbacks consulted.
    if (start.isEmpty()) {
        const QString read = QString::fromStdString(session_->Recent().read);
        start = port_.folders.StartFolder(
            folder_kinds::kCompare, read.isEmpty() ? QString::fromStdWString(p_.dataDir.wstring())
                                                   : QFileInfo(read).absolutePath());
    }
    const QString chosen = QFileDialog::getOpenFileName(
        this, title, start, "Images (*.bin *.rom *.img);;All files (*)");
    // Only an accepted choice is remembered; a cancel leaves the compare folder as it was.
    if (!chosen.isEmpty()) port_.folders.RememberFolderOf(folder_kinds::kCompare, chosen);
    return chosen;
}

namespace {

// Sizes and moves window (not yet shown) so that its frame lies on the
// screen of anchor, centred on anchor's frame where the screen allows. The
// frame's margins are taken from anchor's, which is shown.
void PlaceOnScreenOf(QWidget& window, const QWidget& anchor) {
    // Without a screen the window keeps its size and position.
    QScreen* screen = anchor.screen();
    if (!screen) return;
    const QRect available = screen->availableGeometry();
    const QRect anchorFrame = anchor.frameGeometry();
    // The frame's extra size, e.g. a 502 x 702 frame around a 500 x 672 client gives margins of 2
    // x 30.
    const QSize margins(anchorFrame.width() - anchor.width(),
                        anchorFrame.height() - anchor.height());
    const QSize fits = available.size() - margins;
    // The window shrinks only as far as needed for its frame to fit in the available area; a
    // smaller window keeps its size.
    window.resize(window.size().boundedTo(fits));
    QRect frame(QPoint(0, 0), window.size() + margins);
    frame.moveCenter(anchorFrame.center());
    // The top-left corner stays on the screen even for a window larger than it.
    auto within = [](int v, int low, int high) { return std::max(low, std::min(v, high)); };
    // within clamps v to [low, high] with max taken last, so when high < low (a frame wider than
    // the screen) low wins and the left edge stays on screen; e.g. available 0..1919 and a
    // 600-wide frame allow left from 0 to 1320.
    frame.moveLeft(within(frame.left(), available.left(), available.right() + 1 - frame.width()));
    frame.moveTop(within(frame.top(), available.top(), available.bottom() + 1 - frame.height()));
    window.move(frame.topLeft());
}

}  // namespace

void MainWindow::ShowImages(const QString& first, const QString& second) {
    // The hex view is created once with this window as parent and kept; later calls reuse it.
    if (!hexView_) hexView_ = new HexViewWindow(this);
    QString why;
    // An empty second file means one image is shown; two mean a compare.
    const bool shown = second.isEmpty() ? hexView_->OpenFile(first, &why)
                                        : hexView_->CompareFiles(first, second, &why);
    if (!shown) {
        // why holds the hex view's own reason, shown under the fixed first line.
        QMessageBox::warning(this, "Hex view", "The image cannot be shown.\n" + why);
        return;
    }
    // Opened the first time (or again after a close): wholly on the screen
    // that holds this window, centred on it as far as the screen allows.
    if (!hexView_->isVisible()) PlaceOnScreenOf(*hexView_, *this);
    hexView_->show();
    // raise and activateWindow bring an open view to the front when another image is shown in it.
    hexView_->raise();
    hexView_->activateWindow();
}

void MainWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // centred_ limits the centring to the first show; later shows keep the position the user gave
    // the window.
    if (centred_) return;
    centred_ = true;
    if (QScreen* screen = this->screen()) {
        QRect frame = frameGeometry();
        // frameGeometry is used after the base showEvent, so the frame's own size is counted in
        // the centring.
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

void MainWindow::closeEvent(QCloseEvent* event) {
    bool mayClose = false;
    // MayClose runs under the guard: if it throws, an error box appears and mayClose stays false,
    // so the window stays open.
    Run([&] { mayClose = MayClose(p_); });
    if (!mayClose) {
        // A job owns the link: the window stays open (the log says why).
        event->ignore();
        return;
    }
    event->accept();
    // Only an accepted close emits closeAccepted, the program's signal to end.
    emit closeAccepted();
}

}  // namespace zjig
