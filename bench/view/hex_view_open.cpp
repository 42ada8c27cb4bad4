// How soon the hex view shows an image: opens a 256 KiB image (one view,
// then two compared, a few thousand bytes apart) from files on the disk and
// measures the time from the opening until its first complete paint
// (QWidget::grab of the window, which paints every visible row), and the
// time of a scroll to the end and a paint there. The best and the median of
// the runs.
//
//   hex_view_open [runs]   (offscreen unless QT_QPA_PLATFORM says otherwise)
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "view/hex_view.h"
#include "view/main_window.h"

namespace {

QByteArray Image(size_t size, unsigned seed) {
    QByteArray a(static_cast<qsizetype>(size), 0);
    for (size_t i = 0; i < size; ++i)
        a[static_cast<qsizetype>(i)] = static_cast<char>(i * 31 + seed + (i >> 9));
    return a;
}

void Report(const char* what, std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    std::printf("%-44s best %7.2f ms, median %7.2f ms (%zu runs)\n", what, ms.front(),
                ms[ms.size() / 2], ms.size());
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    QApplication app(argc, argv);
    zjig::PrepareApplication(app);

    QTemporaryDir dir;
    const size_t size = 256 * 1024;
    QByteArray a = Image(size, 1), b = a;
    for (size_t i = 0; i < size; i += 97)
        b[static_cast<qsizetype>(i)] = ~b[static_cast<qsizetype>(i)];
    const QString fa = dir.filePath("a.bin"), fb = dir.filePath("b.bin");
    for (const auto& [path, bytes] : {std::pair{fa, a}, std::pair{fb, b}}) {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) return 1;
    }

    std::vector<double> openOne, openTwo, scrollEnd;
    for (int run = 0; run < runs; ++run) {
        for (bool compare : {false, true}) {
            zjig::HexViewWindow w;
            w.resize(1180, 720);
            w.show();
            QCoreApplication::processEvents();
            QElapsedTimer t;
            t.start();
            const bool ok = compare ? w.CompareFiles(fa, fb) : w.OpenFile(fa);
            const QPixmap shot = w.grab();
            const double ms = t.nsecsElapsed() / 1e6;
            if (!ok || shot.isNull() || w.RowCount() != 16384) return 1;
            (compare ? openTwo : openOne).push_back(ms);
            if (compare) {
                t.restart();
                w.GoToOffset(static_cast<qint64>(size) - 1);
                (void)w.grab();
                scrollEnd.push_back(t.nsecsElapsed() / 1e6);
            }
        }
    }
    Report("open 256 KiB and first paint", openOne);
    Report("open two 256 KiB, compare and first paint", openTwo);
    Report("go to the end and paint (compare)", scrollEnd);
    return 0;
}
