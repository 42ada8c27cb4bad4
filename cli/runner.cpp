#include "cli/runner.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/image_compare.h"
#include "app/image_files.h"
#include "app/jig_open.h"
#include "app/log.h"
#include "app/main_form.h"
#include "app/open_file.h"
#include "app/operation.h"
#include "app/utf8_path.h"
#include "link/jig_link.h"
#include "maintenance/firmware_update.h"

namespace zjig::cli {

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class Runner {
public:
    Runner(Program& p, TerminalUi& ui, const Command& c, const std::atomic<int>& interrupts)
        : p_(p), ui_(ui), c_(c), interrupts_(interrupts) {}

    int Run() {
        const std::string what = c_.mode->name + (c_.actionName.empty() ? "" : " " + c_.actionName);
        if (c_.action == Action::Write || c_.action == Action::Verify) {
            std::error_code ec;
            const std::string withExt = TerminalUi::WithDefaultExtension(c_.file, ".bin");
            if (!std::filesystem::is_regular_file(PathFromUtf8(c_.file), ec) &&
                !std::filesystem::is_regular_file(PathFromUtf8(withExt), ec)) {
                ui_.Note("no such file: " + c_.file);
                return kExitUsage;
            }
        }
        const auto missing = MissingParts();
        if (!missing.empty()) {
            std::string list;
            for (const auto& m : missing) list += (list.empty() ? "" : ", ") + m;
            ui_.Note(what + " is not built into this program yet (missing: " + list + ")");
            return kExitUsage;
        }
        ui_.SetDialogAnswer(c_.file.empty() ? std::nullopt : std::optional<std::string>(c_.file));

        // The mode selector.
        const int red = ui_.RedEntries();
        const int updates = UpdateRuns();
        const int threads = p_.jobs.ThreadsStarted();
        BeginOperation(p_);
        SelectMode(p_, c_.mode->item);
        if (c_.mode->name == "keyboard") return Keyboard(red, updates, threads);
        WaitForJobs();
        if (ui_.RedEntries() > red) {
            ui_.Note("choosing the mode failed (see the log)");
            return kExitFailed;
        }

        // The choices of the main window, as a user makes them.
        if (int r = Choices(); r != kExitOk) return r;
        if (Interrupted()) return kExitInterrupted;

        if (c_.action == Action::Settings) return SendSettings();
        if (c_.mode->needsSettings) {
            const int r = SendSettings();
            if (r == kExitUsage || r == kExitInterrupted) return r;
            if (r != kExitOk) {
                ui_.Note("the settings were not sent to the programmer; " + c_.actionName +
                         " did not run");
                return kExitFailed;
            }
            if (Interrupted()) return kExitInterrupted;
        }
        if (CheckFirst()) {
            // READ and WRITE are enabled only after "Check connection" (the
            // family's preparation runs there): pressed first, as a user would.
            const int r = Press("BitBtn_CheckConn", [&] { BitBtn_CheckConnClick(p_); });
            if (r == kExitInterrupted) return r;
            if (r != kExitOk) {
                ui_.Note("the connection check failed; " + c_.actionName + " did not run");
                return r == kExitUsage ? r : kExitFailed;
            }
            if (Interrupted()) return kExitInterrupted;
        }
        switch (c_.action) {
            case Action::Check:
                return Press("BitBtn_CheckConn", [&] { BitBtn_CheckConnClick(p_); });
            case Action::Read:
                if (c_.readTwice) return ReadTwice();
                return Press("BitBtn_READ", [&] { BitBtn_READClick(p_); });
            case Action::Verify: return Verify();
            case Action::Write: return Press("BitBtn_WRITE", [&] { BitBtn_WRITEClick(p_); });
            default: return kExitUsage;
        }
    }

private:
    int UpdateRuns() { return FirmwareUpdateRuns(p_); }

    // READ or WRITE whose button is still disabled while "Check connection"
    // is enabled and the family has a check: the check comes first.
    bool CheckFirst() const {
        if (c_.action != Action::Read && c_.action != Action::Write && c_.action != Action::Verify)
            return false;
        const Family* f = p_.families.ById(c_.mode->family);
        const char* button = c_.action == Action::Write ? "BitBtn_WRITE" : "BitBtn_READ";
        return f && f->check && !p_.form.Enabled(button) && p_.form.Enabled("BitBtn_CheckConn");
    }

    // What the command needs that this program does not carry.
    std::vector<std::string> MissingParts() const {
        std::vector<std::string> m;
        const Family* f = p_.families.ById(c_.mode->family);
        if (!f || !f->built) {
            m.push_back("the " + c_.mode->name + " mode");
            return m;
        }
        if (c_.mode->radio >= 0 && !p_.handlers.Has(Event::RadioGroup_EXT_BOARDClick))
            m.push_back("the external board choice");
        const bool sends =
            c_.action == Action::Settings || (c_.mode->needsSettings && c_.action != Action::None);
        if (sends && !p_.handlers.Has(Event::BitBtn_SendSettingsClick))
            m.push_back("sending the settings to the programmer");
        if (c_.board && !p_.handlers.Has(Event::ComboBox_MBClick))
            m.push_back("the motherboard choice");
        if (c_.cable && !p_.handlers.Has(Event::ComboBox_FFCClick)) m.push_back("the cable choice");
        // A family without a check answers "Check connection" with an empty line.
        if ((c_.action == Action::Read || c_.action == Action::Verify) && !f->read)
            m.push_back("reading in this mode");
        if (c_.action == Action::Write && !f->write) m.push_back("writing in this mode");
        return m;
    }

    bool Interrupted() {
        if (interrupts_.load() == 0) return false;
        ui_.Note("interrupted");
        return true;
    }

    // Waits for the worker. Ctrl+C during a job is explained, not obeyed: a
    // transfer stopped half-way leaves a half-written chip (a second Ctrl+C
    // ends the program at once).
    void WaitForJobs() {
        int seen = interrupts_.load();
        while (!p_.jobs.WaitIdle(50ms)) {
            const int now = interrupts_.load();
            if (now != seen) {
                seen = now;
                ui_.Note("the JIG is busy (" + p_.CurrentJob.Get() +
                         "); stopping it half-way could leave the chip half-written. "
                         "Press Ctrl+C again to quit anyway.");
            }
        }
    }

    // The exit status of the operation that has just ended.
    int Status(int redBefore, int updatesBefore) {
        if (!p_.CurrentJob.Is("NONE")) {
            ui_.Note("the job " + p_.CurrentJob.Get() + " did not end");
            return kExitFailed;
        }
        if (UpdateRuns() > updatesBefore) {
            ui_.Note(std::string("the JIG did not run the firmware ") + kExpectedFirmwareVersion +
                     ": the firmware update ran instead of the operation (see the log); "
                     "run the command again");
            return kExitFailed;
        }
        if (p_.op.stopped) {
            ui_.Note("interrupted");
            return kExitInterrupted;
        }
        switch (p_.op.outcome) {
            case Outcome::Succeeded: return kExitOk;
            case Outcome::Failed: return kExitFailed;
            case Outcome::Unknown: break;
        }
        return ui_.RedEntries() > redBefore ? kExitFailed : kExitOk;
    }

    // Presses a button as a user does: only when it is enabled, then waits
    // for the job it may have started.
    int Press(const char* control, const std::function<void()>& handler) {
        if (!p_.form.Enabled(control)) {
            std::string hint;
            if (c_.mode->hasBoardList) hint = " (check --board and --cable)";
            ui_.Note("\"" + p_.form.Text(control) + "\" is disabled in mode " + c_.mode->name +
                     " with these choices" + hint);
            return kExitUsage;
        }
        const int red = ui_.RedEntries();
        const int updates = UpdateRuns();
        BeginOperation(p_);
        handler();
        WaitForJobs();
        return Status(red, updates);
    }

    // The name a read saves under: FILE with the save dialog's default
    // extension when it has none.
    static std::string SavedName(const std::string& file) {
        return TerminalUi::WithDefaultExtension(file, ".bin");
    }

    // One read of the chip through the family's own READ into path (a file
    // beside the one asked for). A later read first runs "Check connection"
    // again when the family needs it before READ.
    int ReadInto(const std::string& path) {
        std::error_code ec;
        std::filesystem::remove(PathFromUtf8(path), ec);
        ui_.SetDialogAnswer(path);
        if (!p_.form.Enabled("BitBtn_READ") && CheckFirst()) {
            const int r = Press("BitBtn_CheckConn", [&] { BitBtn_CheckConnClick(p_); });
            if (r == kExitInterrupted) return r;
            if (r != kExitOk) {
                ui_.Note("the connection check failed; " + c_.actionName + " did not go on");
                return r == kExitUsage ? r : kExitFailed;
            }
        }
        return Press("BitBtn_READ", [&] { BitBtn_READClick(p_); });
    }

    static std::optional<std::vector<uint8_t>> Load(const std::string& path) {
        std::ifstream in(PathFromUtf8(path), std::ios::binary);
        if (!in) return std::nullopt;
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
        if (in.bad()) return std::nullopt;
        return bytes;
    }

    // The red line of a comparison that found differences, the count line
    // and the ranges in black.
    void ReportDifferences(const std::string& what, const std::vector<DifferingRange>& ranges) {
        AppendLog(p_,
                  what + " differ in " + std::to_string(ranges.size()) +
                      (ranges.size() == 1 ? " range (" : " ranges (") +
                      std::to_string(DifferingBytes(ranges)) +
                      (DifferingBytes(ranges) == 1 ? " byte):\n" : " bytes):\n"),
                  colors::Red);
        AppendLog(p_, DifferingRangeLines(ranges), colors::Black);
    }

    // A file of the front end's own that must not stay behind.
    struct Removed {
        std::string path;
        ~Removed() {
            std::error_code ec;
            if (!path.empty()) std::filesystem::remove(PathFromUtf8(path), ec);
        }
    };

    // read --read-twice: two reads into files beside FILE; only when they
    // agree does the first become FILE.
    int ReadTwice() {
        const std::string target = SavedName(c_.file);
        Removed first{target + ".read-1.tmp"}, second{target + ".read-2.tmp"};
        AppendLog(p_, "Read 1 of 2\n", colors::Black);
        if (int r = ReadInto(first.path); r != kExitOk) return r;
        if (Interrupted()) return kExitInterrupted;
        AppendLog(p_, "Read 2 of 2\n", colors::Black);
        if (int r = ReadInto(second.path); r != kExitOk) return r;
        const auto a = Load(first.path), b = Load(second.path);
        if (!a || !b) {
            AppendLog(p_, "The reads could not be loaded back for the comparison.\n", colors::Red);
            return kExitFailed;
        }
        const auto ranges = DifferingRanges(*a, *b);
        if (!ranges.empty()) {
            ReportDifferences("The two reads", ranges);
            AppendLog(p_, "Unstable reads (a loose contact?): " + target + " was not written.\n",
                      colors::Red);
            return kExitFailed;
        }
        std::error_code ec;
        std::filesystem::rename(PathFromUtf8(first.path), PathFromUtf8(target), ec);
        if (ec) {
            AppendLog(p_, "Error write file.\n", colors::Red);
            AppendFileReason(p_, target, ec.message());
            return kExitFailed;
        }
        first.path.clear();
        AppendLog(p_, "Both reads agree; saved as " + target + "\n", colors::Blue);
        return kExitOk;
    }

    // verify FILE: one read into a file beside FILE, compared with FILE
    // padded with FFh to the chip's size as a write pads it.
    int Verify() {
        const std::string file = SavedName(c_.file);
        std::error_code ec;
        const std::string existing =
            std::filesystem::is_regular_file(PathFromUtf8(c_.file), ec) ? c_.file : file;
        Removed chip{file + ".verify.tmp"};
        if (int r = ReadInto(chip.path); r != kExitOk) return r;
        const auto read = Load(chip.path);
        if (!read || read->empty()) {
            AppendLog(p_, "The read could not be loaded back for the comparison.\n", colors::Red);
            return kExitFailed;
        }
        std::vector<uint8_t> wanted(read->size(), 0xFF);
        const int fd = OpenForReading(PathFromUtf8(existing));
        if (fd < 0) {
            AppendLog(p_, "Not found file: " + existing + "\n", colors::Red);
            AppendFileReason(p_, existing, std::strerror(errno));
            return kExitFailed;
        }
        const ImageForWrite loaded = ReadImageForWrite(fd, wanted.data(), wanted.size(), existing);
        ::close(fd);
        AppendLog(p_, "Verify against " + existing + "\n", colors::Black);
        if (!loaded.accepted) {
            // A file a write would refuse is no image of this chip.
            AppendLog(p_, loaded.refusal + "\n", colors::Red);
            return kExitFailed;
        }
        if (!loaded.paddingLine.empty()) AppendLog(p_, loaded.paddingLine, colors::Black);
        const auto ranges = DifferingRanges(*read, wanted);
        if (!ranges.empty()) {
            ReportDifferences("The chip and the file", ranges);
            return kExitFailed;
        }
        AppendLog(p_, "The chip and the file are the same.\n", colors::Blue);
        return kExitOk;
    }

    int SendSettings() {
        const int r =
            Press("BitBtn_SendSettings", [&] { Fire(p_, Event::BitBtn_SendSettingsClick); });
        if (r == kExitOk && c_.mode->radio < 0 && !p_.SettingsSent.load()) return kExitFailed;
        return r;
    }

    bool Usable(const char* control, const std::string& what) {
        if (p_.form.Enabled(control)) return true;
        ui_.Note(what + " is disabled in mode " + c_.mode->name);
        return false;
    }

    // The MEC chip and region, as the user picks them in the MEC frame.
    int ChooseMecChip() {
        if (!Usable("ComboBox_MEC_CHIP", "the MEC chip list")) return kExitUsage;
        const auto items = p_.form.Items("ComboBox_MEC_CHIP");
        size_t chosen = 0;
        for (size_t i = 1; i < items.size() && !chosen; ++i)
            if (items[i].find(*c_.mecChip) != std::string::npos) chosen = i;
        if (!chosen) {
            std::string text = "no MEC chip contains \"" + *c_.mecChip + "\"; the chips are:";
            for (size_t i = 1; i < items.size(); ++i) text += "\n  " + items[i];
            ui_.Note(text);
            return kExitUsage;
        }
        p_.form.SetItemIndex("ComboBox_MEC_CHIP", static_cast<int>(chosen));
        Fire(p_, Event::ComboBox_MEC_CHIPClick);
        const std::string region = c_.mecRegion.value_or("flash");
        const int index = region == "flash" ? 0 : region == "flash+info" ? 1 : 2;
        const auto regions = p_.form.Items("ComboBox_MEC_flash_info");
        if (index >= static_cast<int>(regions.size())) {
            ui_.Note("chip " + items[chosen] +
                     " has no information block: only --mec-region flash");
            return kExitUsage;
        }
        p_.form.SetItemIndex("ComboBox_MEC_flash_info", index);
        return kExitOk;
    }

    int Choices() {
        if (c_.mode->radio >= 0) {
            if (!Usable("RadioGroup_EXT_BOARD", "the external board choice")) return kExitUsage;
            p_.form.SetItemIndex("RadioGroup_EXT_BOARD", c_.mode->radio);
            Fire(p_, Event::RadioGroup_EXT_BOARDClick);
        }
        if (c_.board) {
            if (!Usable("ComboBox_MB", "the motherboard list")) return kExitUsage;
            const auto items = p_.form.Items("ComboBox_MB");
            size_t chosen = 0;
            for (size_t i = 1; i < items.size() && !chosen; ++i)
                if (items[i].find(*c_.board) != std::string::npos) chosen = i;
            if (!chosen) {
                std::string text = "no motherboard line contains \"" + *c_.board + "\"; ";
                if (items.size() <= 1) {
                    text += "the list is empty";
                } else {
                    text += "the lines of the list are:";
                    for (size_t i = 1; i < items.size(); ++i) text += "\n  " + items[i];
                }
                ui_.Note(text);
                return kExitUsage;
            }
            p_.form.SetItemIndex("ComboBox_MB", static_cast<int>(chosen));
            Fire(p_, Event::ComboBox_MBClick);
        }
        if (c_.cable) {
            if (!Usable("ComboBox_FFC", "the cable list")) return kExitUsage;
            const auto items = p_.form.Items("ComboBox_FFC");
            const std::string wanted = CableItem(*c_.cable);
            int index = -1;
            for (size_t i = 0; i < items.size(); ++i)
                if (items[i] == wanted) index = static_cast<int>(i);
            if (index < 0) {
                ui_.Note("the cable list has no item \"" + wanted + "\"");
                return kExitUsage;
            }
            p_.form.SetItemIndex("ComboBox_FFC", index);
            Fire(p_, Event::ComboBox_FFCClick);
        }
        if (c_.mecChip && ChooseMecChip() != kExitOk) return kExitUsage;
        if (c_.mirrored) {
            if (!Usable("CheckBox_OneToOne", "the 1-to-1 box")) return kExitUsage;
            p_.form.SetChecked("CheckBox_OneToOne", false);
        }
        return kExitOk;
    }

    // The keyboard test: the mode selection has started it. It runs until
    // --seconds pass or Ctrl+C, then "Exit" is pressed and its end awaited.
    int Keyboard(int redBefore, int updatesBefore, int threadsBefore) {
        std::optional<Clock::time_point> deadline;
        if (c_.seconds)
            deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                          std::chrono::duration<double>(*c_.seconds));
        bool exitPressed = false;
        int seen = interrupts_.load();
        while (!p_.jobs.WaitIdle(20ms)) {
            const bool testing = p_.CurrentJob.Is("Keyboard");
            const int now = interrupts_.load();
            const bool stop = (deadline && Clock::now() >= *deadline) || now > 0;
            if (testing && stop) {
                // Pressed again on every pass: the job unticks the box once
                // at its start, which must not swallow an early press.
                p_.form.SetChecked("CheckBox_exit", true);
                exitPressed = true;
            } else if (!testing && now != seen) {
                seen = now;
                ui_.Note("the JIG is busy (" + p_.CurrentJob.Get() +
                         "); press Ctrl+C again to quit anyway.");
            }
        }
        const int status = Status(redBefore, updatesBefore);
        if (status != kExitOk || UpdateRuns() > updatesBefore) return status;
        if (p_.jobs.ThreadsStarted() == threadsBefore) {
            ui_.Note("the keyboard test did not start");
            return kExitFailed;
        }
        if (!exitPressed) {
            ui_.Note("the keyboard test ended before it was stopped");
            return kExitFailed;
        }
        return kExitOk;
    }

    Program& p_;
    TerminalUi& ui_;
    const Command& c_;
    const std::atomic<int>& interrupts_;
};

}  // namespace

int RunCommand(Program& p, TerminalUi& ui, const Command& command,
               const std::atomic<int>& interrupts) {
    if (!command.mode) return kExitUsage;
    try {
        return Runner(p, ui, command, interrupts).Run();
    } catch (const std::exception& e) {
        // What the window shows in its exception box.
        ui.ErrorBox(e.what());
        p.jobs.WaitIdle(std::chrono::hours(1));
        return kExitFailed;
    }
}

}  // namespace zjig::cli
