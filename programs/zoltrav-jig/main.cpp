// The desktop program: the five windows on a real JIG or on the simulated one.
//
//   zoltrav-jig                 real JIGs (FTDI USB-serial bridges, /dev/ttyUSB*)
//   zoltrav-jig --port PATH     the JIG at one serial device
//   zoltrav-jig --simulate      the simulated demonstration JIG
//   --sim-bench NAME, --sim-firmware TEXT   what the simulated JIG carries and runs
//   --sim-timing instant|wire   the simulated JIG's pace (default: wire, the
//                               real JIG's 921600 baud and USB turnaround)
//   --version                   the program version (as in the caption)
//   --data-dir DIR              where the lists, the script and the firmware
//                               file lie (default: the program's folder)
//
// Exit status: 0 normal end, 1 failure at start or an exception that escaped
// the window loop, 2 bad command line, 3 no display to show windows on.
#include <QApplication>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "view/display.h"
#include "view/family_views.h"
#include "app/main_form.h"
#include "view/main_window.h"
#include "view/message_window.h"
#include "app/program.h"
#include "view/qt_ui_port.h"
#include "compose/subsystems.h"

#include "launch/driver_choice.h"
#include "launch/options.h"
#include "launch/process_text.h"

#include <QMessageBox>

namespace {

// Returns the exit status when the program is to stop at once.
std::optional<int> ParseOptions(int argc, char** argv, zjig::ProgramOptions& o) {
    std::string out, err;
    const auto status = zjig::ParseWindowOptions(zjig::ProgramArguments(argc, argv), o, out, err);
    std::fputs(out.c_str(), stdout);
    std::fputs(err.c_str(), stderr);
    return status;
}

int Run(int argc, char** argv, const zjig::ProgramOptions& options) {
    QApplication app(argc, argv);
    // Dates and times in the log follow the user's locale; numbers in
    // messages keep the decimal point.
    std::setlocale(LC_ALL, "");
    std::setlocale(LC_NUMERIC, "C");
    zjig::PrepareApplication(app);

    std::string error;
    auto choice = zjig::DriverChoice::Make(options, error, zjig::kWindowSimTiming);
    if (!choice) {
        std::fprintf(stderr, "%s: %s\n", argv[0], error.c_str());
        return 1;
    }
    zjig::FtDriver* driver = &choice->Driver();
    const std::filesystem::path dataDir = zjig::DataDir(options);

    // The port outlives the program (a worker may still report while the
    // program waits for it), and the program outlives the windows.
    zjig::QtUiPort port;
    auto program = std::make_unique<zjig::Program>(port, *driver, dataDir);
    port.SetProgram(program.get());
    zjig::StartRecordAndBackup(*program, options, dataDir);
    zjig::ComposeProgram(*program);

    int status = 0;
    {
        // The windows, in their order of creation: the main window, the
        // message window, the families' windows (soldering, keyboard).
        zjig::MainWindow mainWindow(*program, port);
        zjig::MessageWindow messageWindow(port, &mainWindow);
        const auto familyWindows = zjig::CreateFamilyWindows(mainWindow, *program, port);
        QObject::connect(&mainWindow, &zjig::MainWindow::closeAccepted, &app, &QApplication::quit);

        port.RunHandler([&] { choice->Announce(*program); });
        port.RefreshAll();
        mainWindow.show();

        try {
            status = app.exec();
        } catch (const std::exception& e) {
            QMessageBox::critical(nullptr, QString::fromLatin1(zjig::kAppTitle),
                                  QString::fromUtf8(e.what()));
            status = 1;
        } catch (...) {
            QMessageBox::critical(nullptr, QString::fromLatin1(zjig::kAppTitle),
                                  QStringLiteral("Unknown exception."));
            status = 1;
        }
    }
    // A job that still runs finishes with the link it owns; nothing shows it now.
    port.SetLogView(nullptr);
    program.reset();
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    zjig::ProgramOptions options;
    if (auto stop = ParseOptions(argc, argv, options)) return *stop;
    if (!zjig::HasDisplay()) {
        std::fprintf(stderr,
                     "%s: no display to show the windows on (neither DISPLAY nor WAYLAND_DISPLAY "
                     "nor QT_QPA_PLATFORM is set).\n"
                     "Use the terminal front end zoltrav-jig-cli instead.\n",
                     argv[0]);
        return 3;
    }
    return Run(argc, argv, options);
}
