// The log and the gauge as the window shows them: entries from the worker
// and the window thread in order and in their colours, clearing, appending
// while the log is hidden, and the gauge's bar and percentage.
#include <QComboBox>
#include <QScrollBar>
#include <QTest>

#include <future>
#include <thread>

#include "view/gauge.h"
#include "tests/gui/gui_fixture.h"

using namespace zjig;
using namespace zjig::test;

namespace {
// Six colours cycled by the first test: index (i / 2) % 6 gives each colour to two entries in a
// row, so entries 0 and 1 are Black, 2 and 3 Red, and 12 and 13 Black again, and a run of one
// colour spans more than one entry.
const Rgb kColours[] = {colors::Black,   colors::Red,   colors::Blue,
                        colors::Fuchsia, colors::Green, colors::Purple};

// Waits (handling the window's events) until the log has shown n entries.
bool WaitShown(GuiProgram& g, long long n, int ms = 20000) {
    // Events are handled in slices of up to 20 ms so the window can take queued entries, until n
    // are shown or ms milliseconds pass. The return value checks the count again, so a timeout
    // gives false rather than letting the caller go on with a half-filled log.
    QElapsedTimer t;
    t.start();
    while (g.port.EntriesShown() < n && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return g.port.EntriesShown() >= n;
}
}  // namespace

class LogViewTest : public QObject {
    Q_OBJECT
private slots:
    // QtTest calls initTestCase once before any test slot, so the preparation applies to every
    // GuiProgram the slots below build, each slot building its own.
    void initTestCase() { PrepareApplication(*qApp); }

    void workerEntriesKeepOrderAndColours();
    void entriesOfBothThreadsKeepEachThreadsOrder();
    void workerIsNeverBlockedByTheWindow();
    void twoColoursOnOneLine();
    void utf8TextShownWithItsLetters();
    void clearInTheMiddleOfAJob();
    void clearOnTheWindowThreadDropsEarlierPendingEntries();
    void appendWhileLogHidden();
    void logFollowsTheEnd();
    void gauge_data();
    void gauge();
    void gaugeFromWorker();
    void gaugeTextStandsOutFromTheBar_data();
    void gaugeTextStandsOutFromTheBar();
};

void LogViewTest::workerEntriesKeepOrderAndColours() {
    GuiProgram g;
    const int n = 20000;
    std::vector<std::pair<std::string, Rgb>> entries;
    // An entry is a lone newline when i is a multiple of 7. Otherwise it ends with a newline when
    // i % 3 is not zero, and with a space when it is, so the next entry goes on the same line: i =
    // 3 gives "entry 3 ", i = 4 gives "entry 4\n", i = 7 gives "\n".
    for (int i = 0; i < n; ++i) {
        // Lines, line pieces and empty lines in every colour.
        std::string text = i % 7 == 0 ? "\n" : "entry " + std::to_string(i) + (i % 3 ? "\n" : " ");
        entries.push_back({text, kColours[(i / 2) % 6]});
    }
    std::thread worker([&] {
        for (const auto& [text, c] : entries) AppendLog(g.p(), text, c);
    });
    // Waiting while handling events comes before the join, so the window takes entries while the
    // worker is still appending them.
    QVERIFY(WaitShown(g, n));
    worker.join();
    g.Settle();

    QString expectedText;
    for (const auto& e : entries) expectedText += QString::fromStdString(e.first);
    QCOMPARE(g.LogText(), expectedText);
    const auto runs = g.LogRuns();
    // The colour runs are checked against those built from the same list. A failure prints only
    // the first 400 characters of the description.
    QVERIFY2(runs == GuiProgram::ExpectedRuns(entries), qPrintable(Describe(runs).left(400)));
}

void LogViewTest::entriesOfBothThreadsKeepEachThreadsOrder() {
    GuiProgram g;
    const int n = 3000;
    std::thread worker([&] {
        for (int i = 0; i < n; ++i) AppendLog(g.p(), "W" + std::to_string(i) + "\n", colors::Blue);
    });
    // Both threads append at once; the window thread handles events every 100 of its own entries
    // (i = 0, 100, 200...), so shown and pending entries of both threads interleave.
    for (int i = 0; i < n; ++i) {
        AppendLog(g.p(), "G" + std::to_string(i) + "\n", colors::Red);
        if (i % 100 == 0) QCoreApplication::processEvents();
    }
    worker.join();
    QVERIFY(WaitShown(g, 2 * n));
    g.Settle();

    // Only each thread's own order is required, not how the two interleave: W0 G0 G1 W1 passes, W1
    // before W0 fails. nextW and nextG hold the next number expected for each letter.
    int nextW = 0, nextG = 0;
    const QStringList lines = g.LogText().split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2 * n);
    for (const QString& line : lines) {
        if (line.startsWith('W'))
            QCOMPARE(line.mid(1).toInt(), nextW++);
        else
            QCOMPARE(line.mid(1).toInt(), nextG++);
    }
    // Each line carries its thread's colour.
    for (const auto& run : g.LogRuns()) {
        // Every run starts with its thread's letter. Its colour must be that thread's (blue for W,
        // red for G), and it must hold no line of the other thread.
        const QChar first = run.text.at(0);
        QCOMPARE(run.color, first == 'W' ? QColor(0, 0, 255) : QColor(255, 0, 0));
        QVERIFY(!run.text.contains(first == 'W' ? 'G' : 'W'));
    }
}

