// TForm_MAIN: the main window. Its controls mirror the form model (through
// the Qt port); the user's choices and button presses are steps of a session
// (app/session.h), the front end's one way into the engine, taken on the
// window thread.
#pragma once

#include <functional>
#include <memory>

#include <QWidget>

#include <memory>

#include "app/session.h"

class QApplication;
class QColor;
class QRect;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QMenu;
class QPlainTextEdit;
class QPushButton;

namespace zjig {

struct Program;
class QtUiPort;
class GaugeWidget;
class RadioGroupBox;
class HexViewWindow;

// Application-wide set-up of the windows: style, font substitutes, the
// application's title.
void PrepareApplication(QApplication& app);

class MainWindow : public QWidget {
    Q_OBJECT
public:
    MainWindow(Program& p, QtUiPort& port, QWidget* parent = nullptr);

    QPlainTextEdit* Log() const { return log_; }
    GaugeWidget* Gauge() const { return gauge_; }

    // For a family's frame in the settings view (view/family_views.h).
    Program& ProgramOf() const { return p_; }
    QtUiPort& Port() const { return port_; }
    // An editable list box mirrors the form model's list of that name.
    QComboBox* Combo(const char* name, QWidget* parent, const QRect& geometry, bool editable,
                     int visibleItems);
    // The log's context menu: the text edit's own items, then the hex view's
    // (view/hex_view.h): "Show image...", "Show the last image", "Compare the
    // backup with the written image" (after a write that kept a backup),
    // "Compare two images...".
    // and, when chooseDataFolder is set, "Choose the folder of the JIG's
    // files..." (the folder dialog, then chooseDataFolder with the folder).
    std::unique_ptr<QMenu> LogMenu();
    // What a folder chosen for the JIG's files does (set where the program is
    // launched: it remembers the folder for the user).
    std::function<void(const QString& folder)> chooseDataFolder;
    // The hex view window, once one of those items has opened it.
    HexViewWindow* HexView() const { return hexView_; }
    // Runs a handler under the port's guard.
    void Run(const std::function<void()>& f);
    static void SetBackground(QWidget* w, const QColor& color);

signals:
    // The user closed the window while no job ran: the program ends.
    void closeAccepted();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void Build();
    QPushButton* Button(const char* name, const QRect& geometry, const QFont& font,
                        const QColor& textColor, void (MainWindow::*handler)());
    // The buttons' handlers.
    void BitBtn_CheckConnClick();
    void BitBtn_READClick();
    void BitBtn_WRITEClick();
    void BitBtn_SendSettingsClick();
    void BitBtn_SettingsClick();
    void BitBtn_clearClick();
    void BitBtn_ytbClick();
    void BitBtn_sup1Click();
    void BitBtn_supClick();
    // Shows one file or two in the hex view; a file that cannot be read is
    // reported in a message box.
    void ShowImages(const QString& first, const QString& second = QString());
    // The image dialog of the compare: in folder, else where the user last
    // compared (view/remembered_folders.h).
    QString ChooseImage(const QString& title, const QString& folder = {});

    Program& p_;
    QtUiPort& port_;
    // The operations of the window's controls.
    std::unique_ptr<Session> session_;
    QPlainTextEdit* log_ = nullptr;
    GaugeWidget* gauge_ = nullptr;
    HexViewWindow* hexView_ = nullptr;
    bool centred_ = false;
};

}  // namespace zjig
