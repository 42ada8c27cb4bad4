// The desktop program's command line and start: options, the missing
// display, and a start on the simulated JIG.
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

// Every slot starts the built program as a separate process and judges it only by exit code,
// output and running state.
class ProgramOptionsTest : public QObject {
    Q_OBJECT
private slots:
    void badCommandLines_data();
    void badCommandLines();
    void noDisplay();
    void help();
    void startsOnTheSimulatedJig();

private:
    // ZJIG_BIN_DIR is a macro pasted in front of the literal, giving the path of the built
    // program.
    static QString Program() { return QStringLiteral(ZJIG_BIN_DIR "/zoltrav-jig"); }
    // Removes every variable that could give Qt a display, so the child sees none; with display
    // true it gets Qt's offscreen platform, which needs no display server.
    static QProcessEnvironment Env(bool display) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(v);
        if (display) env.insert("QT_QPA_PLATFORM", "offscreen");
        return env;
    }
};

// Each row pairs the arguments with a fragment that must appear in standard error.
void ProgramOptionsTest::badCommandLines_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    QTest::newRow("unknown option")
        << QStringList{"--frobnicate"} << "unknown option '--frobnicate'";
    QTest::newRow("--port without path") << QStringList{"--port"} << "--port needs a value";
    QTest::newRow("--data-dir without folder")
        << QStringList{"--simulate", "--data-dir"} << "--data-dir needs a value";
    // --simulate and --port together are refused even though each is valid alone.
    QTest::newRow("both JIG choices")
        << QStringList{"--simulate", "--port", "/dev/ttyUSB0"} << "exclude each other";
}

void ProgramOptionsTest::badCommandLines() {
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    QProcess proc;
    proc.setProcessEnvironment(Env(true));
    proc.start(Program(), args);
    // The 10 second bound turns a hung child into a failed check instead of a stuck test run.
    QVERIFY(proc.waitForFinished(10000));
    QCOMPARE(proc.exitStatus(), QProcess::NormalExit);
    // Command line errors end normally with code 2, and the message is followed by the usage text.
    QCOMPARE(proc.exitCode(), 2);
    const QString err = QString::fromLocal8Bit(proc.readAllStandardError());
    QVERIFY2(err.contains(message), qPrintable(err));
    QVERIFY(err.contains("Usage:"));
}

void ProgramOptionsTest::noDisplay() {
    QProcess proc;
    proc.setProcessEnvironment(Env(false));
    proc.start(Program(), {"--simulate"});
    QVERIFY(proc.waitForFinished(10000));
    // With no display variables and no offscreen platform, the program ends with code 3 rather
    // than crashing.
    QCOMPARE(proc.exitCode(), 3);
    const QString err = QString::fromLocal8Bit(proc.readAllStandardError());
    QVERIFY2(err.contains("no display"), qPrintable(err));
}

void ProgramOptionsTest::help() {
    QProcess proc;
    // Help succeeds without a display, so options are handled before any display is needed; the
    // text goes to standard output.
    proc.setProcessEnvironment(Env(false));
    proc.start(Program(), {"--help"});
    QVERIFY(proc.waitForFinished(10000));
    QCOMPARE(proc.exitCode(), 0);
    QVERIFY(QString::fromLocal8Bit(proc.readAllStandardOutput()).contains("--simulate"));
}

void ProgramOptionsTest::startsOnTheSimulatedJig() {
    QProcess proc;
    proc.setProcessEnvironment(Env(true));
    proc.start(Program(), {"--simulate"});
    QVERIFY(proc.waitForStarted(10000));
    // It runs its window loop until asked to end.
    QVERIFY(!proc.waitForFinished(1500));
    QCOMPARE(proc.state(), QProcess::Running);
    // On POSIX terminate sends SIGTERM, and the program must then end within the bound.
    proc.terminate();
    QVERIFY(proc.waitForFinished(10000));
}

// A GUI-less main is enough, since every window belongs to the child process.
QTEST_GUILESS_MAIN(ProgramOptionsTest)
#include "program_options_posix_test.moc"
