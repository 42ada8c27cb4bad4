// The hex view: the rows as drawn, the bytes a compare marks, find, go-to,
// the header and the walk through the differences.
#include <QFile>
#include <QScreen>
#include <QLineEdit>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <QAction>
#include <QMenu>

#include "app/recent_images.h"
#include "tests/gui/gui_fixture.h"
#include "view/hex_view.h"
#include "view/main_window.h"

using namespace zjig;

namespace {

// Wraps bytes under a name so a test can hand them to ShowImage or CompareImages without writing a
// file; the name is what the header, title and Images() report back.
HexImage Image(const QString& name, const QByteArray& bytes) {
    HexImage image;
    image.name = name;
    image.bytes = bytes;
    return image;
}

// An image of n bytes: offset i holds i*7 (as a byte).
QByteArray Pattern(int n) {
    // Filled with zeros first, then each offset set to i*7 cut to a byte. Example: offset 37 gives
    // 259, stored as 3. Neighbouring bytes differ by 7 mod 256, so no two adjacent bytes are ever
    // equal.
    QByteArray a(n, 0);
    for (int i = 0; i < n; ++i) a[i] = static_cast<char>(i * 7);
    return a;
}

// Takes the array by value, so the caller's copy stays as it was. Each pair sets one offset to a
// value cut to a byte, and the offset must be below a.size().
QByteArray WithBytes(QByteArray a, std::initializer_list<std::pair<int, int>> changes) {
    for (auto [offset, value] : changes) a[offset] = static_cast<char>(value);
    return a;
}

// A window the size a technician sees, shown (offscreen).
struct Shown {
    HexViewWindow w;
    // Resizes and shows the window, then processes events so the show and resize are handled
    // before a test reads FirstVisibleRow or VisibleRows.
    Shown() {
        w.resize(1100, 600);
        w.show();
        QCoreApplication::processEvents();
    }
};

}  // namespace

// Drives HexViewWindow through its text queries (RowText, StatusText, HeaderText and so on), not
// its pixels. grab() only checks that painting does not fail.
class HexViewTest : public QObject {
    Q_OBJECT
private slots:
    // Runs once before every test function, so each window is built on the application as
    // PrepareApplication left it.
    void initTestCase() { PrepareApplication(*qApp); }

    void rowsOfASmallImage();
    void compareRowsAndMarkedBytes_data();
    void compareRowsAndMarkedBytes();
    void find_data();
    void find();
    void repeatedFindGoesOnAndWraps();
    void goTo_data();
    void goTo();
    void headerNamesSizeAndFingerprint();
    void aFileThatCannotBeReadKeepsTheView();
    void nextAndPreviousDifference();
    void theLogsMenuOpensTheRecentImages();
    void opensOnTheMainWindowsScreenWithEmptyBoxes();
};

// The image is 16 + 8 + 8 + 3 = 35 bytes, which needs ceil(35/16) = 3 rows. A row is an
// eight-digit offset, two spaces, two groups of eight hex bytes split by two spaces, two more
// spaces, then the text column at column 60: 10 + 23 + 2 + 23 + 2 = 60.
void HexViewTest::rowsOfASmallImage() {
    Shown s;
    QByteArray bytes("0123456789ABCDEF");
    // Mixes printable and non-printable bytes. RowText(1) shows how the text column renders each
    // one, with dots for the non-printable ones.
    bytes += QByteArray::fromHex("001F207E7F80FF41");
    bytes += "Zoltrav!";
    bytes += "xyz";
    s.w.ShowImage(Image("small.bin", bytes));

    QCOMPARE(s.w.RowCount(), 3);
    QCOMPARE(s.w.RowText(0), QString("00000000  30 31 32 33 34 35 36 37  38 39 41 42 43 44 45 46  "
                                     "0123456789ABCDEF"));
    QCOMPARE(s.w.RowText(1), QString("00000010  00 1F 20 7E 7F 80 FF 41  5A 6F 6C 74 72 61 76 21  "
                                     ".. ~...AZoltrav!"));
    // The last, partial row: the text column stays where it is.
    const QString head = "00000020  78 79 7A";
    // The head is 18 characters long, so 42 spaces pad it out to column 60 before the three text
    // characters.
    QCOMPARE(s.w.RowText(2), head + QString(60 - head.size(), ' ') + "xyz");
    // Asking for a row past the last one gives an empty string, not an error.
    QCOMPARE(s.w.RowText(3), QString());
    // Outside a compare, no offset counts as different.
    QCOMPARE(s.w.IsDifferent(0), false);

    // 256 KiB: every row there, the last one ending the image.
    s.w.ShowImage(Image("big.bin", Pattern(256 * 1024)));
    // 262144 / 16 = 16384 rows, so the last row is 16383, at offset 16383 * 16 = 0x3FFF0.
    QCOMPARE(s.w.RowCount(), 16384);
    QVERIFY(s.w.RowText(16383).startsWith("0003FFF0  "));
    QVERIFY(s.w.grab().width() > 0);
}

