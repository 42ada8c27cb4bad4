// The main window: its controls after start, the control states, the mode
// selection, READ and WRITE without a JIG, the small handlers, closing while
// a job runs, exceptions in handlers and the file dialogs.
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QGroupBox>
#include <QAbstractItemView>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <QFile>

#include <atomic>
#include <future>
#include <memory>
#include <map>
#include <thread>

#include "chips/ene/ene.h"
#include "chips/edid/edid.h"
#include "view/gauge.h"
#include "view/widgets.h"
#include "tests/gui/gui_fixture.h"

using namespace zjig;
using namespace zjig::test;

namespace {

// Answers the next modal dialog of type T with f, recording that it came.
template <class T>
class ModalAnswer {
public:
    // A 10 ms timer looks at the active modal widget. The first time it is a T, the timer counts
    // it, stops, so f runs once, and then calls f. Build the object before the call that opens the
    // dialog: that call blocks in the dialog's own event loop, and the timer fires inside it.
    explicit ModalAnswer(std::function<void(T*)> f) : f_(std::move(f)) {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (auto* w = qobject_cast<T*>(QApplication::activeModalWidget())) {
                ++seen;
                timer_.stop();
                f_(w);
            }
        });
        timer_.start();
    }
    // Stays 0 when no modal T came, and cannot go past 1 because the timer stops at the first
    // match.
    int seen = 0;

private:
    std::function<void(T*)> f_;
    QTimer timer_;
};

// Types a path into a file dialog's name field, as the user does.
void TypeFileName(QFileDialog* d, const QString& path) {
    // selectFile sets the dialog's choice. The fileNameEdit field exists only in Qt's own widget
    // dialog; its text is set too when found, so accept reads the path the way a typed one is
    // read.
    d->selectFile(path);
    if (auto* edit = d->findChild<QLineEdit*>("fileNameEdit")) edit->setText(path);
}

// The order matters: each character of the expected strings in uiStates_data stands for the
// control at the same index, 11 controls for 11 characters.
const char* const kStateControls[] = {
    "BitBtn_Settings",      "BitBtn_READ",         "BitBtn_WRITE",           "ComboBox_MB",
    "ComboBox_FFC",         "BitBtn_SendSettings", "CheckBox_OneToOne",      "BitBtn_CheckConn",
    "RadioGroup_EXT_BOARD", "ComboBox_MEC_CHIP",   "ComboBox_MEC_flash_info"};

}  // namespace

class MainWindowTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { PrepareApplication(*qApp); }
    void menusAndMessageBoxesUseTheWindowsFace();

    void linesReadWholeBeforeSending_data();
    void linesReadWholeBeforeSending();

    void controlsAfterStart_data();
    void controlsAfterStart();
    void windowAfterStart();
    void logLiesOverTheSettingsView();
    void uiStates_data();
    void uiStates();
    void modeSelectionLogsPurpleBanner();
    void externalBoardMode();
    void readWriteWithoutJig_data();
    void readWriteWithoutJig();
    void viewSettingsAndClearLog();
    void webLinks();
    void listChoicesGoToTheModelAndFireHandlers();
    void listLinesThatAreNotUtf8AreShownByteForByte();
    void closeRefusedWhileJobRuns();
    void exceptionInHandlerShownAndProgramGoesOn();
    void fileDialogs();
    void nameFilters_data();
    void nameFilters();
};

void MainWindowTest::controlsAfterStart_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("enabled");

    auto row = [](const char* name, QRect g, const char* caption, bool enabled) {
        QTest::newRow(name) << QString(name) << g << QString::fromUtf8(caption) << enabled;
    };
    // The caption with four leading spaces is the mode list's first item, shown before any mode is
    // chosen.
    row("CBox_Selector", {8, 7, 233, 41}, "    Select mode", true);
    row("BitBtn_Settings", {255, 7, 234, 41}, "View Settings/Log", false);
    row("BitBtn_CheckConn", {8, 54, 481, 42}, "Check connection", true);
    row("BitBtn_READ", {8, 102, 233, 65}, "READ", false);
    row("BitBtn_WRITE", {256, 102, 234, 65}, "WRITE", false);
    row("RichEdit", {8, 173, 481, 435}, "", true);
    row("GroupBox1", {8, 195, 481, 142}, " Settings  for MB via FFC cable ", true);
    row("ComboBox_MB", {24, 224, 449, 27}, "Select MB", false);
    row("ComboBox_FFC", {24, 257, 153, 27}, "FFC pins", false);
    row("CheckBox_OneToOne", {24, 290, 409, 36}, "   << 1 pin JIG connected to 1 pin kb_conn MB",
        false);
    row("RadioGroup_EXT_BOARD", {8, 343, 481, 50}, " Select for external board ", false);
    row("GroupBoxMEC", {8, 399, 481, 73}, " Settings for MEC chip", true);
    // This list sits inside GroupBoxMEC, so its geometry is relative to that group and not to the
    // window.
    row("ComboBox_MEC_CHIP", {16, 32, 177, 27}, "", false);
    row("ComboBox_MEC_flash_info", {272, 33, 177, 27}, "", false);
    row("BitBtn_clear", {393, 494, 80, 26}, "Clear log", true);
    row("BitBtn_SendSettings", {24, 543, 449, 50}, "Send settings to the programmer", false);
    row("Gauge1", {8, 614, 481, 19}, "0%", true);
    for (const auto& link : WebLinks()) {
        // The map gives the geometry of each link button by name. at() throws std::out_of_range
        // for a link not listed here, so a new link needs its place added.
        const std::map<std::string, QRect> at = {{"BitBtn_ytb", {8, 639, 164, 25}},
                                                 {"BitBtn_sup1", {178, 639, 153, 25}},
                                                 {"BitBtn_sup", {337, 639, 153, 25}}};
        row(link.control, at.at(link.control), link.caption, true);
    }
}

