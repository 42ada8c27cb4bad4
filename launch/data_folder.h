// The data folder a program runs with and the first start without the JIG's
// files: --data-dir, else the folder the user chose once in the window
// (remembered in the user's settings), else the platform's default folder.
// When that folder holds none of the JIG's lists the terminal front end says
// in one line what to do; the window offers once to copy the example lists
// there or to choose the folder that holds the JIG's files.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "launch/user_settings.h"

namespace zjig {

struct Program;
struct ProgramOptions;

// The JIG's own files a data folder holds: the lists (the first four) and
// the Nuvoton JTAG preparation script.
inline constexpr std::array<const char*, 5> kJigFiles = {
    "MB connection ENE.txt", "MB connection ITE.txt", "MB connection NUVOTON.txt",
    "MEC settings.txt", "NUVOTON.vss"};
inline constexpr size_t kJigListCount = 4;

struct DataDirChoice {
    enum class From { Option, Remembered, Default };
    std::filesystem::path folder;
    From from = From::Default;
    // A remembered folder that is no longer there (the default is used).
    std::optional<std::filesystem::path> missingRemembered;
};

// The choice among --data-dir, the remembered folder and the default.
DataDirChoice DecideDataDir(const std::optional<std::filesystem::path>& option,
                            const UserSettings& settings, const std::filesystem::path& defaultDir);

// With this process's inputs (the user's settings file, the platform's default).
DataDirChoice DecideDataDir(const ProgramOptions& options);

// The platform's default data folder (launch/data_dir_posix.h, launch/data_dir_win.h).
std::filesystem::path DefaultDataDir();

// True when folder holds none of the JIG's lists.
bool LacksJigLists(const std::filesystem::path& folder);

// The folder of the example lists that come with the program: the installed
// program's docs\examples on Windows, share/doc/zoltrav-jig/examples beside
// the installed bin folder on Linux. Empty when neither holds a list.
std::filesystem::path ExamplesDirFor(const std::filesystem::path& executableDir);

// What copying the examples did: the files copied, the files left as they
// were because the folder held them already, and the first failure.
struct ExampleCopy {
    std::vector<std::string> copied;
    std::vector<std::string> kept;
    std::string error;
};

// Copies the JIG's files the examples folder holds into folder (made when
// missing), never over a file that exists there.
ExampleCopy CopyExamples(const std::filesystem::path& examples,
                         const std::filesystem::path& folder);

// The window's offer: what the question says and can do. Made only when no
// --data-dir was given, the folder holds none of the lists, and the window
// has not offered before.
struct JigFilesOffer {
    std::filesystem::path folder;
    std::filesystem::path examples;  // empty: nothing to copy
};
std::optional<JigFilesOffer> JigFilesOfferFor(const DataDirChoice& choice,
                                              const UserSettings& settings,
                                              const std::filesystem::path& examples);

// The log's lines at every start: the remembered folder in use, or the one
// that is gone. Nothing for --data-dir and the default.
void LogDataDirChoice(Program& p, const DataDirChoice& choice,
                      const std::filesystem::path& settingsFile);

// How the user chooses the folder: the terminal front end's option, the
// window's log menu.
inline constexpr const char* kTerminalRemedy = "choose their folder with --data-dir";
inline constexpr const char* kWindowRemedy =
    "choose their folder from the log's menu (a right click on the log)";

// The one line of what to do when the folder holds none of the lists
// (nothing when it holds one, or --data-dir names it).
void LogMissingJigLists(Program& p, const DataDirChoice& choice,
                        const std::filesystem::path& examples, const char* remedy);

// The question's text, also written to the log before it is asked.
std::string JigFilesQuestion(const JigFilesOffer& offer);

// The window's answers. Each logs what it did; a folder that now holds the
// files becomes the program's data folder (its backups go into it).
void CopyExamplesForUser(Program& p, const JigFilesOffer& offer);
void UseChosenDataDir(Program& p, const std::filesystem::path& folder,
                      const std::filesystem::path& settingsFile);

}  // namespace zjig