// The base image is 40 bytes, so every row here needs 3 rows of 16. In "bytes changed" every new
// value differs from the pattern (offset 39 holds 273 mod 256 = 17, set to 0). The marked offsets
// 0, 17-18 and 39 form 3 ranges. In "second shorter", offset 2 (14, set to 0) plus the six missing
// bytes 34-39 make 7 bytes in 2 ranges. In "first shorter", only the tail 33-39 is missing.
void HexViewTest::compareRowsAndMarkedBytes_data() {
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<QByteArray>("second");
    QTest::addColumn<QList<int>>("marked");
    QTest::addColumn<QString>("summary");

    const QByteArray base = Pattern(40);
    QTest::newRow("same") << base << base << QList<int>{} << "The images are the same (40 bytes).";
    QTest::newRow("bytes changed")
        << base << WithBytes(base, {{0, 0xEE}, {17, 0xAA}, {18, 0xBB}, {39, 0}})
        << QList<int>{0, 17, 18, 39} << "4 bytes differ in 3 ranges:";
    QTest::newRow("second shorter")
        << base << WithBytes(base.left(34), {{2, 0}}) << QList<int>{2, 34, 35, 36, 37, 38, 39}
        << "7 bytes differ in 2 ranges: The first image is 40 bytes, the second 34 bytes.";
    QTest::newRow("first shorter")
        << base.left(33) << base << QList<int>{33, 34, 35, 36, 37, 38, 39}
        << "7 bytes differ in 1 range: The first image is 33 "
           "bytes, the second 40 bytes.";
}

void HexViewTest::compareRowsAndMarkedBytes() {
    QFETCH(QByteArray, first);
    QFETCH(QByteArray, second);
    QFETCH(QList<int>, marked);
    QFETCH(QString, summary);
    Shown s;
    s.w.CompareImages(Image("a.bin", first), Image("b.bin", second));
    QVERIFY(s.w.Comparing());
    QCOMPARE(s.w.RowCount(), 3);
    QList<int> seen;
    // Scans from -1 to 63, past both ends of the 40-byte images, so a stray mark before offset 0
    // or beyond the longer image would also be caught.
    for (int o = -1; o < 64; ++o)
        if (s.w.IsDifferent(o)) seen << o;
    QCOMPARE(seen, marked);
    QCOMPARE(s.w.DifferingByteCount(), static_cast<size_t>(marked.size()));
    QCOMPARE(s.w.SummaryText(), summary);
    // The ranges as the terminal's verify lists them.
    std::vector<uint8_t> a(first.begin(), first.end()), b(second.begin(), second.end());
    // The view's range list must equal the text that DifferingRangeLines makes from
    // DifferingRanges on the same bytes, so the view and the terminal's verify agree line for
    // line.
    QCOMPARE(s.w.RangesText(), QString::fromStdString(DifferingRangeLines(DifferingRanges(a, b))));
    QVERIFY(s.w.grab().width() > 0);
}