void LogViewTest::workerIsNeverBlockedByTheWindow() {
    GuiProgram g;
    // The window thread handles no events while the worker logs, moves the
    // gauge and changes controls: the worker must finish all the same.
    auto done = std::async(std::launch::async, [&] {
        for (int i = 0; i < 5000; ++i) {
            AppendLog(g.p(), "x\n", colors::Blue);
            g.p().gauge.AddOne();
            // The last pass has i = 4999, which is odd, so the final call disables BitBtn_READ;
            // that is the state checked below.
            g.p().form.SetEnabled("BitBtn_READ", i % 2 == 0);
        }
        g.p().form.SetVisible("TForm_message", true);
    });
    QCOMPARE(done.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    QVERIFY(WaitShown(g, 5000));
    g.Settle();
    // 5000 entries of "x\n", two characters each, give 10000.
    QCOMPARE(g.LogText().size(), 10000);
    QVERIFY(!g.Find("BitBtn_READ")->isEnabled());
    QCOMPARE(g.main->Gauge()->State().progress, 5000);
    QVERIFY(g.message->isVisible());
}

void LogViewTest::twoColoursOnOneLine() {
    GuiProgram g;
    AppendLog(g.p(), "Not found file: ", colors::Red);
    AppendLog(g.p(), "MB connection ENE.txt\n", colors::Black);
    g.Settle();
    // The trailing newline leaves an empty block after the text line, hence two blocks.
    QCOMPARE(g.Log()->document()->blockCount(), 2);  // one line and the empty one after it
    const auto runs = g.LogRuns();
    // The colour change splits the one line into two runs. The newline belongs to neither run's
    // text.
    QCOMPARE(runs.size(), size_t{2});
    QCOMPARE(runs[0].text, QString("Not found file: "));
    QCOMPARE(runs[0].color, QColor(255, 0, 0));
    QCOMPARE(runs[1].text, QString("MB connection ENE.txt"));
    QCOMPARE(runs[1].color, QColor(0, 0, 0));
}

void LogViewTest::utf8TextShownWithItsLetters() {
    GuiProgram g;
    // Non-ASCII letters in UTF-8: the expected text is read with fromUtf8, so the std::string
    // passed in must be taken as UTF-8, not one character per byte.
    AppendLog(g.p(), "FT_Open не FT_OK \n", colors::Red);
    g.Settle();
    QCOMPARE(g.LogText(), QString::fromUtf8("FT_Open не FT_OK \n"));
}

void LogViewTest::clearInTheMiddleOfAJob() {
    GuiProgram g;
    // Two promises form a handshake. firstHalf tells this thread that the 500 "before" entries are
    // appended. cleared holds the worker until the clear click is done, so every "after" entry
    // comes after the clear.
    std::promise<void> cleared;
    std::promise<void> firstHalf;
    std::thread worker([&] {
        for (int i = 0; i < 500; ++i)
            AppendLog(g.p(), "before " + std::to_string(i) + "\n", colors::Blue);
        firstHalf.set_value();
        cleared.get_future().wait();
        for (int i = 0; i < 500; ++i)
            AppendLog(g.p(), "after " + std::to_string(i) + "\n", colors::Blue);
    });
    firstHalf.get_future().wait();
    // Some of the first half may still be pending: they go with the clear.
    g.p().form.SetVisible("RichEdit", false);
    QTest::mouseClick(g.Find("BitBtn_clear"), Qt::LeftButton);
    cleared.set_value();
    worker.join();
    g.Settle();
    QString expected;
    for (int i = 0; i < 500; ++i) expected += "after " + QString::number(i) + "\n";
    // Only the "after" lines may remain: "before" entries that were still pending at the click
    // must be dropped along with the shown ones.
    QCOMPARE(g.LogText(), expected);

    // A clear asked for by the worker goes the same way.
    std::thread worker2([&] {
        AppendLog(g.p(), "old\n", colors::Black);
        g.p().ui.ClearLog();
        AppendLog(g.p(), "new\n", colors::Black);
    });
    worker2.join();
    g.Settle();
    QCOMPARE(g.LogText(), QString("new\n"));
}

void LogViewTest::clearOnTheWindowThreadDropsEarlierPendingEntries() {
    GuiProgram g;
    AppendLog(g.p(), "shown\n", colors::Black);
    g.Settle();
    // No events are handled between this append and the clear. The clear must still drop the entry
    // that the window never showed.
    AppendLog(g.p(), "pending\n", colors::Black);  // not yet taken by the window
    ClearLog(g.p());
    AppendLog(g.p(), "later\n", colors::Black);
    g.Settle();
    QCOMPARE(g.LogText(), QString("later\n"));
}

void LogViewTest::appendWhileLogHidden() {
    GuiProgram g;
    // The log is hidden and the focus is put on the mode list. The next append must leave that
    // focus where it is.
    g.p().form.SetVisible("RichEdit", false);
    g.Settle();
    QWidget* selector = g.Find("CBox_Selector");
    selector->setFocus();
    QCoreApplication::processEvents();
    QCOMPARE(QApplication::focusWidget(), selector);

    AppendLog(g.p(), "while hidden\n", colors::Blue);
    g.Settle();
    QCOMPARE(QApplication::focusWidget(), selector);  // the focus stays
    QCOMPARE(g.LogText(), QString("while hidden\n"));

    ShowLog(g.p());
    g.Settle();
    QVERIFY(!g.Log()->isHidden());
    QCOMPARE(g.LogText(), QString("while hidden\n"));
    // Once the log is shown again, an append must move the focus to the log.
    AppendLog(g.p(), "visible\n", colors::Blue);
    g.Settle();
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(g.Log()));
}

