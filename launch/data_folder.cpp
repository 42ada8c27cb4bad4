/*
 * Decides, reports and prepares the folder the JIG's lists are read from. DecideDataDir ranks
 * --data-dir first, then a remembered folder from the user's settings that still exists, then the
 * platform default, and keeps a remembered folder that is gone so it can be logged.
 * JigFilesOfferFor and LogMissingJigLists act only when the folder did not come from the option
 * and holds none of the lists. CopyExamplesForUser then copies the examples without replacing any
 * file, and UseChosenDataDir switches the program to a folder the user picked and remembers it.
 */
#include "launch/data_folder.h"

#include <system_error>

#include "app/log.h"
#include "app/program.h"
#include "app/utf8_path.h"
#include "launch/options.h"

namespace zjig {

namespace fs = std::filesystem;

namespace {

std::string Joined(const std::vector<std::string>& names) {
    std::string text;
    // The separator goes only between names: {"a", "b"} gives "a, b", and no names give "".
    for (const auto& n : names) text += (text.empty() ? "" : ", ") + n;
    return text;
}

// lexically_normal drops "." and ".." segments and doubled separators, so logged paths read
// plainly.
std::string Native(const fs::path& folder) { return Utf8Of(folder.lexically_normal()); }

}  // namespace

DataDirChoice DecideDataDir(const std::optional<fs::path>& option, const UserSettings& settings,
                            const fs::path& defaultDir) {
    DataDirChoice c;
    if (option) {
        c.folder = *option;
        c.from = DataDirChoice::From::Option;
        return c;
    }
    c.folder = defaultDir;
    // An empty remembered value is ignored as if absent, and c.from keeps its initial value.
    if (const auto remembered = settings.Get(settings_keys::kDataDir);
        remembered && !remembered->empty()) {
        const fs::path folder = PathFromUtf8(*remembered);
        std::error_code ec;
        // is_directory reports false on an error, so a folder that cannot be examined counts as
        // missing and the default is used.
        if (fs::is_directory(folder, ec)) {
            c.folder = folder;
            c.from = DataDirChoice::From::Remembered;
        } else {
            c.missingRemembered = folder;
        }
    }
    return c;
}

DataDirChoice DecideDataDir(const ProgramOptions& options) {
    return DecideDataDir(options.dataDir, LoadUserSettings(UserSettingsFile()), DefaultDataDir());
}

fs::path DataDir(const ProgramOptions& options) { return DecideDataDir(options).folder; }

bool LacksJigLists(const fs::path& folder) {
    // A single list present is enough to return false.
    for (size_t i = 0; i < kJigListCount; ++i) {
        std::error_code ec;
        if (fs::exists(folder / kJigFiles[i], ec)) return false;
    }
    return true;
}

fs::path ExamplesDirFor(const fs::path& executableDir) {
    // A docs/examples folder beside the executable, then the examples under share/doc of the
    // prefix above bin; the first holding at least one list wins, and an empty path means none
    // does.
    const fs::path candidates[] = {
        executableDir / "docs" / "examples",
        executableDir.parent_path() / "share" / "doc" / "zoltrav-jig" / "examples"};
    for (const auto& c : candidates)
        if (!LacksJigLists(c)) return c.lexically_normal();
    return {};
}

ExampleCopy CopyExamples(const fs::path& examples, const fs::path& folder) {
    ExampleCopy result;
    std::error_code ec;
    // create_directories does not fail when the folder already exists.
    fs::create_directories(folder, ec);
    if (ec) {
        result.error = Native(folder) + ": " + ec.message();
        return result;
    }
    for (const char* name : kJigFiles) {
        // An example that is absent is skipped without a message; ec is overwritten by each call.
        if (!fs::is_regular_file(examples / name, ec)) continue;
        if (fs::exists(folder / name, ec)) {
            result.kept.push_back(name);
            continue;
        }
        // Without an overwrite option the copy fails on a file that appeared
        // meanwhile instead of replacing it.
        if (fs::copy_file(examples / name, folder / name, fs::copy_options::none, ec)) {
            result.copied.push_back(name);
        } else if (ec == std::errc::file_exists) {
            result.kept.push_back(name);
        } else {
            // The first failure stops the loop: files copied before it stay and remain listed in
            // copied.
            result.error = name + std::string(": ") + ec.message();
            return result;
        }
    }
    return result;
}

std::optional<JigFilesOffer> JigFilesOfferFor(const DataDirChoice& choice,
                                              const UserSettings& settings,
                                              const fs::path& examples) {
    // Once the offer was made, the setting's mere presence, whatever its value, stops it from
    // being made again.
    if (choice.from == DataDirChoice::From::Option) return std::nullopt;
    if (settings.Get(settings_keys::kJigFilesOffered)) return std::nullopt;
    if (!LacksJigLists(choice.folder)) return std::nullopt;
    return JigFilesOffer{choice.folder, examples};
}

void LogDataDirChoice(Program& p, const DataDirChoice& choice, const fs::path& settingsFile) {
    if (choice.missingRemembered)
        AppendLog(p,
                  "The data folder you chose is not there: " + Native(*choice.missingRemembered) +
                      " (using " + Native(choice.folder) + ")\n",
                  colors::Red);
    if (choice.from == DataDirChoice::From::Remembered)
        AppendLog(p,
                  "Data folder: " + Native(choice.folder) + " (your choice, remembered in " +
                      Native(settingsFile) + ")\n",
                  colors::Black);
}

void LogMissingJigLists(Program& p, const DataDirChoice& choice, const fs::path& examples,
                        const char* remedy) {
    if (choice.from == DataDirChoice::From::Option || !LacksJigLists(choice.folder)) return;
    std::string line =
        "None of the JIG's lists is in " + Native(choice.folder) + ": put them there";
    // The examples' folder is named only when ExamplesDirFor found one.
    if (!examples.empty()) line += " (examples lie in " + Native(examples) + ")";
    line += std::string(", or ") + remedy + "\n";
    AppendLog(p, line, colors::Red);
}

std::string JigFilesQuestion(const JigFilesOffer& offer) {
    std::string text = "None of the JIG's lists (" + std::string(kJigFiles[0]) +
                       " and the others) is in " + Native(offer.folder) + ".\n";
    if (!offer.examples.empty())
        text += "Copy the example lists from " + Native(offer.examples) +
                " there (every line of them says \"(example)\"; no file of the folder is "
                "replaced), or choose the folder that holds the JIG's files?";
    else
        text += "Choose the folder that holds the JIG's files?";
    return text;
}

void CopyExamplesForUser(Program& p, const JigFilesOffer& offer) {
    const ExampleCopy copy = CopyExamples(offer.examples, offer.folder);
    if (!copy.copied.empty())
        AppendLog(p,
                  "Copied the examples into " + Native(offer.folder) + ": " + Joined(copy.copied) +
                      ". Every line of them says \"(example)\": replace them with the JIG's own "
                      "lists before working on a real board.\n",
                  colors::Black);
    if (!copy.kept.empty())
        AppendLog(p, "Kept as they were: " + Joined(copy.kept) + "\n", colors::Black);
    if (!copy.error.empty())
        AppendLog(p, "Cannot copy the examples: " + copy.error + "\n", colors::Red);
}

void UseChosenDataDir(Program& p, const fs::path& folder, const fs::path& settingsFile) {
    // The backups follow the data folder, so they move with it.
    p.dataDir = folder;
    p.backup.folder = folder / "backups";
    std::string error;
    // The folder is used for this run even when it cannot be written into the settings file; only
    // the log line differs.
    if (RememberSetting(settingsFile, settings_keys::kDataDir, Utf8Of(folder), error))
        AppendLog(p,
                  "Data folder: " + Native(folder) + " (your choice, remembered in " +
                      Native(settingsFile) + ")\n",
                  colors::Black);
    else
        AppendLog(p,
                  "Data folder: " + Native(folder) + " (for this run: cannot remember it in " +
                      Native(settingsFile) + ": " + error + ")\n",
                  colors::Red);
}

}  // namespace zjig
