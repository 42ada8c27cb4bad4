// The other four windows: the reset pop-up, the two soldering windows and
// the keyboard test window, each following the form model (the keyboard
// window the keyboard test's events).
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QHelpEvent>
#include <QTest>
#include <QToolTip>

#include <set>
#include <thread>

#include "keyboard/keyboard_test.h"
#include "tests/gui/gui_fixture.h"
#include "view/widgets.h"

using namespace zjig;
using namespace zjig::test;

namespace {

// Searches direct children only, so a label of the same name nested deeper is not picked up.
QLabel* LabelOf(QWidget* window, const char* name) {
    return window->findChild<QLabel*>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly);
}

// Windows here set text colours through the WindowText palette role, so that is where the tests
// read them.
QColor TextColour(QWidget* w) { return w->palette().color(QPalette::WindowText); }

// Changes the model from a worker thread, as the jobs do.
template <class F>
void FromWorker(F&& f) {
    // Joining before returning means the model change has finished before the caller calls Settle,
    // which lets the GUI pick it up.
    std::thread t(std::forward<F>(f));
    t.join();
}

}  // namespace

// Each test builds its own GuiProgram, so windows and model start fresh and no state carries
// between tests.
class WindowsTest : public QObject {
    Q_OBJECT
private slots:
    // Runs once before any test function.
    void initTestCase() { PrepareApplication(*qApp); }

    void messageWindowFollowsTheModelAndBlinks();
    void eneSolderWindow();
    void solderWindowOpensBesideTheMainWindow_data();
    void solderWindowOpensBesideTheMainWindow();
    void boardLineCutAtAWordWithTheWholeLineInItsTooltip();
    void eneWindowClosedByTheUser();
    void mecSolderWindow();
    void cablePictureArrowsEndBesideTheRows_data();
    void cablePictureArrowsEndBesideTheRows();
    void keyboardSquares();
    void keyboardSquareColoursFromTheTest();
    void keyboardGuidesAndControls();
    void keyboardButtonsCallTheTest();
    void keyboardWindowShownAndClosedByTheTest();
};

