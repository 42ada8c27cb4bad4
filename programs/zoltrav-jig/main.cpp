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
//                               file lie (default: the folder chosen in the
//                               window before, else launch/data_dir_*.h's)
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

#include "app/controls.h"
#include "app/log.h"
#include "launch/data_folder.h"
#include "launch/driver_choice.h"
#include "launch/user_settings.h"
#include "view/jig_files_question.h"
#include "launch/options.h"
#include "launch/process_text.h"

#include <QMessageBox>
#include <QTimer>

namespace {

// The mode shown, if one is chosen, loads its list from the data folder again.
void ReloadMode(zjig::Program& program) {
    if (program.families.BySelectorItem(program.form.Text(zjig::controls::kSelector)))
        zjig::ChooseMode(program);
}

// Logs the data folder the user chose (at every start) and, when the folder
// holds none of the JIG's lists, offers once to copy the examples there or to
// choose the folder; the mode shown then loads its list again.
void OfferJigFiles(zjig::Program& program, zjig::QtUiPort& port, QWidget& window,
                   const zjig::DataDirChoice& dataChoice) {
    const std::filesystem::path settingsFile = zjig::UserSettingsFile();
    const zjig::UserSettings settings = zjig::LoadUserSettings(settingsFile);
    const std::filesystem::path examples = zjig::ExamplesDirFor(zjig::ExecutableDir());
    const auto offer = zjig::JigFilesOfferFor(dataChoice, settings, examples);
    port.RunHandler([&] {
        zjig::LogDataDirChoice(program, dataChoice, settingsFile);
        if (!offer) zjig::LogMissingJigLists(program, dataChoice, examples, zjig::kWindowRemedy);
    });
    if (!offer) return;

    const std::string question = zjig::JigFilesQuestion(*offer);
    port.RunHandler([&] { zjig::AppendLog(program, question + "\n", zjig::colors::Black); });
    // Asked once: the answer, whichever, is not asked for again.
    std::string error;
    zjig::RememberSetting(settingsFile, zjig::settings_keys::kJigFilesOffered, "yes", error);
    const zjig::JigFilesReply reply =
        zjig::AskForJigFiles(&window, QString::fromStdString(question), !offer->examples.empty(),
                             QString::fromStdWString(offer->folder.wstring()));
    port.RunHandler([&] {
        switch (reply.answer) {
            case zjig::JigFilesAnswer::CopyExamples:
                zjig::CopyExamplesForUser(program, *offer);
                break;
            case zjig::JigFilesAnswer::ChooseFolder:
                zjig::UseChosenDataDir(program, reply.folder, settingsFile);
                break;
            case zjig::JigFilesAnswer::Later:
                zjig::LogMissingJigLists(program, dataChoice, examples, zjig::kWindowRemedy);
                return;
        }
        ReloadMode(program);
    });
    port.RefreshAll();
}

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
    const zjig::DataDirChoice dataChoice = zjig::DecideDataDir(options);
    const std::filesystem::path& dataDir = dataChoice.folder;

    // The port outlives the program (a worker may still report while the
    // program waits for it), and the program outlives the windows.
    zjig::QtUiPort port;
    // The file dialogs' folders, remembered in the user's settings file.
    const std::filesystem::path settingsFile = zjig::UserSettingsFile();
    port.folders.recall = [settingsFile](const std::string& kind) {
        return zjig::LoadUserSettings(settingsFile).Get(kind);
    };
    port.folders.remember = [settingsFile](const std::string& kind, const std::string& folder) {
        std::string error;  // a folder not remembered only opens the next dialog elsewhere
        zjig::RememberSetting(settingsFile, kind, folder, error);
    };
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
        // Once the window shows: the data folder in use, and the offer of the
        // JIG's files when the folder holds none of them.
        // The log's menu chooses the folder at any time (not while a job runs).
        mainWindow.chooseDataFolder = [&](const QString& folder) {
            port.RunHandler([&] {
                zjig::UseChosenDataDir(*program, std::filesystem::path(folder.toStdWString()),
                                       settingsFile);
                ReloadMode(*program);
            });
            port.RefreshAll();
        };
        QTimer::singleShot(0, &mainWindow,
                           [&] { OfferJigFiles(*program, port, mainWindow, dataChoice); });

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
