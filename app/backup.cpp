#include "app/backup.h"

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <system_error>

#include "app/controls.h"
#include "app/family.h"
#include "app/fingerprint.h"
#include "app/jobs.h"
#include "app/log.h"
#include "app/main_form.h"
#include "app/open_file.h"
#include "app/operation.h"
#include "app/program.h"
#include "app/recent_images.h"
#include "app/runner.h"
#include "app/utf8_path.h"

namespace zjig {

namespace {

std::string Sanitized(const std::string& text) {
    std::string out;
    for (char c : text) {
        const bool keep =
            std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '+' || c == '-';
        if (keep)
            out += c;
        else if (!out.empty() && out.back() != '_')
            out += '_';
    }
    while (!out.empty() && (out.back() == '_' || out.back() == '.')) out.pop_back();
    if (out.size() > 48) out.resize(48);
    return out;
}

}  // namespace

std::string BackupFileName(const std::string& mode, const std::string& boardOrChip,
                           std::time_t when) {
    std::tm tm{};
    localtime_r(&when, &tm);
    char stamp[64];  // room for any int the fields may hold
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d-%02d%02d%02d", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    std::string m = Sanitized(mode), b = Sanitized(boardOrChip);
    if (m.empty()) m = "chip";
    if (b.empty()) b = "chip";
    return m + "-" + b + "-" + stamp + ".bin";
}

std::string BackupModeName(Program& p, const Family& family) {
    if (ExternalBoardModeChosen(p) && !family.cliExternalName.empty())
        return family.cliExternalName;
    return family.cliName.empty() ? family.id : family.cliName;
}

std::string BackupBoardOrChip(Program& p, const Family& family) {
    if (family.hasBoardList && !ExternalBoardModeChosen(p) &&
        p.form.ItemIndex(controls::kBoardList) > 0) {
        // The board's name: the line's text before its first key=value.
        const std::string line = p.form.Text(controls::kBoardList);
        std::string name;
        size_t pos = 0;
        while (pos < line.size()) {
            size_t end = line.find(' ', pos);
            if (end == std::string::npos) end = line.size();
            const std::string word = line.substr(pos, end - pos);
            if (word.find('=') != std::string::npos) break;
            if (!word.empty()) name += (name.empty() ? "" : " ") + word;
            pos = end + 1;
        }
        return name.empty() ? line : name;
    }
    if (family.chosenChip) {
        const std::string chip = family.chosenChip(p).name;
        if (!chip.empty()) return chip;
    }
    return "chip";
}

namespace {

// The backup step's own state: whether the read running now is a backup, and
// how it ended. Written by the read (worker or window thread), read by the
// step on the window thread once the worker has ended.
struct BackupRun {
    std::atomic<bool> reading{false};
    std::atomic<bool> saved{false};
};

const Program::StateKey kBackupRunKey{"backup before a write"};
BackupRun& BackupRunOf(Program& p) { return OwnedState<BackupRun>(p, kBackupRunKey); }

// Removes what is left of a backup that is not kept (closed first).
void RemovePartial(Program& p, const std::filesystem::path& path) {
    CloseImageFile(p);
    std::error_code ec;
    if (!path.empty() && std::filesystem::is_regular_file(path, ec))
        std::filesystem::remove(path, ec);
}

}  // namespace

bool BackupWanted(Program& p) {
    const Family* family = FindFamily(p, false);
    return p.backup.enabled && family && family->built && Reads(*family);
}

bool ReadingBackup(Program& p) { return BackupRunOf(p).reading.load(); }

void EndBackupRead(Program& p, bool saved) {
    auto& run = BackupRunOf(p);
    CloseImageFile(p);
    p.link.context.clear();
    run.saved = saved;
    run.reading = false;
    p.CurrentJob.SetIdle();
}

bool BackupBeforeWrite(Program& p, const std::function<void()>& startRead) {
    if (!BackupWanted(p)) return true;
    const Family& family = *FindFamily(p, false);
    namespace fs = std::filesystem;
    auto& run = BackupRunOf(p);

    AppendLog(p, "Reading the chip into a backup before writing ...\n", colors::Blue);
    // What the write has set up so far. Once the read has ended and the write
    // goes on, the operation's records are the write's again (the read's
    // failure steps and outcome go with it; the controls it disabled stay
    // recorded for the end).
    const Operation before = p.op;
    const std::string writeFile = p.files.ImageFileName;
    auto backToTheWrite = [&] {
        const std::vector<std::string> disabled = p.op.disabled;
        p.op = before;
        p.op.disabled = disabled;
        return true;
    };
    std::error_code ec;
    fs::create_directories(p.backup.folder, ec);
    fs::path path;
    bool kept = false;
    if (ec) {
        AppendLog(p, "The backup folder cannot be created.\n", colors::Red);
        AppendLog(p, " (" + Utf8Of(p.backup.folder) + ": " + ec.message() + ")\n", colors::Black);
    } else {
        const std::string base = BackupFileName(BackupModeName(p, family),
                                                BackupBoardOrChip(p, family), std::time(nullptr));
        path = p.backup.folder / base;
        // Two writes within one second keep both images, also when two
        // programs write at once: the name is taken by creating the file. A
        // name that cannot be created is left to the read's save step to report.
        for (int n = 2; CreateNewFile(path) == NewFile::Exists; ++n)
            path = p.backup.folder /
                   (base.substr(0, base.size() - 4) + "-" + std::to_string(n) + ".bin");

        p.files.backupName = Utf8Of(path);
        run.saved = false;
        run.reading = true;
        // Whatever leaves this step, no later read or end is taken for a backup.
        struct Reset {
            Program& p;
            BackupRun& run;
            ~Reset() {
                p.files.backupName.clear();
                run.reading = false;
            }
        };
        bool saved = false;
        {
            const Reset reset{p, run};
            // A failure the read's start throws ends the operation here,
            // through the one failure path, as one in its job does.
            RunGuarded(p, [&] {
                const std::function<void()> transfer =
                    startRead ? startRead : std::function<void()>([&] { family.read(p); });
                ReadFromSaveStep(p, family, transfer);
            });
            WaitForJobEnd(p);
            saved = !run.reading.load() && run.saved.load();
        }
        // A backup read never closes the link: only the failure path does.
        const bool ended = !p.link.isOpen;
        if (ended) {
            // The JIG stopped answering: the failure path has ended the whole
            // write; nothing of it was sent.
            RemovePartial(p, path);
            p.files.ImageFileName = writeFile;
            AppendLog(p, "Nothing was erased or written.\n", colors::Black);
            return false;
        }
        std::error_code sizeError;
        const bool regular = fs::is_regular_file(path, ec);
        const auto size = regular ? fs::file_size(path, sizeError) : 0;
        kept = saved && regular && !sizeError && size > 0;
    }
    p.files.ImageFileName = writeFile;
    p.files.createdByThisOperation = false;
    if (kept) {
        // The read logged the image's fingerprint as it lies on disk; a backup
        // that cannot be read back is no backup.
        if (FingerprintOfFile(Utf8Of(path))) {
            AppendLog(p, "Backup of the chip: " + Utf8Of(path) + "\n", colors::Black);
            NoteBackupImage(p, Utf8Of(path));
            return backToTheWrite();
        }
        AppendLog(p, "The backup cannot be read back.\n", colors::Red);
    }

    // No partial image is left under a backup's name.
    RemovePartial(p, path);
    AppendLog(p, "The chip could not be read for a backup.\n", colors::Red);
    if (p.ui.AskYesNo("The chip could not be read for a backup.\n"
                      "Write the chip anyway, without a backup?")) {
        AppendLog(p, "Writing without a backup, as chosen.\n", colors::Black);
        return backToTheWrite();
    }
    AppendLog(p, "Nothing was erased or written.\n", colors::Red);
    // The end of a failed operation: what the read switched on switched off,
    // the failure mark, the link closed, the controls back.
    EndJob(p, false);
    return false;
}

}  // namespace zjig