void LogViewTest::logFollowsTheEnd() {
    GuiProgram g;
    for (int i = 0; i < 300; ++i)
        AppendLog(g.p(), "line " + std::to_string(i) + "\n", colors::Blue);
    g.Settle();
    QScrollBar* bar = g.Log()->verticalScrollBar();
    QVERIFY(bar->maximum() > 0);
    QCOMPARE(bar->value(), bar->maximum());
    // QTextDocument counts a final paragraph separator in characterCount, so characterCount() - 1
    // is the position after the last character: the cursor sits at the end.
    QCOMPARE(g.Log()->textCursor().position(), g.Log()->document()->characterCount() - 1);

    // The user scrolls up and clicks into the text; new entries still go to the end.
    bar->setValue(0);
    QTextCursor c = g.Log()->textCursor();
    c.setPosition(3);
    g.Log()->setTextCursor(c);
    AppendLog(g.p(), "last\n", colors::Red);
    g.Settle();
    QVERIFY(g.LogText().endsWith("line 299\nlast\n"));
    QVERIFY(g.LogText().startsWith("line 0\n"));
    QCOMPARE(bar->value(), bar->maximum());
}

void LogViewTest::gauge_data() {
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("progress");
    QTest::addColumn<QString>("text");
    // The share of the inside width the bar fills, in thousandths. Percent and fill round down: 2
    // of 3 gives 66% and 666, so an inside width of 479 gives 479 * 666 / 1000 = 319 pixels.
    // Progress above the maximum counts as full, progress below zero as empty, and a maximum of 0
    // gives 0% whatever the progress.
    QTest::addColumn<int>("filledPermille");  // of the inner width
    QTest::newRow("start") << 100 << 0 << "0%" << 0;
    QTest::newRow("half") << 512 << 256 << "50%" << 500;
    QTest::newRow("thirds round down") << 3 << 2 << "66%" << 666;
    QTest::newRow("full") << 512 << 512 << "100%" << 1000;
    QTest::newRow("above maximum") << 10 << 11 << "100%" << 1000;
    QTest::newRow("below zero") << 10 << -4 << "0%" << 0;
    QTest::newRow("maximum 0, progress 0") << 0 << 0 << "0%" << 0;
    QTest::newRow("maximum 0, one added") << 0 << 1 << "0%" << 0;
}

void LogViewTest::gauge() {
    QFETCH(int, maximum);
    QFETCH(int, progress);
    QFETCH(QString, text);
    QFETCH(int, filledPermille);
    GuiProgram g;
    GaugeWidget* gauge = g.main->Gauge();
    QCOMPARE(gauge->State().color, colors::Blue);  // initial colour

    g.p().gauge.SetColor(colors::Lime);
    g.p().gauge.SetMaximum(maximum);
    g.p().gauge.SetProgress(progress);
    g.Settle();
    QCOMPARE(gauge->PercentText(), text);
    // The inside width leaves one pixel out at each side. Integer division rounds down, as the 66%
    // row does.
    const int inner = gauge->width() - 2;
    QCOMPARE(gauge->FilledWidth(), inner * filledPermille / 1000);

    // The drawing: the bar in its colour up to the filled width, white after it.
    const QImage image = gauge->grab().toImage();
    // Pixels are sampled on the middle row: at x = 2, just inside the left edge, the bar colour is
    // required once anything is filled; at width - 3, the last inside pixel, white is required
    // unless the bar is full.
    const int y = gauge->height() / 2;
    if (filledPermille > 0) QCOMPARE(image.pixelColor(2, y), QColor(0, 255, 0));
    if (filledPermille < 1000) QCOMPARE(image.pixelColor(gauge->width() - 3, y), QColor(Qt::white));
    QCOMPARE(gauge->font().pixelSize(), 16);
    QCOMPARE(gauge->font().family(), QString("Calibri"));
}

