#include "app/backup.h"

#include <cctype>
#include <chrono>
#include <cstdio>
#include <system_error>

#include "app/family.h"
#include "app/fingerprint.h"
#include "app/log.h"
#include "app/open_file.h"
#include "app/operation.h"
#include "app/program.h"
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

bool IsExternal(Program& p) {
    return p.form.Text("CBox_Selector").find("External") != std::string::npos;
}

}  // namespace

std::string BackupFileName(const std::string& mode, const std::string& boardOrChip,
                           std::time_t when) {
    std::tm tm{};
    localtime_r(&when, &tm);
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d-%02d%02d%02d", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    std::string m = Sanitized(mode), b = Sanitized(boardOrChip);
    if (m.empty()) m = "chip";
    if (b.empty()) b = "chip";
    return m + "-" + b + "-" + stamp + ".bin";
}

std::string BackupModeName(Program& p, const Family& family) {
    if (IsExternal(p) && !family.cliExternalName.empty()) return family.cliExternalName;
    return family.cliName.empty() ? family.id : family.cliName;
}

std::string BackupBoardOrChip(Program& p, const Family& family) {
    if (family.hasBoardList && !IsExternal(p) && p.form.ItemIndex("ComboBox_MB") > 0) {
        // The board's name: the line's text before its first key=value.
        const std::string line = p.form.Text("ComboBox_MB");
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
    if (p.form.Has("ComboBox_MEC_CHIP") && p.form.ItemIndex("ComboBox_MEC_CHIP") > 0)
        return p.form.Text("ComboBox_MEC_CHIP");
    return "chip";
}

bool BackupBeforeWrite(Program& p, const Family& family, const std::function<void()>& read) {
    if (!p.backup.enabled || !family.built || !family.read) return true;
    namespace fs = std::filesystem;

    AppendLog(p, "Reading the chip into a backup before writing ...\n", colors::Blue);
    std::error_code ec;
    fs::create_directories(p.backup.folder, ec);
    fs::path path;
    bool kept = false;
    if (ec) {
        AppendLog(p, "The backup folder cannot be created.\n", colors::Red);
        AppendLog(p, " (" + Utf8Of(p.backup.folder) + ": " + ec.message() + ")\n", colors::Black);
        RecordOutcome(p, false);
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
        read();
        p.ui.WaitForWorker([&](std::chrono::milliseconds limit) { return p.jobs.WaitIdle(limit); });
        p.files.backupName.clear();

        std::error_code sizeError;
        const bool regular = fs::is_regular_file(path, ec);
        const auto size = regular ? fs::file_size(path, sizeError) : 0;
        const bool saved = regular && !sizeError && size > 0;
        kept = saved && p.op.outcome != Outcome::Failed;
    }
    if (kept) {
        AppendLog(p, "Backup of the chip: " + Utf8Of(path) + "\n", colors::Black);
        // The read logged the image's fingerprint as it lies on disk; a backup
        // that cannot be read back is no backup.
        if (FingerprintOfFile(Utf8Of(path))) return true;
        AppendLog(p, "The backup cannot be read back.\n", colors::Red);
    }

    // No partial image is left under a backup's name.
    if (!path.empty() && fs::is_regular_file(path, ec)) fs::remove(path, ec);
    RecordOutcome(p, false);
    AppendLog(p, "The chip could not be read for a backup.\n", colors::Red);
    if (p.ui.AskYesNo("The chip could not be read for a backup.\n"
                      "Write the chip anyway, without a backup?")) {
        AppendLog(p, "Writing without a backup, as chosen.\n", colors::Black);
        return true;
    }
    AppendLog(p, "Nothing was erased or written.\n", colors::Red);
    return false;
}

}  // namespace zjig