// The image is 96 bytes of 0xFF with AA 55 at 0x10 and 0x40 and "EC-BOOT" at 0x50. Hex queries
// accept spaces, "0x" prefixes and commas. A search from 0x11 skips 0x10, and a search from 0x40
// finds 0x40 itself, so the cursor's own offset is searched. From 0x41 nothing follows, so the
// search wraps to 0x10 and the status says so. 55 AA never occurs: each 55 is followed by FF.
void HexViewTest::find_data() {
    QTest::addColumn<QByteArray>("image");
    QTest::addColumn<qint64>("from");
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("asText");
    QTest::addColumn<qint64>("found");  // -1: not found
    QTest::addColumn<QString>("status");

    QByteArray image(96, '\xFF');
    image.replace(0x10, 2, QByteArray::fromHex("AA55"));
    image.replace(0x40, 2, QByteArray::fromHex("AA55"));
    image.replace(0x50, 7, "EC-BOOT");

    QTest::newRow("hex from the start")
        << image << qint64(0) << "AA 55" << false << qint64(0x10) << "Found AA 55 at 0x00010";
    QTest::newRow("hex written together")
        << image << qint64(0) << "aa55" << false << qint64(0x10) << "Found AA 55 at 0x00010";
    QTest::newRow("hex with 0x and commas")
        << image << qint64(0) << "0xAA,0x55" << false << qint64(0x10) << "Found AA 55 at 0x00010";
    QTest::newRow("from the cursor onwards")
        << image << qint64(0x11) << "AA 55" << false << qint64(0x40) << "Found AA 55 at 0x00040";
    QTest::newRow("at the cursor itself")
        << image << qint64(0x40) << "AA 55" << false << qint64(0x40) << "Found AA 55 at 0x00040";
    QTest::newRow("wraps to the start") << image << qint64(0x41) << "AA 55" << false << qint64(0x10)
                                        << "Found AA 55 at 0x00010 (searched again from the start)";
    QTest::newRow("text") << image << qint64(0) << "EC-BOOT" << true << qint64(0x50)
                          << "Found \"EC-BOOT\" at 0x00050";
    QTest::newRow("text wraps") << image << qint64(0x51) << "BOOT" << true << qint64(0x53)
                                << "Found \"BOOT\" at 0x00053";
    QTest::newRow("text is case-sensitive")
        << image << qint64(0) << "ec-boot" << true << qint64(-1) << "Not found: \"ec-boot\"";
    QTest::newRow("hex not found")
        << image << qint64(0x20) << "55 AA" << false << qint64(-1) << "Not found: 55 AA";
    QTest::newRow("odd digits") << image << qint64(0) << "AA5" << false << qint64(-1)
                                << "Not hex bytes: \"AA5\" (two digits a byte, as in AA 55)";
    QTest::newRow("not hex") << image << qint64(0) << "GG" << false << qint64(-1)
                             << "Not hex bytes: \"GG\" (two digits a byte, as in AA 55)";
    QTest::newRow("nothing") << image << qint64(0) << "  " << false << qint64(-1)
                             << "Nothing to find.";
}

void HexViewTest::find() {
    QFETCH(QByteArray, image);
    QFETCH(qint64, from);
    QFETCH(QString, query);
    QFETCH(bool, asText);
    QFETCH(qint64, found);
    QFETCH(QString, status);
    Shown s;
    s.w.ShowImage(Image("find.bin", image));
    // Places the cursor at the row's start offset, since Find searches from the cursor onwards.
    QVERIFY(s.w.GoToOffset(from));
    QCOMPARE(s.w.Find(query, asText), found >= 0);
    QCOMPARE(s.w.StatusText(), status);
    // Not found: the cursor stays.
    QCOMPARE(s.w.CurrentOffset(), found >= 0 ? found : from);
    if (found >= 0) {
        QCOMPARE(s.w.MatchOffset(), found);
        // A text match is as long as the query's UTF-8 bytes, so "EC-BOOT" gives 7. Every hex
        // query here is two bytes.
        QCOMPARE(s.w.MatchLength(), asText ? qint64(query.toUtf8().size()) : qint64(2));
    }
}

// 0x4000 zero bytes with "JIG" at 0, 0x123 and 0x3FF0. Although a first Find counts a match at the
// cursor itself, repeating it moves past the current match: 0, 0x123, 0x3FF0, then a wrap back to
// 0. Row 0x3FF (offset 0x3FF0) is far below the first screen, so the visibility check shows the
// view scrolls to each match.
void HexViewTest::repeatedFindGoesOnAndWraps() {
    Shown s;
    QByteArray image(0x4000, '\0');
    for (int at : {0x0, 0x123, 0x3FF0}) image.replace(at, 3, "JIG");
    s.w.ShowImage(Image("three.bin", image));
    QList<qint64> offsets;
    for (int i = 0; i < 4; ++i) {
        QVERIFY(s.w.Find("JIG", true));
        offsets << s.w.CurrentOffset();
        // The match is on screen.
        const int row = static_cast<int>(s.w.CurrentOffset() / 16);
        QVERIFY(row >= s.w.FirstVisibleRow() && row < s.w.FirstVisibleRow() + s.w.VisibleRows());
    }
    QCOMPARE(offsets, (QList<qint64>{0x0, 0x123, 0x3FF0, 0x0}));
    QVERIFY(s.w.StatusText().endsWith("(searched again from the start)"));
    // In a compare, find searches the first image.
    s.w.CompareImages(Image("a", QByteArray(64, 'a')), Image("b", QByteArray(64, 'b')));
    QVERIFY(!s.w.Find("b", true));
    QCOMPARE(s.w.StatusText(), QString("Not found: \"b\" (in the first image)"));
}