void MainWindowTest::controlsAfterStart() {
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QFETCH(QString, caption);
    QFETCH(bool, enabled);
    GuiProgram g;
    QWidget* w = g.Find(name.toLatin1().constData());
    // The control is checked for null before any member is read.
    QVERIFY2(w, qPrintable("no control " + name));
    QCOMPARE(w->geometry(), geometry);
    QCOMPARE(w->isEnabled(), enabled);
    QVERIFY(w->isVisible());

    QString shown;
    // The caption is read according to the widget's type. A widget of none of these types, such as
    // the log, leaves shown empty, which matches its empty caption.
    if (auto* b = qobject_cast<QAbstractButton*>(w))
        shown = b->text();
    else if (auto* c = qobject_cast<QComboBox*>(w))
        shown = c->currentText();
    else if (auto* gb = qobject_cast<QGroupBox*>(w))
        shown = gb->title();
    else if (auto* gauge = qobject_cast<GaugeWidget*>(w))
        shown = gauge->PercentText();
    QCOMPARE(shown, caption);
}

void MainWindowTest::windowAfterStart() {
    GuiProgram g;
    QWidget* main = g.main.get();
    QCOMPARE(main->size(), QSize(500, 672));
    // Equal minimum and maximum sizes keep the window from being resized.
    QCOMPARE(main->minimumSize(), main->maximumSize());
    // The version must be four groups of digits joined by dots.
    QVERIFY(QRegularExpression(R"(^\d+\.\d+\.\d+\.\d+$)")
                .match(QString::fromStdString(g.p().programVersion))
                .hasMatch());
    QCOMPARE(main->windowTitle(), "Zoltrav JIG ver. " +
                                      QString::fromStdString(g.p().programVersion) +
                                      "    (only for pcb ver. 3.X)");
    QVERIFY(!(main->windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(main->windowFlags() & Qt::WindowMinimizeButtonHint);

    // Only the main window is shown at start.
    QVERIFY(!g.message->isVisible());
    QVERIFY(!g.ene->isVisible());
    QVERIFY(!g.keyboard->isVisible());
    QVERIFY(!g.mec->isVisible());

    // Lists and check box as they start.
    auto* selector = g.Find<QComboBox>("CBox_Selector");
    const std::vector<std::string> modeItems = {
        "    Select mode", "EDID (LCD)",    "Keyboard test", "Nuvoton SPI",   "Nuvoton JTAG",
        "ENE  (KB90XX)",   "ITE  (IT8XXX)", "MEC JTAG",      "External board"};
    // Nine modes. Other tests pick them by index: 1 is EDID, 3 Nuvoton SPI, 8 External board.
    QCOMPARE(selector->count(), 9);
    for (int i = 0; i < selector->count(); ++i)
        QCOMPARE(selector->itemText(i), QString::fromStdString(modeItems[static_cast<size_t>(i)]));
    QVERIFY(!selector->isEditable());
    QCOMPARE(selector->maxVisibleItems(), 10);
    QCOMPARE(selector->font().pixelSize(), 27);
    QCOMPARE(selector->palette().color(QPalette::Active, QPalette::Button), QColor(255, 255, 0));
    auto* ffc = g.Find<QComboBox>("ComboBox_FFC");
    QCOMPARE(ffc->count(), static_cast<int>(kCableItems.size()));
    QCOMPARE(ffc->currentIndex(), 0);
    QVERIFY(ffc->isEditable());
    QCOMPARE(ffc->palette().color(QPalette::Active, QPalette::Base), QColor(192, 220, 192));
    QCOMPARE(g.Find<QComboBox>("ComboBox_MB")->maxVisibleItems(), 18);
    QCOMPARE(g.Find<QComboBox>("ComboBox_MEC_flash_info")->maxVisibleItems(), 3);
    QVERIFY(g.Find<QCheckBox>("CheckBox_OneToOne")->isChecked());
    auto* radio = g.Find<RadioGroupBox>("RadioGroup_EXT_BOARD");
    QCOMPARE(radio->Items(), QStringList({"ENE", "ITE", "Nuvoton"}));
    // -1 means no radio button is chosen at start.
    QCOMPARE(radio->ItemIndex(), -1);
    QCOMPARE(g.Find("ComboBox_MEC_CHIP")->parentWidget()->objectName(), QString("GroupBoxMEC"));

    // Fonts and colours of the main buttons and the log.
    auto* read = g.Find<QPushButton>("BitBtn_READ");
    QVERIFY(read->font().bold());
    QCOMPARE(read->font().pixelSize(), 24);
    QCOMPARE(read->palette().color(QPalette::Active, QPalette::ButtonText), QColor(0, 128, 0));
    QCOMPARE(g.Find<QPushButton>("BitBtn_WRITE")
                 ->palette()
                 .color(QPalette::Active, QPalette::ButtonText),
             QColor(255, 0, 0));
    QCOMPARE(g.Find<QPushButton>("BitBtn_CheckConn")
                 ->palette()
                 .color(QPalette::Active, QPalette::ButtonText),
             QColor(0, 0, 255));
    QCOMPARE(main->font().family(), QString("Calibri"));
    QCOMPARE(main->font().pixelSize(), 16);
    QCOMPARE(g.Log()->font().family(), QString("Courier New"));
    QCOMPARE(g.Log()->font().pixelSize(), 15);
    QVERIFY(g.Log()->isReadOnly());
    QCOMPARE(g.Log()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QCOMPARE(g.Log()->viewport()->cursor().shape(), Qt::CrossCursor);

    // Hints.
    QCOMPARE(
        g.Find("CheckBox_OneToOne")->toolTip(),
        QString("SET if  1 contact the programmer is \nconnected to the 1 contact MB\n(forvard or "
                "reverse cable, etc.)"));
    QCOMPARE(g.Find("ComboBox_MB")->toolTip(), QString("Please select motherboard you used"));
    QCOMPARE(
        g.Find("ComboBox_FFC")->toolTip(),
        QString(
            "Please select FFC cable you used\n(number of contacts on the keyboard connector)"));
    QCOMPARE(g.Find("ComboBox_MB")->toolTipDuration(), 20000);
}

void MainWindowTest::logLiesOverTheSettingsView() {
    GuiProgram g;
    // (100, 230) lies inside both GroupBox1 (8..489, 195..337) and the log (8..489, 173..608).
    // childAt gives the deepest widget, so ownerAt walks up to the window's direct child to find
    // which control takes the point.
    const QPoint inGroup(100, 230);  // inside GroupBox1 and the log
    auto ownerAt = [&](QPoint p) {
        QWidget* w = g.main->childAt(p);
        while (w && w->parentWidget() != g.main.get()) w = w->parentWidget();
        return w ? w->objectName() : QString();
    };
    QCOMPARE(ownerAt(inGroup), QString("RichEdit"));
    g.p().form.SetVisible("RichEdit", false);
    g.Settle();
    // With the log hidden, the same point lands in ComboBox_MB (24..473, 224..251), which is
    // itself a direct child of the window. (420, 505) lies in BitBtn_clear (393..473, 494..520).
    QCOMPARE(ownerAt(inGroup), QString("ComboBox_MB"));
    QCOMPARE(ownerAt(QPoint(420, 505)), QString("BitBtn_clear"));
}

void MainWindowTest::uiStates_data() {
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>(
        "expected");                   // per control of kStateControls: 1 on, 0 off, - unchanged
    QTest::addColumn<QString>("log");  // "hidden" or "-"
    QTest::newRow("ALL OFF") << "ALL OFF"
                             << "00000001000"
                             << "-";
    QTest::newRow("ENE_ITE_ON") << "ENE_ITE_ON"
                                << "1001101----"
                                << "hidden";
    QTest::newRow("NUVOTON_JTAG") << "NUVOTON_JTAG"
                                  << "1001011----"
                                  << "hidden";
    QTest::newRow("RD_WR_ON") << "RD_WR_ON"
                              << "-11--------"
                              << "-";
    QTest::newRow("RD_WR_OFF") << "RD_WR_OFF"
                               << "-00--------"
                               << "-";
    QTest::newRow("NUVOTON_SPI_ON") << "NUVOTON_SPI_ON"
                                    << "0110000----"
                                    << "-";
    QTest::newRow("unknown name") << "SOMETHING"
                                  << "-----------"
                                  << "-";
}

void MainWindowTest::uiStates() {
    QFETCH(QString, state);
    QFETCH(QString, expected);
    QFETCH(QString, log);
    GuiProgram g;
    auto& form = g.p().form;
    form.SetItems("ComboBox_MB", {"Select MB", "board A", "board B"});
    // Both starting points, so that "unchanged" is seen either way.
    for (bool start : {true, false}) {
        for (const char* c : kStateControls) form.SetEnabled(c, start);
        form.SetVisible("RichEdit", true);
        // Both lists start away from their first item, so a state that resets them shows it. Only
        // NUVOTON_JTAG is expected to set both back to index 0.
        form.SetItemIndex("ComboBox_MB", 2);
        form.SetItemIndex("ComboBox_FFC", 3);
        g.Settle();
        // An unknown name gives no state, and nothing is applied.
        if (auto s = UiStateFromName(state.toStdString())) ApplyUiState(g.p(), *s);
        g.Settle();
        for (int i = 0; i < expected.size(); ++i) {
            const QChar e = expected[i];
            const bool want = e == '-' ? start : e == '1';
            QWidget* w = g.Find(kStateControls[i]);
            QVERIFY2(
                w->isEnabled() == want,
                qPrintable(QString("%1 in %2 from %3").arg(kStateControls[i], state).arg(start)));
        }
        QCOMPARE(g.Log()->isHidden(), log == "hidden");
        const bool firstItems = state == "NUVOTON_JTAG";
        QCOMPARE(g.Find<QComboBox>("ComboBox_MB")->currentIndex(), firstItems ? 0 : 2);
        QCOMPARE(g.Find<QComboBox>("ComboBox_MB")->currentText(),
                 firstItems ? "Select MB" : "board B");
        QCOMPARE(g.Find<QComboBox>("ComboBox_FFC")->currentIndex(), firstItems ? 0 : 3);
    }
}

void MainWindowTest::modeSelectionLogsPurpleBanner() {
    GuiProgram g;
    // A nonzero progress before the choice makes the gauge's return to 0% after it observable.
    g.p().gauge.SetProgress(40);
    g.Settle();
    auto* selector = g.Find<QComboBox>("CBox_Selector");
    GuiProgram::UserPicks(selector, 1);  // "EDID (LCD)"
    g.Settle();

    QCOMPARE(g.p().form.ItemIndex("CBox_Selector"), 1);
    const std::string version = g.p().programVersion;
    // Three purple lines: a separator, the version and the chosen mode.
    const auto expected = GuiProgram::ExpectedRuns({
        {"================================\n", colors::Purple},
        {"Soft version  --> " + version + "\n", colors::Purple},
        {"Mode selected --> EDID (LCD)\n", colors::Purple},
    });
    const auto runs = g.LogRuns();
    QVERIFY2(runs == expected, qPrintable(Describe(runs)));
    QCOMPARE(g.LogText(),
             QString::fromStdString("================================\nSoft version  --> " +
                                    version + "\nMode selected --> EDID (LCD)\n"));
    // EDID: the log stays in view and READ and WRITE open.
    QVERIFY(!g.Log()->isHidden());
    QVERIFY(g.Find("BitBtn_READ")->isEnabled());
    QVERIFY(g.Find("BitBtn_WRITE")->isEnabled());
    QCOMPARE(g.main->Gauge()->PercentText(), QString("0%"));

    // Choosing again appends a second banner.
    GuiProgram::UserPicks(selector, 3);  // "Nuvoton SPI"
    g.Settle();
    QVERIFY(g.LogText().contains("Mode selected --> Nuvoton SPI\n"));
    // Two separators show that the second banner is appended to the first, not put in its place.
    QCOMPARE(g.LogText().count("================================\n"), 2);
    // Matches the NUVOTON_SPI_ON row: Settings off, READ and WRITE on.
    QVERIFY(!g.Find("BitBtn_Settings")->isEnabled());
    QVERIFY(g.Find("BitBtn_READ")->isEnabled());
}

void MainWindowTest::externalBoardMode() {
    GuiProgram g;
    GuiProgram::UserPicks(g.Find<QComboBox>("CBox_Selector"), 8);  // "External board"
    g.Settle();
    QVERIFY(!g.Find("BitBtn_CheckConn")->isEnabled());
    QVERIFY(g.Find("RadioGroup_EXT_BOARD")->isEnabled());
    // The log is hidden, uncovering GroupBox1 with its settings.
    QVERIFY(g.Log()->isHidden());
    QVERIFY(g.Find("GroupBox1")->isVisible());
}

void MainWindowTest::readWriteWithoutJig_data() {
    QTest::addColumn<QString>("button");
    QTest::newRow("READ") << "BitBtn_READ";
    QTest::newRow("WRITE") << "BitBtn_WRITE";
}

void MainWindowTest::readWriteWithoutJig() {
    QFETCH(QString, button);
    GuiProgram g(/*withJig=*/false);
    GuiProgram::UserPicks(g.Find<QComboBox>("CBox_Selector"), 1);  // EDID opens READ and WRITE
    g.Settle();
    // Set before the click, so that it reads false afterwards shows the failed job cleared it.
    g.p().SettingsSent = true;
    QVERIFY(g.Find(qPrintable(button))->isEnabled());
    // Emptying the log removes the mode banner, so only the error line can remain.
    g.Log()->clear();

    QTest::mouseClick(g.Find(qPrintable(button)), Qt::LeftButton);
    g.Settle();

    const auto runs = g.LogRuns();
    // Both rows expect the same line ending in "(READ)", whichever button was clicked.
    QVERIFY2(
        runs == GuiProgram::ExpectedRuns({{"Error communication to JIG (READ)\n", colors::Red}}),
        qPrintable(Describe(runs)));
    QCOMPARE(g.LogText(), QString("Error communication to JIG (READ)\n"));
    // Back to the start state.
    QCOMPARE(g.Find<QComboBox>("CBox_Selector")->currentText(), QString("    Select mode"));
    QVERIFY(!g.p().SettingsSent);
    QVERIFY(!g.Find("BitBtn_READ")->isEnabled());
    QVERIFY(!g.Find("BitBtn_WRITE")->isEnabled());
    QVERIFY(!g.Find("BitBtn_Settings")->isEnabled());
    QVERIFY(g.Find("BitBtn_CheckConn")->isEnabled());
    QVERIFY(g.Find("CBox_Selector")->isEnabled());
    QVERIFY(!g.ene->isVisible());
    QVERIFY(g.p().CurrentJob.Idle());
}

void MainWindowTest::viewSettingsAndClearLog() {
    GuiProgram g;
    g.p().form.SetEnabled("BitBtn_Settings", true);
    AppendLog(g.p(), "some line\n", colors::Blue);
    g.Settle();
    QCOMPARE(g.LogText(), QString("some line\n"));

    // Each click on BitBtn_Settings turns the log's visibility over, and the model's "RichEdit"
    // flag follows the widget. Showing the log again gives it the focus.
    QTest::mouseClick(g.Find("BitBtn_Settings"), Qt::LeftButton);
    g.Settle();
    QVERIFY(g.Log()->isHidden());
    QVERIFY(!g.p().form.Visible("RichEdit"));
    QTest::mouseClick(g.Find("BitBtn_Settings"), Qt::LeftButton);
    g.Settle();
    QVERIFY(!g.Log()->isHidden());
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(g.Log()));

    // "Clear log" sits in the settings view.
    QTest::mouseClick(g.Find("BitBtn_Settings"), Qt::LeftButton);
    g.Settle();
    QTest::mouseClick(g.Find("BitBtn_clear"), Qt::LeftButton);
    g.Settle();
    QCOMPARE(g.LogText(), QString());
    AppendLog(g.p(), "after\n", colors::Black);
    g.Settle();
    QCOMPARE(g.LogText(), QString("after\n"));
}

void MainWindowTest::webLinks() {
    GuiProgram g;
    for (const auto& link : WebLinks()) {
        // The recorded links are emptied before each click, so each button must add exactly one
        // link, and it must be https.
        g.urls.clear();
        QTest::mouseClick(g.Find(link.control), Qt::LeftButton);
        g.Settle();
        QCOMPARE(g.urls.size(), size_t{1});
        QCOMPARE(g.urls[0], QString::fromLatin1(link.url));
        QVERIFY(g.urls[0].startsWith("https://"));
    }
}

void MainWindowTest::listChoicesGoToTheModelAndFireHandlers() {
    GuiProgram g;
    std::map<std::string, int> fired;
    std::map<std::string, std::string> seenText;
    // Each event by the control whose choice raises it.
    const std::pair<const char*, Event> events[] = {
        {"ComboBox_MB", Event::BoardChosen},
        {"ComboBox_FFC", Event::CableChosen},
        {"RadioGroup_EXT_BOARD", Event::ExternalBoardChosen},
        {"BitBtn_SendSettings", Event::SendSettings}};
    for (const auto& [h, e] : events) {
        // h is captured by value, so each handler keeps its own control's name. The handler
        // records its call count and the model's text for that control at the moment it runs.
        g.p().handlers.On(e, [&, h](Program& p) {
            ++fired[h];
            seenText[h] = p.form.Text(h);
        });
    }
    auto& form = g.p().form;
    form.SetItems("ComboBox_MB",
                  {"Select MB", "LA-8681P (JKB1) KSO3=18 KSI4=5 KSI7=2 KSI6=3 KSI5=6"});
    form.SetItems("ComboBox_MEC_CHIP", {"Select chip", "MEC1609"});
    // A stale item is placed first, so the MEC chip handler's emptying of the region list can be
    // seen.
    form.SetItems("ComboBox_MEC_flash_info", {"left from before"});
    for (const char* c :
         {"ComboBox_MB", "ComboBox_FFC", "RadioGroup_EXT_BOARD", "BitBtn_SendSettings",
          "ComboBox_MEC_CHIP", "ComboBox_MEC_flash_info", "CheckBox_OneToOne"})
        form.SetEnabled(c, true);
    // The log is hidden so that the settings controls under it take the clicks.
    form.SetVisible("RichEdit", false);
    g.Settle();

    GuiProgram::UserPicks(g.Find<QComboBox>("ComboBox_MB"), 1);
    QCOMPARE(fired["ComboBox_MB"], 1);
    QCOMPARE(form.ItemIndex("ComboBox_MB"), 1);
    // The handler saw the model already written.
    QCOMPARE(seenText["ComboBox_MB"],
             std::string("LA-8681P (JKB1) KSO3=18 KSI4=5 KSI7=2 KSI6=3 KSI5=6"));

    GuiProgram::UserPicks(g.Find<QComboBox>("ComboBox_FFC"), 1);
    QCOMPARE(fired["ComboBox_FFC"], 1);
    // Item 1 of the cable list is the soldering-wires choice.
    QCOMPARE(form.Text("ComboBox_FFC"), std::string("Use soldering wires"));

    // Typing in an edit field writes its text, without a click.
    auto* mbEdit = g.Find<QComboBox>("ComboBox_MB")->lineEdit();
    mbEdit->clear();
    // Each keystroke writes the model's text without firing the board handler, whose count stays
    // at 1. After the events are handled, the edit field must still hold the typed text.
    QTest::keyClicks(mbEdit, "X1 KSO3=5");
    QCOMPARE(form.Text("ComboBox_MB"), std::string("X1 KSO3=5"));
    QCOMPARE(fired["ComboBox_MB"], 1);
    g.Settle();
    QCOMPARE(mbEdit->text(), QString("X1 KSO3=5"));

    auto* radio = g.Find<RadioGroupBox>("RadioGroup_EXT_BOARD");
    // The click lands 5 pixels in from the left, on the button's indicator, and halfway down.
    QTest::mouseClick(radio->Button(1), Qt::LeftButton, {},
                      QPoint(5, radio->Button(1)->height() / 2));
    QCOMPARE(fired["RadioGroup_EXT_BOARD"], 1);
    QCOMPARE(form.ItemIndex("RadioGroup_EXT_BOARD"), 1);
    // The engine clears the choice again: the buttons follow.
    form.SetItemIndex("RadioGroup_EXT_BOARD", -1);
    g.Settle();
    QCOMPARE(radio->ItemIndex(), -1);

    auto* oneToOne = g.Find<QCheckBox>("CheckBox_OneToOne");
    // The box starts checked, so one click on its indicator must leave the model unchecked.
    QTest::mouseClick(oneToOne, Qt::LeftButton, {}, QPoint(8, oneToOne->height() / 2));
    QVERIFY(!form.Checked("CheckBox_OneToOne"));

    QTest::mouseClick(g.Find("BitBtn_SendSettings"), Qt::LeftButton);
    QCOMPARE(fired["BitBtn_SendSettings"], 1);

    // The MEC family's own handler: a chip its list does not describe offers
    // no region.
    GuiProgram::UserPicks(g.Find<QComboBox>("ComboBox_MEC_CHIP"), 1);
    QCOMPARE(form.Text("ComboBox_MEC_CHIP"), std::string("MEC1609"));
    QVERIFY(form.Items("ComboBox_MEC_flash_info").empty());
    QVERIFY(!form.Enabled("ComboBox_MEC_flash_info"));
}

// The motherboard lists are 8-bit text: a line that is not valid UTF-8 is
// shown one character per byte, never with replacement characters; a valid
// UTF-8 line is shown as UTF-8.
void MainWindowTest::listLinesThatAreNotUtf8AreShownByteForByte() {
    GuiProgram g;
    const std::string latin1 =
        "Pl\xE4tine B\xFC\xDF"
        "e \x80\xFF";
    const std::string utf8 = "\xD0\x9F\xD0\xBB\xD0\xB0\xD1\x82\xD0\xB0 A";  // "Плата A"
    g.p().form.SetItems("ComboBox_MB", {"Select MB", latin1, utf8});
    g.Settle();
    auto* combo = g.Find<QComboBox>("ComboBox_MB");
    QCOMPARE(combo->count(), 3);
    const QString shown = combo->itemText(1);
    // Every byte becomes one character whose code is that byte's value, 0x80 and 0xFF included, so
    // the lengths match.
    QCOMPARE(shown.size(), static_cast<qsizetype>(latin1.size()));
    for (qsizetype i = 0; i < shown.size(); ++i)
        QCOMPARE(shown[i].unicode(),
                 static_cast<char16_t>(static_cast<unsigned char>(latin1[static_cast<size_t>(i)])));
    QVERIFY(!shown.contains(QChar::ReplacementCharacter));
    QCOMPARE(combo->itemText(2), QString::fromUtf8(utf8.c_str()));
}

void MainWindowTest::closeRefusedWhileJobRuns() {
    GuiProgram g;
    std::atomic<bool> release{false};
    // The job polls the flag every 2 ms and marks itself idle once released.
    g.p().jobs.Register("GUI_TEST_JOB", [&](Program& p) {
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        p.CurrentJob.SetIdle();
    });
    // The job ends also when a check below fails.
    struct Release {
        // The destructor runs on every way out of the function, including the early return of a
        // failed check, so the job thread never keeps waiting.
        std::atomic<bool>& flag;
        ~Release() { flag = true; }
    } releaseAtTheEnd{release};
    QSignalSpy closed(g.main.get(), &MainWindow::closeAccepted);
    StartJob(g.p(), "GUI_TEST_JOB");

    // Every refused request says why in the log, once.
    const QString reason = QString::fromUtf8(kCloseWhileJobRuns).trimmed();
    // Each refused close must add the reason exactly once: one occurrence after the first attempt,
    // two after the second.
    for (int attempt = 1; attempt <= 2; ++attempt) {
        QVERIFY(!g.main->close());
        g.Settle();
        QVERIFY(g.main->isVisible());
        QCOMPARE(closed.count(), 0);
        QCOMPARE(g.LogText().count(reason), attempt);
    }

    release = true;
    // The close is tried again only once the job has reported idle, within 10 seconds. It must
    // then succeed and emit closeAccepted once.
    QVERIFY(g.p().jobs.WaitIdle(std::chrono::seconds(10)));
    QVERIFY(g.main->close());
    QCOMPARE(closed.count(), 1);
}

void MainWindowTest::exceptionInHandlerShownAndProgramGoesOn() {
    GuiProgram g;
    int calls = 0;
    g.p().handlers.On(Event::SendSettings, [&](Program&) {
        ++calls;
        throw std::runtime_error("'1x' is not a valid integer value");
    });
    g.p().form.SetEnabled("BitBtn_SendSettings", true);
    g.p().form.SetVisible("RichEdit", false);
    g.Settle();

    // Two rounds: the second shows that after an exception the handler still fires and a new box
    // appears.
    for (int round = 1; round <= 2; ++round) {
        QString shown;
        // Built before the click, because the click does not return until the box has been
        // answered inside its own event loop. That is why seen can be checked right after.
        ModalAnswer<QMessageBox> answer([&](QMessageBox* box) {
            shown = box->text();
            QCOMPARE(box->icon(), QMessageBox::Critical);
            box->done(QMessageBox::Ok);
        });
        QTest::mouseClick(g.Find("BitBtn_SendSettings"), Qt::LeftButton);
        QCOMPARE(answer.seen, 1);
        QCOMPARE(shown, QString("'1x' is not a valid integer value"));
        QCOMPARE(calls, round);
        QVERIFY(g.main->isVisible());
    }
}

void MainWindowTest::fileDialogs() {
    GuiProgram g;
    const QString target = g.dir.filePath("chip.bin");
    {
        QFileDialog* seen = nullptr;
        QString title, suffix, initial;
        QStringList filters;
        QFileDialog::AcceptMode mode{};
        ModalAnswer<QFileDialog> answer([&](QFileDialog* d) {
            seen = d;
            title = d->windowTitle();
            suffix = d->defaultSuffix();
            filters = d->nameFilters();
            mode = d->acceptMode();
            if (auto* edit = d->findChild<QLineEdit*>("fileNameEdit")) initial = edit->text();
            TypeFileName(d, target);
            // accept is called by name as a slot. On this thread the call runs at once, ending the
            // dialog's exec.
            QMetaObject::invokeMethod(d, "accept");
        });
        const auto chosen = g.port.ChooseSaveFile({"Save file", "ENE_", ".bin", kEneFilter});
        QVERIFY(seen);
        QCOMPARE(title, QString("Save file"));
        QCOMPARE(mode, QFileDialog::AcceptSave);
        QCOMPARE(suffix, QString("bin"));
        // The engine filter becomes two name filters, and "*.*" becomes "*".
        QCOMPARE(filters, QStringList({"BIN file ENE (*.bin)", "other (*)"}));
        QCOMPARE(initial, QString("ENE_"));
        QVERIFY(chosen.has_value());
        // Written the system's way, as the log shows every path.
        QCOMPARE(QString::fromStdString(*chosen), QDir::toNativeSeparators(target));
    }
    {
        ModalAnswer<QFileDialog> answer([&](QFileDialog* d) {
            QCOMPARE(d->windowTitle(), QString("Read file"));
            QCOMPARE(d->acceptMode(), QFileDialog::AcceptOpen);
            // Rejecting the dialog must give an empty result.
            d->reject();
        });
        const auto chosen = g.port.ChooseOpenFile({"Read file", "", ".bin", kEdidFilter});
        QCOMPARE(answer.seen, 1);
        QVERIFY(!chosen.has_value());
    }
    {
        // An existing file is replaced only after the user confirms.
        QFile existing(target);
        // An empty file at the target makes the save dialog ask before replacing it.
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.close();
        int asked = 0;
        // Held outside the file dialog's callback so that it outlives that callback. Created only
        // once the file dialog is open, its timer keeps looking until the confirmation box
        // appears.
        std::unique_ptr<ModalAnswer<QMessageBox>> confirm;
        ModalAnswer<QFileDialog> answer([&](QFileDialog* d) {
            confirm = std::make_unique<ModalAnswer<QMessageBox>>([&](QMessageBox* box) {
                ++asked;
                box->button(QMessageBox::Yes)->click();
            });
            TypeFileName(d, target);
            QMetaObject::invokeMethod(d, "accept");
        });
        const auto chosen = g.port.ChooseSaveFile({"Save file", "ENE_", ".bin", kEneFilter});
        QCOMPARE(asked, 1);
        QVERIFY(chosen.has_value());
        QCOMPARE(QString::fromStdString(*chosen), QDir::toNativeSeparators(target));
    }
    {
        // Dialogs belong to the window thread: asked from elsewhere, the
        // answer is "cancelled" at once rather than a wait.
        auto fromWorker = std::async(std::launch::async, [&] {
            // Called from another thread, the dialog must answer empty within 10 seconds instead
            // of waiting for the window thread.
            return g.port.ChooseSaveFile({"Save file", "ENE_", ".bin", kEneFilter});
        });
        QCOMPARE(fromWorker.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        QVERIFY(!fromWorker.get().has_value());
    }
}

void MainWindowTest::nameFilters_data() {
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("expected");
    // Description and pattern come in pairs separated by bars. Patterns joined by ';' become
    // space-separated, "*.*" becomes "*", a missing description takes the pattern, a trailing
    // description without a pattern is dropped, and an empty filter gives "All files (*)".
    QTest::newRow("engine filter") << QString("BIN file NUVOTON (*.bin)|*.bin|other|*.*")
                                   << QStringList{"BIN file NUVOTON (*.bin)", "other (*)"};
    QTest::newRow("bare description")
        << "Images|*.bin;*.rom" << QStringList{"Images (*.bin *.rom)"};
    QTest::newRow("description naming *.*") << "All (*.*)|*.*" << QStringList{"All (*)"};
    QTest::newRow("no description") << "|*.bin" << QStringList{"*.bin (*.bin)"};
    QTest::newRow("dangling description") << "BIN|*.bin|other" << QStringList{"BIN (*.bin)"};
    QTest::newRow("empty") << "" << QStringList{"All files (*)"};
}

void MainWindowTest::nameFilters() {
    QFETCH(QString, filter);
    QFETCH(QStringList, expected);
    QCOMPARE(NameFiltersFromDialogFilter(filter.toStdString()), expected);
}

void MainWindowTest::linesReadWholeBeforeSending_data() {
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("group");
    QTest::newRow("motherboard list") << "ComboBox_MB"
                                      << "GroupBox1";
    QTest::newRow("MEC chip list") << "ComboBox_MEC_CHIP"
                                   << "GroupBoxMEC";
}

// Every contact number of a long line can be read before it is sent: the
// drop-down list is as wide as its longest line (within the screen) and
// shortens none, the closed box shows the line from its start, the tooltip
// holds it whole.
void MainWindowTest::linesReadWholeBeforeSending() {
    QFETCH(QString, box);
    QFETCH(QString, group);
    const std::string longest =
        "Example ITE board B (JKB1) PD0=3 PD1=4 PD2=5 PD3=6 PD4=7 PD5=8 PD6=9 PD7=10 BUSY=12 "
        "STB=20 AFD=21 INIT=22 SLIN=23 KSI4=15 KSI5=16 FLASH=192 (example)";
    GuiProgram g;
    auto& form = g.p().form;
    const std::string name = box.toStdString();
    // The group and the list are shown and enabled, and the log is hidden, so the list can be
    // opened.
    form.SetVisible(group.toStdString(), true);
    form.SetVisible(name, true);
    form.SetVisible("RichEdit", false);
    form.SetEnabled(name, true);
    form.SetItems(name, {"Select", "short line", longest});
    g.Settle();
    // The null check fails unless the control is a LineComboBox.
    auto* combo = g.Find<LineComboBox>(name.c_str());
    QVERIFY(combo);
    QVERIFY(combo->isVisible());
    const QString line = QString::fromStdString(longest);

    // Chosen by the user from the list, and set by the program.
    for (bool byUser : {true, false}) {
        if (byUser) {
            GuiProgram::UserPicks(combo, 2);
        } else {
            // Index 1 is set and handled first, so that setting 2 is a real change, as a user's
            // choice would be.
            form.SetItemIndex(name, 1);
            g.Settle();
            form.SetItemIndex(name, 2);
            form.SetText(name, longest);
        }
        g.Settle();
        QCOMPARE(combo->currentText(), line);
        // Cursor position 0 shows the line from its start in the closed box.
        QCOMPARE(combo->lineEdit()->cursorPosition(), 0);
        QVERIFY2(combo->toolTip().endsWith(line), qPrintable(combo->toolTip()));
    }

    // Checked as the box places it (the offscreen platform later shifts its
    // windows by a frame it draws around them).
    combo->showPopup();
    QAbstractItemView* view = combo->view();
    QWidget* popup = view->window();
    QVERIFY(popup->isVisible());
    QCOMPARE(view->textElideMode(), Qt::ElideNone);
    const QRect screen = combo->screen()->availableGeometry();
    const int textWidth = QFontMetrics(view->font()).horizontalAdvance(line);
    // The popup must be at least as wide as the line's text, or as the screen when the text is
    // wider.
    QVERIFY2(popup->width() >= std::min(textWidth, screen.width()),
             qPrintable(QString("popup %1, line %2, screen %3")
                            .arg(popup->width())
                            .arg(textWidth)
                            .arg(screen.width())));
    // Kept on the screen sideways.
    const QRect frame = popup->frameGeometry();
    QVERIFY2(frame.left() >= screen.left() && frame.right() <= screen.right(),
             qPrintable(QString("popup %1..%2").arg(frame.left()).arg(frame.right())));
    combo->hidePopup();
}

// The log's menu and a message box in the windows' own face, whatever face
// the system names (under wine one that may be missing).
void MainWindowTest::menusAndMessageBoxesUseTheWindowsFace() {
    GuiProgram g(false);
    // The menu is returned in a unique_ptr, so the test owns it and deletes it.
    const std::unique_ptr<QMenu> menu = g.main->LogMenu();
    QCOMPARE(menu->font().family(), QString("Calibri"));
    QMessageBox box(QMessageBox::Question, "t", "text", QMessageBox::Yes, g.main.get());
    QCOMPARE(box.font().family(), QString("Calibri"));
}

QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