void LogViewTest::gaugeFromWorker() {
    GuiProgram g;
    std::thread worker([&] {
        g.p().gauge.SetColor(colors::Red);
        g.p().gauge.SetMaximum(512);
        g.p().gauge.SetProgress(0);
        // The colour, maximum and progress all come from the worker, and it is joined before any
        // event is handled. The shown state must then be the last values: 512 steps from 0 reach
        // the maximum of 512.
        for (int i = 0; i < 512; ++i) g.p().gauge.AddOne();
    });
    worker.join();
    g.Settle();
    const GaugeState s = g.main->Gauge()->State();
    QCOMPARE(s.progress, 512);
    QCOMPARE(s.maximum, 512);
    QCOMPARE(s.color, colors::Red);
    QCOMPARE(g.main->Gauge()->PercentText(), QString("100%"));
}

void LogViewTest::gaugeTextStandsOutFromTheBar_data() {
    QTest::addColumn<QColor>("fill");
    QTest::addColumn<int>("progress");
    QTest::addColumn<bool>("lightText");
    // Dark fills (blue, red, navy) need white text; light fills (lime, sky blue) need black text.
    // An empty bar puts the text over white, so it needs dark text whatever the fill colour.
    QTest::newRow("full blue bar (firmware update)") << QColor(0, 0, 255) << 100 << true;
    QTest::newRow("full red bar") << QColor(255, 0, 0) << 100 << true;
    QTest::newRow("full navy bar") << QColor(0, 0, 128) << 100 << true;
    QTest::newRow("full lime bar") << QColor(0, 255, 0) << 100 << false;
    QTest::newRow("full sky blue bar") << QColor(166, 202, 240) << 100 << false;
    QTest::newRow("empty bar") << QColor(0, 0, 255) << 0 << false;
}

void LogViewTest::gaugeTextStandsOutFromTheBar() {
    QFETCH(QColor, fill);
    QFETCH(int, progress);
    QFETCH(bool, lightText);
    GuiProgram g;
    GaugeWidget* gauge = g.main->Gauge();
    g.p().gauge.SetColor(Rgb{static_cast<uint8_t>(fill.red()), static_cast<uint8_t>(fill.green()),
                             static_cast<uint8_t>(fill.blue())});
    g.p().gauge.SetMaximum(100);
    g.p().gauge.SetProgress(progress);
    g.Settle();
    // The colour helper is checked only when the bar is filled, since with progress 0 the text
    // lies over white and not over the fill.
    if (progress > 0)
        QCOMPARE(GaugeWidget::TextColorOver(fill),
                 lightText ? QColor(Qt::white) : QColor(Qt::black));

    // The glyphs in the middle of the bar: pixels neither of the background
    // (the bar's colour or the empty part's white) are the text's.
    const QImage image = gauge->grab().toImage();
    const QColor background = progress > 0 ? fill : QColor(Qt::white);
    // The middle third of the width is scanned, leaving out two rows at the top and the bottom.
    // Pixels equal to the background are skipped. Near-white pixels (all channels above 200) count
    // as light and near-black pixels (all below 60) as dark, while blended edge pixels between the
    // two count as neither.
    int light = 0, dark = 0;
    for (int y = 2; y < image.height() - 2; ++y)
        for (int x = image.width() / 3; x < image.width() * 2 / 3; ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c == background) continue;
            if (c.red() > 200 && c.green() > 200 && c.blue() > 200) ++light;
            if (c.red() < 60 && c.green() < 60 && c.blue() < 60) ++dark;
        }
    // Light text must give more than 10 light pixels and no dark ones. Dark text over white can
    // leave near-white blended edge pixels, so only its dark count is required.
    if (lightText) {
        QVERIFY2(light > 10, qPrintable(QString("light %1 dark %2").arg(light).arg(dark)));
        QCOMPARE(dark, 0);
    } else {
        QVERIFY2(dark > 10, qPrintable(QString("light %1 dark %2").arg(light).arg(dark)));
    }
}

QTEST_MAIN(LogViewTest)
#include "log_view_test.moc"