// Every row starts from offset 0x100 in a 262144-byte image. Input may carry a "0x" prefix or an
// "h" suffix and mixed-case digits, and the status shows at least five hex digits. 0x40000 equals
// the size, so it is past the end. A rejected input leaves the cursor at 0x100.
void HexViewTest::goTo_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<bool>("moved");
    QTest::addColumn<qint64>("offset");
    QTest::addColumn<QString>("status");

    QTest::newRow("plain hex") << "1F0" << true << qint64(0x1F0) << "Offset 0x001F0";
    QTest::newRow("0x prefix") << "0x2A5F3" << true << qint64(0x2A5F3) << "Offset 0x2A5F3";
    QTest::newRow("h suffix") << "3fffFh" << true << qint64(0x3FFFF) << "Offset 0x3FFFF";
    QTest::newRow("the last row") << "3FFF8" << true << qint64(0x3FFF8) << "Offset 0x3FFF8";
    QTest::newRow("past the end") << "40000" << false << qint64(0x100)
                                  << "0x40000 is past the end: the image is 262144 bytes.";
    QTest::newRow("not hex") << "12G" << false << qint64(0x100) << "Not an offset in hex: \"12G\"";
    QTest::newRow("empty") << "" << false << qint64(0x100) << "Not an offset in hex: \"\"";
}

void HexViewTest::goTo() {
    QFETCH(QString, input);
    QFETCH(bool, moved);
    QFETCH(qint64, offset);
    QFETCH(QString, status);
    Shown s;
    s.w.ShowImage(Image("big.bin", Pattern(256 * 1024)));
    QVERIFY(s.w.GoToOffset(0x100));
    QCOMPARE(s.w.GoTo(input), moved);
    QCOMPARE(s.w.StatusText(), status);
    QCOMPARE(s.w.CurrentOffset(), offset);
    const int row = static_cast<int>(offset / 16);
    QVERIFY2(row >= s.w.FirstVisibleRow() && row < s.w.FirstVisibleRow() + s.w.VisibleRows(),
             qPrintable(QString("row %1, first visible %2").arg(row).arg(s.w.FirstVisibleRow())));
    // Checks that the 1100x600 window shows more than ten rows.
    QVERIFY(s.w.VisibleRows() > 10);
}

// The two files differ only in their last byte (offset 8), which gives the single one-byte range.
// Only the second header's start is checked, since its CRC and SHA-256 are not spelled out here.
void HexViewTest::headerNamesSizeAndFingerprint() {
    QTemporaryDir dir;
    const QString a = dir.filePath("check.bin"), b = dir.filePath("other.bin");
    for (const auto& [path, bytes] :
         {std::pair{a, QByteArray("123456789")}, std::pair{b, QByteArray("12345678X")}}) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    Shown s;
    QVERIFY(s.w.OpenFile(a));
    // CRC32 and SHA-256 of "123456789", as the log's fingerprint line says them.
    // Paths as the system writes them (backslashes on Windows).
    const QString check = QDir::toNativeSeparators(a) +
                          " - Image 9 bytes, CRC32 CBF43926, SHA-256 "
                          "15e2b0d3c33891ebb0f1ef609ec419420c20e320ce94c65fbc8c3312448eb225";
    QCOMPARE(s.w.HeaderText(), check);
    QCOMPARE(s.w.windowTitle(), QString("check.bin (9 bytes) - Hex view"));

    QVERIFY(s.w.CompareFiles(a, b));
    QVERIFY(s.w.HeaderText().startsWith("First: " + check + "\nSecond: " +
                                        QDir::toNativeSeparators(b) + " - Image 9 bytes, CRC32 "));
    QCOMPARE(s.w.windowTitle(), QString("check.bin (9 bytes) | other.bin (9 bytes) - Compare"));
    QCOMPARE(s.w.SummaryText(), QString("1 byte differs in 1 range:"));
    QCOMPARE(s.w.RangesText(), QString("  0x00008 (1 byte)\n"));
}

