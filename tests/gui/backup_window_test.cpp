// WRITE in the window with the backup on: the write's own file dialog first,
// then the chip read into the backup while the window keeps drawing, and the
// question when the backup read fails (No by default: nothing erased).
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <functional>

#include "sim/ene/sim_ene.h"
#include "tests/gui/gui_fixture.h"

using namespace zjig;
using namespace zjig::test;

namespace {

// Answers the next modal dialog of type T with f, recording that it came.
template <class T>
class ModalAnswer {
public:
    // Each instance answers at most one dialog: it checks the active modal widget every 10 ms, and
    // its timer keeps firing while a dialog's exec() blocks the test. Because the timer starts
    // here, the answer must exist before the click that opens the dialog.
    explicit ModalAnswer(std::function<void(T*)> f) : f_(std::move(f)) {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (auto* w = qobject_cast<T*>(QApplication::activeModalWidget())) {
                ++seen;
                // The timer is stopped before f_ runs, so the same dialog is not answered a second
                // time. This keeps seen at 1, which the QCOMPARE checks rely on.
                timer_.stop();
                f_(w);
            }
        });
        timer_.start();
    }
    int seen = 0;

private:
    std::function<void(T*)> f_;
    QTimer timer_;
};

std::vector<uint8_t> Image() {
    std::vector<uint8_t> v(131072);
    // Each byte is (i*17+3) mod 256; for example, i=0 gives 3, i=1 gives 20 and i=15 gives 258 mod
    // 256 = 2. A mismatch between the written flash and the chip's earlier contents then shows up
    // in the comparisons.
    for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<uint8_t>(i * 17 + 3);
    return v;
}

// The ENE mode with the settings sent and the backup on (into dir/backups).
void EneReady(GuiProgram& g) {
    const std::string dir = g.dir.path().toStdString();
    // The list file is copied next to the program so that item 1 of ComboBox_MB exists when the
    // board is chosen.
    std::filesystem::copy_file(std::string(ZJIG_BIN_DIR) + "/MB connection ENE.txt",
                               dir + "/MB connection ENE.txt");
    g.p().backup.enabled = true;
    g.p().backup.folder = dir + "/backups";
    // Board, cable and settings are fired in this order inside the port's handler; Settle then
    // lets the window catch up before the image file is written.
    g.port.RunHandler([&] {
        SelectMode(g.p(), "ENE  (KB90XX)");
        g.p().form.SetItemIndex("ComboBox_MB", 1);
        Fire(g.p(), Event::BoardChosen);
        g.p().form.SetItemIndex("ComboBox_FFC", 6);  // "30 pin"
        Fire(g.p(), Event::CableChosen);
        Fire(g.p(), Event::SendSettings);
    });
    g.Settle();
    // The image has the full 131072 bytes, so the write needs no padding.
    std::ofstream(dir + "/image.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(Image().data()), 131072);
}

std::vector<std::filesystem::path> Backups(GuiProgram& g) {
    std::vector<std::filesystem::path> files;
    // With the error_code overload, a missing backups folder ends the loop at once and yields an
    // empty list instead of throwing.
    std::error_code ec;
    for (const auto& e :
         std::filesystem::directory_iterator(g.dir.path().toStdString() + "/backups", ec))
        files.push_back(e.path());
    return files;
}

std::vector<uint8_t> FileBytes(const std::filesystem::path& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

}  // namespace

class BackupWindowTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { PrepareApplication(*qApp); }
    void theWritesOwnDialogThenTheBackup();
    void failedBackupAsks_data();
    void failedBackupAsks();
};

