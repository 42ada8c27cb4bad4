// The first start's question: the copy of the examples offered only when
// there are examples, the folder dialog behind "Choose the folder...", and a
// cancelled dialog or Escape that changes nothing.
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "view/jig_files_question.h"

using namespace zjig;

Q_DECLARE_METATYPE(zjig::JigFilesAnswer)

namespace {

// Presses the button of the next message box whose text starts with press
// ("Escape" presses the escape key), after noting the buttons it shows.
class Presser {
public:
    explicit Presser(QString press) : press_(std::move(press)) {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            timer_.stop();
            for (QAbstractButton* b : box->buttons()) buttons << b->text();
            text = box->text();
            if (press_ == QLatin1String("Escape")) {
                QTest::keyClick(box, Qt::Key_Escape);
                return;
            }
            for (QAbstractButton* b : box->buttons())
                if (b->text().startsWith(press_)) b->click();
        });
        timer_.start();
    }
    QStringList buttons;
    QString text;

private:
    QString press_;
    QTimer timer_;
};

}  // namespace

class JigFilesQuestionTest : public QObject {
    Q_OBJECT
private slots:
    void answers_data();
    void answers();
};

void JigFilesQuestionTest::answers_data() {
    QTest::addColumn<bool>("canCopy");
    QTest::addColumn<QString>("press");
    QTest::addColumn<QString>("dialogGives");  // what the folder dialog returns
    QTest::addColumn<zjig::JigFilesAnswer>("answer");
    QTest::addColumn<QString>("folder");

    QTest::newRow("copy") << true << "Copy"
                          << "" << JigFilesAnswer::CopyExamples << "";
    QTest::newRow("choose") << true << "Choose"
                            << "/srv/jig files" << JigFilesAnswer::ChooseFolder << "/srv/jig files";
    QTest::newRow("choose without examples")
        << false << "Choose"
        << "/srv/jig" << JigFilesAnswer::ChooseFolder << "/srv/jig";
    QTest::newRow("folder dialog cancelled") << true << "Choose"
                                             << "" << JigFilesAnswer::Later << "";
    QTest::newRow("not now") << true << "Not now"
                             << "" << JigFilesAnswer::Later << "";
    QTest::newRow("escape") << true << "Escape"
                            << "" << JigFilesAnswer::Later << "";
}

void JigFilesQuestionTest::answers() {
    QFETCH(bool, canCopy);
    QFETCH(QString, press);
    QFETCH(QString, dialogGives);
    QFETCH(zjig::JigFilesAnswer, answer);
    QFETCH(QString, folder);

    QString dialogStart;
    int dialogs = 0;
    Presser presser(press);
    const JigFilesReply reply =
        AskForJigFiles(nullptr, QStringLiteral("None of the JIG's lists is in C:\\data."), canCopy,
                       QStringLiteral("/data"), [&](QWidget*, const QString& start) {
                           ++dialogs;
                           dialogStart = start;
                           return dialogGives;
                       });
    QCOMPARE(presser.buttons.contains(QStringLiteral("Copy the examples")), canCopy);
    // The drive letter is joined to the rest of its path.
    QVERIFY2(presser.text.contains(QStringLiteral("C:") + QChar(0x2060) + QStringLiteral("\\data")),
             qPrintable(presser.text));
    QVERIFY(presser.buttons.contains(QStringLiteral("Choose the folder...")));
    QCOMPARE(reply.answer, answer);
    QCOMPARE(QString::fromStdWString(reply.folder.wstring()), folder);
    // The folder dialog opens on the data folder, and only for "Choose".
    QCOMPARE(dialogs, press == QLatin1String("Choose") ? 1 : 0);
    if (dialogs) QCOMPARE(dialogStart, QStringLiteral("/data"));
}

QTEST_MAIN(JigFilesQuestionTest)
#include "jig_files_question_test.moc"