void WindowsTest::messageWindowFollowsTheModelAndBlinks() {
    GuiProgram g;
    MessageWindow* w = g.message.get();
    QCOMPARE(w->objectName(), QString("TForm_message"));
    QVERIFY(!w->isVisible());
    // The pop-up keeps a fixed size and a yellow background without a frame.
    QCOMPARE(w->size(), QSize(445, 82));
    QVERIFY(w->windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(w->palette().color(QPalette::Window), QColor(255, 255, 0));
    QLabel* label = w->Label();
    QCOMPARE(label->objectName(), QString("Label1"));
    QCOMPARE(label->text(), QString("Please push reset button!"));
    QCOMPARE(label->geometry(), QRect(24, 16, 396, 42));
    QCOMPARE(label->font().family(), QString("Tahoma"));
    // Tahoma 35 px where Tahoma is installed; a wider stand-in shrinks to fit.
    if (QFontInfo(label->font()).family() == "Tahoma") QCOMPARE(label->font().pixelSize(), 35);
    // Whatever font is found, its pixel size stays between 24 and 35 and the caption fits the
    // label width.
    QVERIFY(label->font().pixelSize() <= 35 && label->font().pixelSize() >= 24);
    QVERIFY(QFontMetrics(label->font()).horizontalAdvance(label->text()) <= label->width());
    QCOMPARE(TextColour(label), QColor(255, 0, 0));
    // Timer1 runs from the start, shown or not.
    QCOMPARE(w->Timer()->interval(), 500);
    // The blink timer is active while the window is still hidden.
    QVERIFY(w->Timer()->isActive());

    // Visibility goes through the form model from another thread; the window only changes after
    // Settle lets the GUI thread process it.
    FromWorker([&] { g.p().form.SetVisible("TForm_message", true); });
    g.Settle();
    QVERIFY(w->isVisible());
    // Centred over the main window.
    QVERIFY(qAbs(w->geometry().center().x() - g.main->frameGeometry().center().x()) <= 1);
    QVERIFY(qAbs(w->geometry().center().y() - g.main->frameGeometry().center().y()) <= 1);

    // Calling the timer slot directly toggles the colour: red to black, then back to red on the
    // second call.
    w->Timer1Timer();
    QCOMPARE(TextColour(label), QColor(0, 0, 0));
    w->Timer1Timer();
    QCOMPARE(TextColour(label), QColor(255, 0, 0));
    // The timer itself blinks it.
    const QColor before = TextColour(label);
    // With the 500 ms interval, at least one tick falls inside the 2000 ms polling window.
    QTRY_VERIFY_WITH_TIMEOUT(TextColour(label) != before, 2000);

    // The user cannot close it; the model hides it.
    QVERIFY(!w->close());
    QVERIFY(w->isVisible());
    FromWorker([&] { g.p().form.SetVisible("TForm_message", false); });
    g.Settle();
    QVERIFY(!w->isVisible());
}

void WindowsTest::eneSolderWindow() {
    GuiProgram g;
    EneSolderWindow* w = g.ene;
    QCOMPARE(w->objectName(), QString("TENE_for_solder"));
    QCOMPARE(w->windowTitle(), QString("ENE point for soldering"));
    QCOMPARE(w->size(), QSize(491, 621));
    // A close button but no minimize button, unlike the MEC window.
    QVERIFY(w->windowFlags() & Qt::WindowCloseButtonHint);
    QVERIFY(!(w->windowFlags() & Qt::WindowMinimizeButtonHint));
    QCOMPARE(w->Picture()->geometry(), QRect(8, 8, 329, 553));

    struct Expect {
        const char* name;
        QPoint at;
        const char* caption;
    };
    // Each entry gives a label's name, its top-left corner in the window and its caption before
    // the model sets anything.
    for (const Expect& e :
         {Expect{"Label_KB", {360, 208}, "KB pins"}, Expect{"KSI5", {360, 267}, "KSI5"},
          Expect{"KSI7", {360, 320}, "KSI7"}, Expect{"KSI6", {360, 365}, "KSI6"},
          Expect{"Label3", {360, 414}, "to GND"}, Expect{"KSI4", {360, 459}, "KSI4"},
          Expect{"KSO3", {360, 504}, "KSO3"},
          Expect{
              "Label_MB_NAME", {8, 584}, "LA-8681P (JKB1) KSO3=18 KSI4=5 KSI7=2 KSI6=3 KSI5=6"}}) {
        QLabel* label = LabelOf(w, e.name);
        QVERIFY2(label, e.name);
        QCOMPARE(label->pos(), e.at);
        QCOMPARE(label->text(), QString(e.caption));
    }
    QLabel* kb = LabelOf(w, "Label_KB");
    QVERIFY(kb->font().bold());
    QCOMPARE(kb->cursor().shape(), Qt::PointingHandCursor);
    QCOMPARE(kb->toolTip(), QString("Keyboard connector \npin number for soldering"));
    // Pin labels use Calibri at 32 px, and the board line below uses 19 px.
    QCOMPARE(LabelOf(w, "KSO3")->font().pixelSize(), 32);
    QCOMPARE(LabelOf(w, "KSO3")->font().family(), QString("Calibri"));
    QCOMPARE(LabelOf(w, "Label_MB_NAME")->font().pixelSize(), 19);
    // The whole width below the picture and the pin labels.
    QCOMPARE(LabelOf(w, "Label_MB_NAME")->width(), 475);

    // The board wiring fills the labels and shows the window through the model.
    FromWorker([&] {
        // All texts and the visibility are set in one worker call, as the board wiring would set
        // them.
        auto& f = g.p().form;
        f.SetText("Label_MB_NAME", "NM-A321 KSO3=5 KSI4=9 KSI5=10 KSI6=11 KSI7=12");
        f.SetText("KSO3", "to 5");
        f.SetText("KSI4", "to 9");
        f.SetText("KSI5", "to 10");
        f.SetText("KSI6", "to 11");
        f.SetText("KSI7", "to 12");
        f.SetVisible("TENE_for_solder", true);
    });
    g.Settle();
    QVERIFY(w->isVisible());
    // The expected corner comes from the same PlaceBeside function, fed with the real main frame
    // and the screen's available area.
    QCOMPARE(w->frameGeometry().topLeft(),
             PlaceBeside(g.main->frameGeometry(), w->frameGeometry().size(),
                         w->screen()->availableGeometry()));
    QCOMPARE(LabelOf(w, "KSO3")->text(), QString("to 5"));
    QCOMPARE(LabelOf(w, "KSI4")->text(), QString("to 9"));
    QCOMPARE(LabelOf(w, "KSI5")->text(), QString("to 10"));
    QCOMPARE(LabelOf(w, "KSI6")->text(), QString("to 11"));
    QCOMPARE(LabelOf(w, "KSI7")->text(), QString("to 12"));
    // Label3 is never set, so it keeps its built-in caption.
    QCOMPARE(LabelOf(w, "Label3")->text(), QString("to GND"));
    QCOMPARE(LabelOf(w, "Label_MB_NAME")->text(),
             QString("NM-A321 KSO3=5 KSI4=9 KSI5=10 KSI6=11 KSI7=12"));
    // The mode selection closes it.
    GuiProgram::UserPicks(g.Find<QComboBox>("CBox_Selector"), 3);
    g.Settle();
    QVERIFY(!w->isVisible());
}

void WindowsTest::solderWindowOpensBesideTheMainWindow_data() {
    // Each row gives the screen's available area, the main frame and the expected top-left corner
    // for a 493x650 window. In the first row the main frame ends at 710+500=1210, so x is 1218
    // after an 8 px gap, level at 170; the offset screen gives 2100+500+8=2608. On the small
    // screen neither side fits (right 1024-900-8=116, left 400-8=392 px), so the window goes to
    // the left edge at 0,0.
    QTest::addColumn<QRect>("screen");
    QTest::addColumn<QRect>("main");
    QTest::addColumn<QPoint>("expected");
    // A 1920x1040 desktop: right of the centred main window, level with it.
    QTest::newRow("room on the right")
        << QRect(0, 0, 1920, 1040) << QRect(710, 170, 500, 700) << QPoint(1218, 170);
    // The main window near the right edge: on its left.
    QTest::newRow("room on the left only")
        << QRect(0, 0, 1920, 1040) << QRect(1400, 100, 500, 700) << QPoint(1400 - 8 - 493, 100);
    // No room either side: at the edge of the roomier side, on the screen.
    QTest::newRow("small screen") << QRect(0, 0, 1024, 768) << QRect(400, 0, 500, 700)
                                  << QPoint(0, 0);
    // A screen that does not start at 0,0 (a second monitor, a top panel).
    QTest::newRow("offset screen")
        << QRect(1920, 30, 1920, 1050) << QRect(2100, 200, 500, 700) << QPoint(2608, 200);
}

void WindowsTest::solderWindowOpensBesideTheMainWindow() {
    QFETCH(QRect, screen);
    QFETCH(QRect, main);
    QFETCH(QPoint, expected);
    // The size matches the 493 used in the left-side row.
    const QSize size(493, 650);
    const QPoint at = PlaceBeside(main, size, screen);
    QCOMPARE(at, expected);
    const QRect placed(at, size);
    // Whatever the case, the window stays wholly on the screen.
    QVERIFY(screen.contains(placed));
    // Wherever there is room beside it, the log stays uncovered.
    if (screen.right() - main.right() - 8 >= size.width() ||
        main.left() - screen.left() - 8 >= size.width())
        QVERIFY(!placed.intersects(main));
}

void WindowsTest::boardLineCutAtAWordWithTheWholeLineInItsTooltip() {
    GuiProgram g;
    // The board line is a BoardLineLabel, which fits its text and keeps the whole line for the
    // tooltip.
    auto* label = g.ene->findChild<BoardLineLabel*>("Label_MB_NAME");
    QVERIFY(label);
    const QString shortLine = "NM-A321 KSO3=5 KSI4=9 KSI5=10 KSI6=11 KSI7=12";
    // Whole in a smaller font.
    const QString exampleLine =
        "Example board B (JKB1) KSO3=24 KSI4=11 KSI7=8 KSI6=9 KSI5=12 (example)";
    const QString longLine =
        "Example board B with a long name and its revision (JKB1) KSO3=24 "
        "KSI4=21 KSI7=18 KSI6=19 KSI5=20 SI7=8 KSO5=3 KSO6=4";
    for (const QString& line : {shortLine, exampleLine, longLine}) {
        // The model is set from the test thread here; Settle still has to run before the label
        // shows it.
        g.p().form.SetText("Label_MB_NAME", line.toStdString());
        g.Settle();
        // text() always keeps the whole line; ShownText and ShownFont are what is painted.
        QCOMPARE(label->text(), line);
        const QString shown = label->ShownText();
        const QFont font = label->ShownFont();
        // Whatever the case, the painted text fits the contents width at no less than the smallest
        // size.
        QVERIFY(QFontMetrics(font).horizontalAdvance(shown) <= label->contentsRect().width());
        QVERIFY(font.pixelSize() >= BoardLineLabel::kSmallestPixelSize);
        if (line == shortLine) {
            QCOMPARE(shown, line);
            QCOMPARE(font.pixelSize(), 19);
        } else if (line == exampleLine) {
            QCOMPARE(shown, line);
            QVERIFY(font.pixelSize() < 19);
        } else {
            // The long line gets the smallest size and is still cut.
            QCOMPARE(font.pixelSize(), BoardLineLabel::kSmallestPixelSize);
            // Whole words, then the ellipsis.
            QVERIFY2(shown.endsWith(QString(" ") + QChar(0x2026)), qPrintable(shown));
            // chopped(2) drops the space and the ellipsis; what remains must be a prefix of the
            // line followed there by a space, so no word is cut in half.
            const QString kept = shown.chopped(2);
            QVERIFY2(line.startsWith(kept) && line.at(kept.size()) == ' ', qPrintable(shown));
        }
        // The whole line as the tooltip.
        const QPoint at = label->rect().center();
        // A tooltip help event at the label's centre, in local and global coordinates, stands for
        // a hover.
        QHelpEvent help(QEvent::ToolTip, at, label->mapToGlobal(at));
        QApplication::sendEvent(label, &help);
        QCOMPARE(QToolTip::text(), line);
        // Hiding the tooltip clears it before the next line is checked.
        QToolTip::hideText();
    }
}

void WindowsTest::eneWindowClosedByTheUser() {
    GuiProgram g;
    g.p().form.SetVisible("TENE_for_solder", true);
    g.Settle();
    QVERIFY(g.ene->isVisible());
    // Unlike the pop-up, this window accepts close, and the model's visibility flag follows it to
    // false.
    QVERIFY(g.ene->close());
    g.Settle();
    QVERIFY(!g.ene->isVisible());
    QVERIFY(!g.p().form.Visible("TENE_for_solder"));
    // And it opens again when the model asks.
    g.p().form.SetVisible("TENE_for_solder", true);
    g.Settle();
    QVERIFY(g.ene->isVisible());
}

void WindowsTest::mecSolderWindow() {
    GuiProgram g;
    MecSolderWindow* w = g.mec;
    QCOMPARE(w->objectName(), QString("TForm_MEC"));
    QCOMPARE(w->windowTitle(), QString("MEC point for soldering"));
    QCOMPARE(w->size(), QSize(491, 621));
    QVERIFY(w->windowFlags() & Qt::WindowCloseButtonHint);
    // The MEC window has a minimize button, which the ENE window lacks.
    QVERIFY(w->windowFlags() & Qt::WindowMinimizeButtonHint);
    QCOMPARE(w->Picture()->geometry(), QRect(8, 8, 329, 553));
    struct Expect {
        const char* name;
        int top;
        const char* caption;
    };
    for (const Expect& e :
         {Expect{"Label1", 208, "JTAG"}, Expect{"Label3", 267, "TMS"}, Expect{"Label2", 312, "TDO"},
          Expect{"Label4", 357, "TCLK"}, Expect{"Label5", 414, "to GND"},
          Expect{"Label6", 459, "TDI"}, Expect{"Label7", 504, "to GND"}}) {
        QLabel* label = LabelOf(w, e.name);
        QVERIFY2(label, e.name);
        // Every MEC label sits at x 368; only the top differs.
        QCOMPARE(label->pos(), QPoint(368, e.top));
        QCOMPARE(label->text(), QString(e.caption));
    }
    QVERIFY(LabelOf(w, "Label1")->font().bold());

    g.p().form.SetVisible("TForm_MEC", true);
    g.Settle();
    QVERIFY(w->isVisible());
    // Beside the main window as far as the screen allows, not over its log.
    QCOMPARE(w->frameGeometry().topLeft(),
             PlaceBeside(g.main->frameGeometry(), w->frameGeometry().size(),
                         w->screen()->availableGeometry()));
    // Only the user closes it.
    QVERIFY(w->close());
    g.Settle();
    QVERIFY(!g.p().form.Visible("TForm_MEC"));
    QVERIFY(!w->isVisible());
}

void WindowsTest::cablePictureArrowsEndBesideTheRows_data() {
    QTest::addColumn<bool>("ene");
    // The row name gives the window; the bool chooses the ENE or the MEC window.
    QTest::newRow("TENE_for_solder") << true;
    QTest::newRow("TForm_MEC") << false;
}

void WindowsTest::cablePictureArrowsEndBesideTheRows() {
    QFETCH(bool, ene);
    GuiProgram g;
    // The cast gives both branches of the conditional one pointer type.
    QWidget* window = ene ? static_cast<QWidget*>(g.ene) : g.mec;
    SolderCablePicture* picture = ene ? g.ene->Picture() : g.mec->Picture();
    // Rows are listed top to bottom, in the picture's row order, so index i matches the i-th
    // arrow.
    const std::vector<const char*> rows =
        ene ? std::vector<const char*>{"KSI5", "KSI7", "KSI6", "Label3", "KSI4", "KSO3"}
            : std::vector<const char*>{"Label3", "Label2", "Label4", "Label5", "Label6", "Label7"};
    // One row centre per label row.
    QCOMPARE(picture->RowCentres().size(), rows.size());
    // grab renders the picture into an image in the picture's own coordinates.
    const QImage image = picture->grab().toImage();
    std::set<int> tips;
    for (size_t i = 0; i < rows.size(); ++i) {
        QLabel* label = LabelOf(window, rows[i]);
        // ArrowTip is in picture coordinates; adding the picture's position moves it into window
        // coordinates, where the labels are.
        const QPoint tip = picture->ArrowTip(static_cast<int>(i)) + picture->pos();
        // The arrow ends left of its label, at the height of the label's text.
        QVERIFY(tip.x() < label->x());
        QVERIFY2(label->geometry().top() < tip.y() && tip.y() < label->geometry().bottom(),
                 rows[i]);
        tips.insert(tip.y());
        // And it is drawn: red just before its tip.
        const QColor c = image.pixelColor(picture->ArrowTip(static_cast<int>(i)) - QPoint(4, 0));
        // Loose thresholds accept an antialiased red.
        QVERIFY2(c.red() > 180 && c.green() < 80 && c.blue() < 80, qPrintable(c.name()));
    }
    // The tips sit at distinct heights, so no two arrows point at the same row.
    QCOMPARE(tips.size(), rows.size());
}

void WindowsTest::keyboardSquares() {
    GuiProgram g;
    KeyboardWindow* w = g.keyboard;
    QCOMPARE(w->objectName(), QString("TForm_KEYB"));
    QCOMPARE(w->windowTitle(), QString("Keyboard test "));
    QCOMPARE(w->size(), QSize(534, 531));
    const QList<ShapeWidget*> shapes = w->findChildren<ShapeWidget*>();
    // One square per pair i<j of 32 lines: 32*31/2 = 496.
    QCOMPARE(shapes.size(), 496);

    for (int i = 1; i <= 31; ++i) {
        for (int j = i + 1; j <= 32; ++j) {
            // The square number is (i-1)*32+j; for i=2, j=3 that is Shape35.
            const int n = (i - 1) * 32 + j;
            auto* s = w->findChild<ShapeWidget*>(QString("Shape%1").arg(n));
            QVERIFY2(s, qPrintable(QString("Shape%1").arg(n)));
            // Every fifth row adds 3 px and every fifth column 5 px: Shape35 gives top 38+15=53
            // and left 11+15=26, and Shape992 (i=31, j=32) gives top 38+450+18=506 and left
            // 11+450+30=491.
            const int top = 38 + 15 * (i - 1) + 3 * ((i - 1) / 5);
            const int left = 11 + 15 * (j - 2) + 5 * ((j - 1) / 5);
            QCOMPARE(s->geometry(), QRect(left, top, 12, 12));
            QCOMPARE(s->cursor().shape(), Qt::PointingHandCursor);
            QCOMPARE(s->Fill(), QColor(166, 202, 240));
        }
    }
    // Known squares and numbers that name no pair.
    QCOMPARE(w->findChild<ShapeWidget*>("Shape2")->pos(), QPoint(11, 38));
    QCOMPARE(w->findChild<ShapeWidget*>("Shape35")->pos(), QPoint(26, 53));
    QCOMPARE(w->findChild<ShapeWidget*>("Shape992")->pos(), QPoint(491, 506));
    // Each of these numbers decodes to j not above i, such as 34 (i=2, j=2) or 993 (i=32, j=1), so
    // no square has it.
    for (int n : {1, 33, 34, 65, 66, 67, 993})
        QVERIFY(!w->findChild<ShapeWidget*>(QString("Shape%1").arg(n)));
    // Every square lies inside the window, at least 3 pixels from every
    // other, and clear of the buttons and check boxes in the lower left.
    const QList<QAbstractButton*> buttons = w->findChildren<QAbstractButton*>();
    // Two push buttons and two check boxes; check boxes are QAbstractButtons too.
    QCOMPARE(buttons.size(), 4);
    for (auto* a : shapes) {
        QVERIFY(w->rect().contains(a->geometry()));
        for (auto* b : shapes)
            if (a != b) QVERIFY(!a->geometry().adjusted(-3, -3, 3, 3).intersects(b->geometry()));
        for (auto* b : buttons)
            QVERIFY2(!a->geometry().intersects(b->geometry()), qPrintable(b->objectName()));
    }
}

void WindowsTest::keyboardSquareColoursFromTheTest() {
    GuiProgram g;
    KeyboardWindow* w = g.keyboard;
    // The keyboard job paints from the worker: one pair red, one yellow,
    // one hidden black, then everything sky blue again.
    FromWorker([&] {
        // Square numbers follow from (i-1)*32+j: pair 1,2 is Shape2, pair 5,9 is 4*32+9 =
        // Shape137, pair 4,12 is 3*32+12 = Shape108.
        PaintPair(g.p(), 1, 2, colors::Red);
        PaintPair(g.p(), 5, 9, colors::Yellow);
        PaintPair(g.p(), 4, 12, colors::Black);
    });
    g.Settle();
    QCOMPARE(w->findChild<ShapeWidget*>("Shape2")->Fill(), QColor(255, 0, 0));
    QCOMPARE(w->findChild<ShapeWidget*>("Shape137")->Fill(), QColor(255, 255, 0));
    QCOMPARE(w->findChild<ShapeWidget*>("Shape108")->Fill(), QColor(0, 0, 0));
    // An unpainted pair keeps the default sky blue.
    QCOMPARE(w->findChild<ShapeWidget*>("Shape3")->Fill(), QColor(166, 202, 240));
    // The drawing shows the fill.
    w->show();
    const QImage image = w->findChild<ShapeWidget*>("Shape2")->grab().toImage();
    QCOMPARE(image.pixelColor(6, 6), QColor(255, 0, 0));

    // PaintAllPairs resets every one of the 496 squares at once.
    FromWorker([&] { PaintAllPairs(g.p(), colors::SkyBlue); });
    g.Settle();
    for (auto* s : w->findChildren<ShapeWidget*>()) QCOMPARE(s->Fill(), QColor(166, 202, 240));
}

void WindowsTest::keyboardGuidesAndControls() {
    GuiProgram g;
    KeyboardWindow* w = g.keyboard;
    // No close button, while minimize and maximize stay.
    QVERIFY(!(w->windowFlags() & Qt::WindowCloseButtonHint));
    QVERIFY(w->windowFlags() & Qt::WindowMinimizeButtonHint);
    QVERIFY(w->windowFlags() & Qt::WindowMaximizeButtonHint);

    QLabel* columns = LabelOf(w, "Label_keybord");
    QCOMPARE(columns->text(),
             QString("2                   6                        11                      16      "
                     "                21                      26                      31"));
    QCOMPARE(columns->pos(), QPoint(12, 14));
    QCOMPARE(TextColour(columns), QColor(255, 0, 0));
    QVERIFY(columns->font().bold());

    struct Guide {
        const char* name;
        const char* caption;
        int top;
    };
    for (const Guide& e :
         {Guide{"Label1", "1", 35}, Guide{"Label2", "6", 114}, Guide{"Label3", "11", 192},
          Guide{"Label4", "16", 270}, Guide{"Label5", "21", 348}, Guide{"Label7", "26", 426},
          Guide{"Label6", "31", 505}}) {
        QLabel* label = LabelOf(w, e.name);
        QVERIFY2(label, e.name);
        QCOMPARE(label->text(), QString(e.caption));
        QCOMPARE(label->y(), e.top);
        // Either 509 or 510 is accepted for x.
        QVERIFY(label->x() == 509 || label->x() == 510);
        QCOMPARE(TextColour(label), QColor(0, 0, 128));
    }

    struct Control {
        const char* name;
        QPoint at;
        const char* caption;
    };
    for (const Control& c :
         {Control{"Buzzer_box", {21, 295}, "Buzzer off"},
          Control{"CheckBox_hide", {21, 346}, "Hide current"}, Control{"Clear", {21, 397}, "Clear"},
          Control{"BitBtn_EXIT", {21, 458}, "Exit"}}) {
        auto* b = w->findChild<QAbstractButton*>(c.name);
        QVERIFY2(b, c.name);
        QCOMPARE(b->pos(), c.at);
        QCOMPARE(b->text(), QString(c.caption));
    }
    // The two push buttons share one size; the check boxes' sizes are not fixed here.
    QCOMPARE(w->findChild<QPushButton*>("Clear")->size(), QSize(175, 55));
    QCOMPARE(w->findChild<QPushButton*>("BitBtn_EXIT")->size(), QSize(175, 55));
}

void WindowsTest::keyboardButtonsCallTheTest() {
    GuiProgram g;
    KeyboardWindow* w = g.keyboard;
    KeyboardState& k = KeyboardStateOf(g.p());
    w->show();
    // The click reaches the keyboard state at once, with no Settle between click and check.
    QVERIFY(!k.clearAsked);
    QTest::mouseClick(w->findChild<QPushButton*>("Clear"), Qt::LeftButton);
    QVERIFY(k.clearAsked);
    QVERIFY(!k.stopAsked);
    QTest::mouseClick(w->findChild<QPushButton*>("BitBtn_EXIT"), Qt::LeftButton);
    QVERIFY(k.stopAsked);

    auto* buzzer = w->findChild<QCheckBox*>("Buzzer_box");
    auto* hide = w->findChild<QCheckBox*>("CheckBox_hide");
    // Clicking 8 px in, at mid-height, lands on the check box indicator rather than only on its
    // text.
    QTest::mouseClick(buzzer, Qt::LeftButton, {}, QPoint(8, buzzer->height() / 2));
    QVERIFY(k.Options().buzzerOff);
    QTest::mouseClick(hide, Qt::LeftButton, {}, QPoint(8, hide->height() / 2));
    QVERIFY(k.Options().hideCurrent);
    QTest::mouseClick(hide, Qt::LeftButton, {}, QPoint(8, hide->height() / 2));
    QVERIFY(!k.Options().hideCurrent);
    // Toggling one option leaves the other alone.
    QVERIFY(k.Options().buzzerOff);
    // After Settle the boxes show the options the clicks set.
    g.Settle();
    QVERIFY(buzzer->isChecked());
    QVERIFY(!hide->isChecked());
    QCOMPARE(buzzer->text(), QString("Buzzer off"));

    // The job sets the options: the window follows.
    FromWorker([&] {
        // The job reverses both options from a worker thread, and after Settle the check boxes
        // show the model's values.
        SetKeyboardBuzzerOff(g.p(), false);
        SetKeyboardHideCurrent(g.p(), true);
    });
    g.Settle();
    QVERIFY(!buzzer->isChecked());
    QVERIFY(hide->isChecked());
}

void WindowsTest::keyboardWindowShownAndClosedByTheTest() {
    GuiProgram g;
    KeyboardWindow* w = g.keyboard;
    FromWorker([&] { ShowKeyboardTest(g.p(), true); });
    g.Settle();
    QVERIFY(w->isVisible());
    // Only the horizontal centre is compared with the main window.
    QVERIFY(qAbs(w->frameGeometry().center().x() - g.main->frameGeometry().center().x()) <= 1);
    // No close button: a close request does nothing.
    QVERIFY(!w->close());
    QVERIFY(w->isVisible());
    // Only the test, through the model, hides the window.
    FromWorker([&] { ShowKeyboardTest(g.p(), false); });
    g.Settle();
    QVERIFY(!w->isVisible());
}

// QTEST_MAIN builds a full QApplication, as these windows need.
QTEST_MAIN(WindowsTest)
#include "windows_test.moc"