// Each failed OpenFile or CompareFiles returns false and puts the native path plus ": " and a
// reason into why. The image shown before, "kept.bin", is still the only one loaded afterwards.
void HexViewTest::aFileThatCannotBeReadKeepsTheView() {
    QTemporaryDir dir;
    Shown s;
    s.w.ShowImage(Image("kept.bin", "abc"));
    QString why;
    QVERIFY(!s.w.OpenFile(dir.filePath("missing.bin"), &why));
    QVERIFY2(why.startsWith(QDir::toNativeSeparators(dir.filePath("missing.bin")) + ": "),
             qPrintable(why));
    QVERIFY(!s.w.CompareFiles(dir.filePath("missing.bin"), dir.filePath("missing.bin"), &why));
    QCOMPARE(s.w.Images().size(), size_t(1));
    QCOMPARE(s.w.Images()[0].name, QString("kept.bin"));
}

void HexViewTest::nextAndPreviousDifference() {
    Shown s;
    const QByteArray a = Pattern(0x8000);
    QByteArray b = a;
    // Bitwise NOT changes every bit, so each listed offset surely differs. This gives three
    // ranges: 0x10-0x12, 0x40 and 0x7F00-0x7F01.
    for (int o : {0x10, 0x11, 0x12, 0x40, 0x7F00, 0x7F01}) b[o] = static_cast<char>(~b[o]);
    s.w.CompareImages(Image("a", a), Image("b", b));

    struct Step {
        bool next;
        bool moved;
        qint64 offset;
        const char* status;
    };
    const Step steps[] = {
        {true, true, 0x10, "Difference 1 of 3: 0x00010-0x00012 (3 bytes)"},
        {true, true, 0x40, "Difference 2 of 3: 0x00040 (1 byte)"},
        {true, true, 0x7F00, "Difference 3 of 3: 0x07F00-0x07F01 (2 bytes)"},
        {true, false, 0x7F00, "No difference after 0x07F00."},
        {false, true, 0x40, "Difference 2 of 3: 0x00040 (1 byte)"},
        {false, true, 0x10, "Difference 1 of 3: 0x00010-0x00012 (3 bytes)"},
        {false, false, 0x10, "No difference before 0x00010."},
    };
    for (const Step& step : steps) {
        // A step either moves to the start of the next or previous range, or fails and leaves the
        // cursor where it was, with a "No difference after/before" status. The range's row must
        // then be on screen.
        QCOMPARE(step.next ? s.w.NextDifference() : s.w.PreviousDifference(), step.moved);
        QCOMPARE(s.w.CurrentOffset(), step.offset);
        QCOMPARE(s.w.StatusText(), QString(step.status));
        const int row = static_cast<int>(step.offset / 16);
        QVERIFY(row >= s.w.FirstVisibleRow() && row < s.w.FirstVisibleRow() + s.w.VisibleRows());
    }
    // From inside a range, back to its start.
    QVERIFY(s.w.GoToOffset(0x11));
    QVERIFY(s.w.PreviousDifference());
    QCOMPARE(s.w.CurrentOffset(), qint64(0x10));

    // Comparing an image with itself leaves no range to step to.
    s.w.CompareImages(Image("a", a), Image("b", a));
    QVERIFY(!s.w.NextDifference());
    QCOMPARE(s.w.StatusText(), QString("The images do not differ."));
}

