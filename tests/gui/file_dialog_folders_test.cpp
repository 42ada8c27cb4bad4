// Where the file dialogs open: READ's save and WRITE's open each in the folder
// last used for them (kept apart), else the data folder; a remembered folder
// that is gone falls back to the data folder; the compare's first image in
// the folder last compared in or the last read's (never the backup's), its
// second where the first was found.
#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <functional>
#include <map>

#include "app/recent_images.h"
#include "tests/gui/gui_fixture.h"

using namespace zjig;
using namespace zjig::test;

namespace {

// Answers the next file dialogs: notes the folder each opened in, then picks
// the file answers gives (an empty one cancels).
class DialogAnswers {
public:
    explicit DialogAnswers(std::vector<QString> answers) : answers_(std::move(answers)) {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            // A new dialog may lie where a deleted one did: marked, not remembered.
            if (!d || d->property("answered").toBool()) return;
            d->setProperty("answered", true);
            opened.push_back(QDir::cleanPath(d->directory().absolutePath()));
            const QString file = next_ < answers_.size() ? answers_[next_++] : QString();
            if (file.isEmpty()) {
                QMetaObject::invokeMethod(d, "reject", Qt::QueuedConnection);
                return;
            }
            d->selectFile(file);
            if (auto* edit = d->findChild<QLineEdit*>("fileNameEdit")) edit->setText(file);
            QMetaObject::invokeMethod(d, "accept", Qt::QueuedConnection);
        });
        timer_.start();
    }
    std::vector<QString> opened;

private:
    std::vector<QString> answers_;
    size_t next_ = 0;
    QTimer timer_;
};

struct MemoryStore {
    std::map<std::string, std::string> folders;
    void Attach(QtUiPort& port) {
        port.folders.recall = [this](const std::string& kind) -> std::optional<std::string> {
            const auto it = folders.find(kind);
            if (it == folders.end()) return std::nullopt;
            return it->second;
        };
        port.folders.remember = [this](const std::string& kind, const std::string& folder) {
            folders[kind] = folder;
        };
    }
};

QString Clean(const QString& path) { return QDir::cleanPath(path); }

}  // namespace

class FileDialogFoldersTest : public QObject {
    Q_OBJECT
private slots:
    void saveAndOpenRememberTheirOwnFolders();
    void compareSecondFollowsTheFirst();
    void dataFolderChosenFromTheLogsMenu();
};

void FileDialogFoldersTest::saveAndOpenRememberTheirOwnFolders() {
    GuiProgram g(false);
    MemoryStore store;
    store.Attach(g.port);
    const QString data = Clean(g.dir.path());
    QVERIFY(QDir(data).mkpath("reads"));
    QVERIFY(QDir(data).mkpath("images"));
    const QString readFile = data + "/reads/chip.bin";
    const QString writeFile = data + "/images/new.bin";
    QFile f(writeFile);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("x");
    f.close();

    const FileDialogRequest save{"Save file", "ENE_", ".bin", "BIN file (*.bin)|*.bin"};
    const FileDialogRequest open{"Read file", "", ".bin", "BIN file (*.bin)|*.bin"};
    {
        // Nothing remembered: both in the data folder; each remembers its own.
        DialogAnswers answers({readFile, writeFile});
        QVERIFY(g.port.ChooseSaveFile(save));
        QVERIFY(g.port.ChooseOpenFile(open));
        QCOMPARE(answers.opened, (std::vector<QString>{data, data}));
    }
    {
        DialogAnswers answers({"", ""});
        QVERIFY(!g.port.ChooseSaveFile(save));
        QVERIFY(!g.port.ChooseOpenFile(open));
        QCOMPARE(answers.opened, (std::vector<QString>{data + "/reads", data + "/images"}));
    }
    {
        // A remembered folder that is gone: the data folder again.
        QVERIFY(QDir(data + "/reads").removeRecursively());
        DialogAnswers answers({""});
        QVERIFY(!g.port.ChooseSaveFile(save));
        QCOMPARE(answers.opened, (std::vector<QString>{data}));
    }
}

void FileDialogFoldersTest::compareSecondFollowsTheFirst() {
    GuiProgram g(false);
    MemoryStore store;
    store.Attach(g.port);
    const QString data = Clean(g.dir.path());
    for (const char* folder : {"backups", "reads", "elsewhere"}) QVERIFY(QDir(data).mkpath(folder));
    auto write = [](const QString& path) {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly)) qFatal("cannot write %s", qPrintable(path));
        f.write(QByteArray(16, 'a'));
    };
    write(data + "/reads/chip.bin");
    write(data + "/backups/backup.bin");
    write(data + "/elsewhere/a.bin");
    write(data + "/elsewhere/b.bin");
    // The last image on the disk is a backup; the compare still opens at the read.
    NoteSavedImage(g.p(), (data + "/reads/chip.bin").toStdString());
    NoteBackupImage(g.p(), (data + "/backups/backup.bin").toStdString());

    auto compare = [&] {
        const std::unique_ptr<QMenu> menu = g.main->LogMenu();
        auto* action = menu->findChild<QAction*>("CompareImages");
        QVERIFY(action);
        action->trigger();
    };
    {
        DialogAnswers answers({data + "/elsewhere/a.bin", data + "/elsewhere/b.bin"});
        compare();
        QCOMPARE(answers.opened, (std::vector<QString>{data + "/reads", data + "/elsewhere"}));
    }
    {
        // Next time the first opens where the user compared.
        DialogAnswers answers({""});
        compare();
        QCOMPARE(answers.opened, (std::vector<QString>{data + "/elsewhere"}));
    }
}

// The log's menu chooses the folder of the JIG's files at any time but while
// a job runs: its dialog opens in the data folder and hands the choice on.
void FileDialogFoldersTest::dataFolderChosenFromTheLogsMenu() {
    GuiProgram g(false);
    std::unique_ptr<QMenu> menu;
    auto action = [&]() -> QAction* {
        menu = g.main->LogMenu();
        return menu->findChild<QAction*>("ChooseDataFolder");
    };
    QVERIFY(!action());  // nothing to hand the choice to
    QStringList chosen;
    g.main->chooseDataFolder = [&](const QString& folder) { chosen << Clean(folder); };
    const QString data = Clean(g.dir.path());
    QVERIFY(QDir(data).mkpath("jig"));

    g.p().CurrentJob.Set("READ_ENE");  // as if a job ran
    QVERIFY(!action()->isEnabled());
    g.p().CurrentJob.SetIdle();
    {
        DialogAnswers answers({data + "/jig"});
        action()->trigger();
        QCOMPARE(answers.opened, (std::vector<QString>{data}));
    }
    {
        DialogAnswers answers({""});
        action()->trigger();
    }
    QCOMPARE(chosen, QStringList{data + "/jig"});
}

QTEST_MAIN(FileDialogFoldersTest)
#include "file_dialog_folders_test.moc"