void BackupWindowTest::theWritesOwnDialogThenTheBackup() {
    GuiProgram g;
    EneReady(g);
    // The flash is taken before the write because a correct backup must hold exactly these bytes.
    const std::vector<uint8_t> before = sim::EneChip(*g.jig).Flash();
    QVERIFY(g.Find("BitBtn_WRITE")->isEnabled());

    bool noBackupAtTheDialog = false;
    ModalAnswer<QFileDialog> answer([&](QFileDialog* d) {
        // This is evaluated while the file dialog is open: no backup file yet and no read stream
        // on the chip prove that the dialog comes before the backup read.
        noBackupAtTheDialog = Backups(g).empty() && sim::EneChip(*g.jig).ReadStreams() == 0;
        d->selectFile(g.dir.filePath("image.bin"));
        // When the dialog is Qt's own widget dialog, its name field is also set, so accept takes
        // image.bin.
        if (auto* edit = d->findChild<QLineEdit*>("fileNameEdit"))
            edit->setText(g.dir.filePath("image.bin"));
        QMetaObject::invokeMethod(d, "accept");
    });
    QTest::mouseClick(g.Find("BitBtn_WRITE"), Qt::LeftButton);
    QVERIFY(g.p().jobs.WaitIdle(std::chrono::seconds(30)));
    g.Settle();

    QCOMPARE(answer.seen, 1);
    QVERIFY(noBackupAtTheDialog);
    const auto backups = Backups(g);
    QCOMPARE(backups.size(), size_t{1});
    QVERIFY(FileBytes(backups[0]) == before);
    QVERIFY(sim::EneChip(*g.jig).Flash() == Image());
    const QString log = g.LogText();
    QVERIFY2(log.contains("Backup of the chip: " + QString::fromStdString(backups[0].string())),
             qPrintable(log));
    // The backup line must be logged before the write's success line.
    QVERIFY(log.indexOf("Backup of the chip: ") < log.indexOf("Writing and verify is OK !"));
}

void BackupWindowTest::failedBackupAsks_data() {
    QTest::addColumn<int>("press");  // the key pressed in the question box
    QTest::addColumn<bool>("written");
    // Enter and Escape both must leave the chip untouched; only Yes lets the write go on.
    QTest::newRow("Enter takes the default, No") << int(Qt::Key_Return) << false;
    QTest::newRow("Escape is No") << int(Qt::Key_Escape) << false;
    QTest::newRow("Y is Yes") << int(Qt::Key_Y) << true;
}

void BackupWindowTest::failedBackupAsks() {
    QFETCH(int, press);
    QFETCH(bool, written);
    GuiProgram g;
    EneReady(g);
    sim::SimEneFaults faults;
    faults.badQuestionAt = 3;  // the backup's read fails; the write needs no '?'
    sim::EneChip(*g.jig).SetFaults(faults);
    const std::vector<uint8_t> before = sim::EneChip(*g.jig).Flash();

    QString question;
    bool defaultIsNo = false;
    ModalAnswer<QMessageBox> ask([&](QMessageBox* box) {
        question = box->text();
        // The check records whether No is the default button before the key press closes the box.
        defaultIsNo = box->defaultButton() == box->button(QMessageBox::No);
        // Yes is clicked directly, so this row does not depend on a Y shortcut.
        if (press == Qt::Key_Y)
            box->button(QMessageBox::Yes)->click();
        else
            QTest::keyClick(box, static_cast<Qt::Key>(press));
    });
    // The file comes first; the question after the failed backup.
    ModalAnswer<QFileDialog> open([&](QFileDialog* d) {
        d->selectFile(g.dir.filePath("image.bin"));
        if (auto* edit = d->findChild<QLineEdit*>("fileNameEdit"))
            edit->setText(g.dir.filePath("image.bin"));
        QMetaObject::invokeMethod(d, "accept");
    });
    QTest::mouseClick(g.Find("BitBtn_WRITE"), Qt::LeftButton);
    QVERIFY(g.p().jobs.WaitIdle(std::chrono::seconds(30)));
    g.Settle();

    QCOMPARE(open.seen, 1);
    QCOMPARE(ask.seen, 1);
    QVERIFY(defaultIsNo);
    QVERIFY2(question.contains("without a backup"), qPrintable(question));
    // Only the Yes row may open a write stream, and the flash is then the image; in the No rows it
    // is the flash as it was before.
    QCOMPARE(sim::EneChip(*g.jig).WriteStreams(), written ? 1 : 0);
    QVERIFY(sim::EneChip(*g.jig).Flash() == (written ? Image() : before));
    // A failed backup read leaves no file behind in any row.
    QVERIFY(Backups(g).empty());
    QVERIFY(g.LogText().contains("The chip could not be read for a backup."));
    QVERIFY(g.p().CurrentJob.Idle());
    QVERIFY(g.Find("BitBtn_WRITE")->isEnabled());
}

QTEST_MAIN(BackupWindowTest)
#include "backup_window_test.moc"