// Each file holds its own base name as bytes, so backup.bin and written.bin already differ at
// offset 0 ('b' against 'w').
void HexViewTest::theLogsMenuOpensTheRecentImages() {
    test::GuiProgram g(false);
    const QString dir = g.dir.path();
    const QString read = dir + "/read.bin", backup = dir + "/backup.bin",
                  written = dir + "/written.bin";
    for (const QString& path : {read, backup, written}) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QFileInfo(path).baseName().toLatin1());
    }
    // qFatal stops the run when a menu item is missing, instead of the test dereferencing a null
    // action.
    auto action = [](QMenu& menu, const char* name) {
        auto* a = menu.findChild<QAction*>(name);
        if (!a) qFatal("no menu item %s", name);
        return a;
    };
    struct State {
        const char* name;
        std::function<void()> before;
        bool last;
        bool compareBackup;
    };
    const State states[] = {
        {"at start", [] {}, false, false},
        {"after a read", [&] { NoteSavedImage(g.p(), read.toStdString()); }, true, false},
        {"after a write that kept a backup",
         [&] {
             NoteWrittenImage(g.p(), written.toStdString());
             NoteBackupImage(g.p(), backup.toStdString());
         },
         true, true},
    };
    // The states build on one another on the same program. ShowLastImage is enabled once any image
    // is noted, and CompareBackup only after both a written image and its backup are noted.
    for (const State& state : states) {
        state.before();
        const std::unique_ptr<QMenu> menu = g.main->LogMenu();
        // The text edit's own items stay, the hex view's follow.
        QVERIFY2(menu->actions().size() > 5, state.name);
        QVERIFY2(action(*menu, "ShowImage")->isEnabled(), state.name);
        QVERIFY2(action(*menu, "CompareImages")->isEnabled(), state.name);
        QCOMPARE(action(*menu, "ShowLastImage")->isEnabled(), state.last);
        QCOMPARE(action(*menu, "CompareBackup")->isEnabled(), state.compareBackup);
    }

    std::unique_ptr<QMenu> menu = g.main->LogMenu();
    // The backup was noted last, so it is the "last image" and the item's text names it.
    QCOMPARE(action(*menu, "ShowLastImage")->text(), QString("Show the last image (backup.bin)"));
    action(*menu, "ShowLastImage")->trigger();
    QVERIFY(g.main->HexView() && g.main->HexView()->isVisible());
    QVERIFY(!g.main->HexView()->Comparing());
    QCOMPARE(g.main->HexView()->Images()[0].name, backup);

    // The compare puts the backup first and the written image second; Images() names are the full
    // paths given to the Note calls.
    action(*menu, "CompareBackup")->trigger();
    QVERIFY(g.main->HexView()->Comparing());
    QCOMPARE(g.main->HexView()->Images()[0].name, backup);
    QCOMPARE(g.main->HexView()->Images()[1].name, written);
    QVERIFY(g.main->HexView()->IsDifferent(0));
}

// The main window near the screen's top-left corner: the view, wider than
// room is left of the main window's centre, still opens wholly on the screen;
// opened again for other images, its find and offset boxes are empty.
void HexViewTest::opensOnTheMainWindowsScreenWithEmptyBoxes() {
    test::GuiProgram g(false);
    const QRect available = g.main->screen()->availableGeometry();
    // Moving the main window into the corner leaves less room left of its centre than the view is
    // wide, so the view must be moved to stay inside the available area.
    g.main->move(available.topLeft());
    const QString a = g.dir.filePath("a.bin"), b = g.dir.filePath("b.bin");
    for (const QString& path : {a, b}) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(64, 'a'));
    }
    NoteSavedImage(g.p(), a.toStdString());
    const std::unique_ptr<QMenu> menu = g.main->LogMenu();
    menu->findChild<QAction*>("ShowLastImage")->trigger();
    HexViewWindow* view = g.main->HexView();
    QVERIFY(view && view->isVisible());
    QVERIFY2(available.contains(view->frameGeometry()),
             qPrintable(QString("view %1,%2 %3x%4 on a screen of %5x%6")
                            .arg(view->frameGeometry().x())
                            .arg(view->frameGeometry().y())
                            .arg(view->frameGeometry().width())
                            .arg(view->frameGeometry().height())
                            .arg(available.width())
                            .arg(available.height())));

    // Fills both boxes, then opens another image through the menu; the view must come back with
    // both boxes emptied.
    view->findChild<QLineEdit*>("HexFind")->setText("AA 55");
    view->findChild<QLineEdit*>("HexGoTo")->setText("1F");
    NoteSavedImage(g.p(), b.toStdString());
    g.main->LogMenu()->findChild<QAction*>("ShowLastImage")->trigger();
    QCOMPARE(view->Images()[0].name, b);
    QCOMPARE(view->findChild<QLineEdit*>("HexFind")->text(), QString());
    QCOMPARE(view->findChild<QLineEdit*>("HexGoTo")->text(), QString());
}

// QTEST_MAIN makes the main() that creates the application and runs each private slot in turn,
// feeding each test every row of its _data function. The .moc include supplies the meta-object
// code for the Q_OBJECT class declared in this file.
QTEST_MAIN(HexViewTest)
#include "hex_view_test.moc"
