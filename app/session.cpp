#include "app/session.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "app/controls.h"
#include "app/image_compare.h"
#include "app/image_files.h"
#include "app/log.h"
#include "app/main_form.h"
#include "app/open_file.h"
#include "app/operation.h"
#include "app/utf8_path.h"
#include "link/jig_link.h"

namespace zjig {

std::vector<ModeInfo> ModesOf(const FamilyRegistry& families) {
    std::vector<const Family*> own, external;
    for (const auto& f : families.All()) {
        if (!f.cliName.empty()) own.push_back(&f);
        if (!f.cliExternalName.empty()) external.push_back(&f);
    }
    std::stable_sort(own.begin(), own.end(),
                     [](const Family* a, const Family* b) { return a->cliOrder < b->cliOrder; });
    std::stable_sort(external.begin(), external.end(), [](const Family* a, const Family* b) {
        return a->externalRadio < b->externalRadio;
    });
    std::vector<ModeInfo> modes;
    for (const Family* f : own) {
        ModeInfo m;
        m.name = f->cliName;
        m.item = f->selectorItem;
        m.needsSettings = f->needsSettings;
        m.hasBoardList = f->hasBoardList;
        m.hasCable = f->hasCable;
        m.hasOneToOne = f->hasOneToOne;
        m.family = f->id;
        m.built = f->built;
        m.runsWhileSelected = f->runsWhileSelected;
        m.options = f->options;
        modes.push_back(m);
    }
    const Family* board = nullptr;
    for (const auto& f : families.All())
        if (f.choosesExternalBoard) board = &f;
    for (const Family* f : external) {
        if (!board) break;
        ModeInfo m;
        m.name = f->cliExternalName;
        m.item = board->selectorItem;
        m.radio = f->externalRadio;
        m.needsSettings = true;
        m.family = f->id;
        m.built = f->built && board->built;
        modes.push_back(m);
    }
    return modes;
}

const char* SessionVerbName(SessionVerb verb) {
    switch (verb) {
        case SessionVerb::SendSettings: return "settings";
        case SessionVerb::Check: return "check";
        case SessionVerb::Read:
        case SessionVerb::ReadTwice: return "read";
        case SessionVerb::Verify: return "verify";
        case SessionVerb::Write: return "write";
        case SessionVerb::KeyboardTest: return "keyboard";
    }
    return "";
}

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

int FirmwareUpdates(Program& p) { return p.firmwareUpdateRuns ? p.firmwareUpdateRuns(p) : 0; }

// The client of a session whose front end answers its own dialogs and
// takes its steps one at a time.
class NoClient final : public SessionClient {
public:
    void Note(const std::string&) override {}
    int StopRequests() const override { return 0; }
    void AnswerFileDialogs(std::optional<std::string>) override {}
};

NoClient& NoClientAtAll() {
    static NoClient client;
    return client;
}

// The button of a verb and its handler; null for a verb that is no button.
struct Button {
    const char* control;
    void (*press)(Program&);
};

void PressSendSettings(Program& p) { Fire(p, Event::SendSettings); }

Button ButtonOf(SessionVerb verb) {
    switch (verb) {
        case SessionVerb::SendSettings: return {controls::kSendSettings, &PressSendSettings};
        case SessionVerb::Check: return {controls::kCheckConnection, &StartCheck};
        case SessionVerb::Read: return {controls::kRead, &StartRead};
        case SessionVerb::Write: return {controls::kWrite, &StartWrite};
        default: return {nullptr, nullptr};
    }
}

// Chooses an item of a list and runs the list's handler, as the window does.
void ChooseItem(Program& p, const char* list, int index) {
    p.form.SetItemIndex(list, index);
    const std::string name = list;
    if (name == controls::kSelector)
        ChooseMode(p);
    else if (name == controls::kBoardList)
        Fire(p, Event::BoardChosen);
    else if (name == controls::kCableList)
        Fire(p, Event::CableChosen);
    else if (name == controls::kExternalBoard)
        Fire(p, Event::ExternalBoardChosen);
}

}  // namespace

// The steps of one verb on the selection made.
class Session::Steps {
public:
    Steps(Session& s, SessionVerb verb)
        : p_(s.p_),
          client_(s.client_),
          s_(*s.selection_),
          m_(s_.mode),
          verb_(verb),
          verbName_(SessionVerbName(verb)),
          settingsSent_(s.settingsSent_) {}

    // The settings where the mode needs them and this session has not sent
    // them since the mode was chosen, then "Check connection" where the
    // verb's button waits for it.
    SessionStatus Prepare() {
        if (m_.needsSettings && !settingsSent_) {
            const SessionStatus r = SendSettings();
            if (r == SessionStatus::Usage || r == SessionStatus::Interrupted) return r;
            if (r != SessionStatus::Ok) {
                client_.Note("the settings were not sent to the programmer; " + verbName_ +
                             " did not run");
                return SessionStatus::Failed;
            }
            if (Interrupted()) return SessionStatus::Interrupted;
        }
        if (CheckFirst()) {
            // READ and WRITE are enabled only after "Check connection" (the
            // family's preparation runs there): pressed first, as a user would.
            const SessionStatus r = PressCheck();
            if (r == SessionStatus::Interrupted) return r;
            if (r != SessionStatus::Ok) {
                client_.Note("the connection check failed; " + verbName_ + " did not run");
                return r == SessionStatus::Usage ? r : SessionStatus::Failed;
            }
            if (Interrupted()) return SessionStatus::Interrupted;
        }
        return SessionStatus::Ok;
    }

    SessionStatus SendSettings() {
        const SessionStatus r = Press(SessionVerb::SendSettings);
        if (r == SessionStatus::Ok && m_.radio < 0 && !p_.SettingsSent.load())
            return SessionStatus::Failed;
        settingsSent_ = r == SessionStatus::Ok;
        return r;
    }

    SessionStatus PressCheck() { return Press(SessionVerb::Check); }
    SessionStatus PressRead() { return Press(SessionVerb::Read); }
    SessionStatus PressWrite() { return Press(SessionVerb::Write); }

    // read --read-twice: two reads into files beside FILE; only when they
    // agree does the first become FILE.
    SessionStatus ReadTwice(const std::string& file) {
        const std::string target = SavedName(file);
        Removed first{target + ".read-1.tmp"}, second{target + ".read-2.tmp"};
        AppendLog(p_, "Read 1 of 2\n", colors::Black);
        if (SessionStatus r = ReadInto(first.path); r != SessionStatus::Ok) return r;
        if (Interrupted()) return SessionStatus::Interrupted;
        AppendLog(p_, "Read 2 of 2\n", colors::Black);
        if (SessionStatus r = ReadInto(second.path); r != SessionStatus::Ok) return r;
        const auto a = Load(first.path), b = Load(second.path);
        if (!a || !b) {
            AppendLog(p_, "The reads could not be loaded back for the comparison.\n", colors::Red);
            return SessionStatus::Failed;
        }
        const auto ranges = DifferingRanges(*a, *b);
        if (!ranges.empty()) {
            ReportDifferences("The two reads", ranges);
            AppendLog(p_, "Unstable reads (a loose contact?): " + target + " was not written.\n",
                      colors::Red);
            return SessionStatus::Failed;
        }
        std::error_code ec;
        std::filesystem::rename(PathFromUtf8(first.path), PathFromUtf8(target), ec);
        if (ec) {
            AppendLog(p_, "Error write file.\n", colors::Red);
            AppendFileReason(p_, target, ec.message());
            return SessionStatus::Failed;
        }
        first.path.clear();
        AppendLog(p_, "Both reads agree; saved as " + target + "\n", colors::Blue);
        return SessionStatus::Ok;
    }

    // verify FILE: one read into a file beside FILE, compared with FILE
    // padded with FFh to the chip's size as a write pads it.
    SessionStatus Verify(const std::string& given) {
        const std::string file = SavedName(given);
        std::error_code ec;
        const std::string existing =
            std::filesystem::is_regular_file(PathFromUtf8(given), ec) ? given : file;
        Removed chip{file + ".verify.tmp"};
        if (SessionStatus r = ReadInto(chip.path); r != SessionStatus::Ok) return r;
        const auto read = Load(chip.path);
        if (!read || read->empty()) {
            AppendLog(p_, "The read could not be loaded back for the comparison.\n", colors::Red);
            return SessionStatus::Failed;
        }
        std::vector<uint8_t> wanted(read->size(), 0xFF);
        const int fd = OpenForReading(PathFromUtf8(existing));
        if (fd < 0) {
            AppendLog(p_, "Not found file: " + existing + "\n", colors::Red);
            AppendFileReason(p_, existing, std::strerror(errno));
            return SessionStatus::Failed;
        }
        const ImageForWrite loaded = ReadImageForWrite(fd, wanted.data(), wanted.size(), existing);
        ::close(fd);
        AppendLog(p_, "Verify against " + existing + "\n", colors::Black);
        if (!loaded.accepted) {
            // A file a write would refuse is no image of this chip.
            AppendLog(p_, loaded.refusal + "\n", colors::Red);
            return SessionStatus::Failed;
        }
        if (!loaded.paddingLine.empty()) AppendLog(p_, loaded.paddingLine, colors::Black);
        const auto ranges = DifferingRanges(*read, wanted);
        if (!ranges.empty()) {
            ReportDifferences("The chip and the file", ranges);
            return SessionStatus::Failed;
        }
        AppendLog(p_, "The chip and the file are the same.\n", colors::Blue);
        return SessionStatus::Ok;
    }

    // The keyboard test: the mode selection has started it. It runs until
    // the time is up or the user asks to stop, then "Exit" is pressed and
    // its end awaited.
    SessionStatus KeyboardTest(std::optional<double> seconds, int updatesBefore,
                               int threadsBefore) {
        std::optional<Clock::time_point> deadline;
        if (seconds)
            deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                          std::chrono::duration<double>(*seconds));
        bool exitPressed = false;
        int seen = client_.StopRequests();
        while (!p_.jobs.WaitIdle(20ms)) {
            const bool testing = p_.CurrentJob.Is("Keyboard");
            const int now = client_.StopRequests();
            const bool stop = (deadline && Clock::now() >= *deadline) || now > 0;
            if (testing && stop) {
                // Asked again on every pass: the job drops the request once
                // at its start, which must not swallow an early one.
                if (const Family* f = p_.families.ById(m_.family); f && f->stop) f->stop(p_);
                exitPressed = true;
            } else if (!testing && now != seen) {
                seen = now;
                client_.Note("the JIG is busy (" + p_.CurrentJob.Text() +
                             "); press Ctrl+C again to quit anyway.");
            }
        }
        const SessionStatus status = Status(updatesBefore);
        if (status != SessionStatus::Ok || FirmwareUpdates(p_) > updatesBefore) return status;
        if (p_.jobs.ThreadsStarted() == threadsBefore) {
            client_.Note("the keyboard test did not start");
            return SessionStatus::Failed;
        }
        if (!exitPressed) {
            client_.Note("the keyboard test ended before it was stopped");
            return SessionStatus::Failed;
        }
        return SessionStatus::Ok;
    }

    bool Interrupted() {
        if (client_.StopRequests() == 0) return false;
        client_.Note("interrupted");
        return true;
    }

    // Waits for the worker. A stop request during a job is explained, not
    // obeyed: a transfer stopped half-way leaves a half-written chip (a
    // second Ctrl+C ends the program at once).
    void WaitForJobs() {
        int seen = client_.StopRequests();
        while (!p_.jobs.WaitIdle(50ms)) {
            const int now = client_.StopRequests();
            if (now != seen) {
                seen = now;
                client_.Note("the JIG is busy (" + p_.CurrentJob.Text() +
                             "); stopping it half-way could leave the chip half-written. "
                             "Press Ctrl+C again to quit anyway.");
            }
        }
    }

    // The status of the operation that has just ended, as the engine
    // recorded it (its end mark, a reported failure, a refusal).
    SessionStatus Status(int updatesBefore) {
        if (!p_.CurrentJob.Idle()) {
            client_.Note("the job " + p_.CurrentJob.Text() + " did not end");
            return SessionStatus::Failed;
        }
        if (FirmwareUpdates(p_) > updatesBefore) {
            client_.Note(std::string("the JIG did not run the firmware ") +
                         kExpectedFirmwareVersion +
                         ": the firmware update ran instead of the operation (see the log); "
                         "run the command again");
            return SessionStatus::Failed;
        }
        if (p_.op.stopped) {
            client_.Note("interrupted");
            return SessionStatus::Interrupted;
        }
        switch (p_.op.outcome) {
            case Outcome::Succeeded: return SessionStatus::Ok;
            case Outcome::Failed: return SessionStatus::Failed;
            case Outcome::Unknown: break;
        }
        // Every end of an operation records how it went; one that did not
        // is no success.
        client_.Note("the operation ended without saying how it went (see the log)");
        return SessionStatus::Failed;
    }

    // Makes the choices of the main window, as a user makes them.
    SessionStatus Choices() {
        if (m_.radio >= 0) {
            if (!Usable(controls::kExternalBoard, "the external board choice"))
                return SessionStatus::Usage;
            ChooseItem(p_, controls::kExternalBoard, m_.radio);
        }
        if (s_.board) {
            if (!Usable(controls::kBoardList, "the motherboard list")) return SessionStatus::Usage;
            const auto items = p_.form.Items(controls::kBoardList);
            const size_t chosen = FirstItemContaining(items, *s_.board);
            if (!chosen) {
                std::string text = "no motherboard line contains \"" + *s_.board + "\"; ";
                if (items.size() <= 1) {
                    text += "the list is empty";
                } else {
                    text += "the lines of the list are:";
                    for (size_t i = 1; i < items.size(); ++i) text += "\n  " + items[i];
                }
                client_.Note(text);
                return SessionStatus::Usage;
            }
            ChooseItem(p_, controls::kBoardList, static_cast<int>(chosen));
        }
        if (s_.cable) {
            if (!Usable(controls::kCableList, "the cable list")) return SessionStatus::Usage;
            const auto items = p_.form.Items(controls::kCableList);
            int index = -1;
            for (size_t i = 0; i < items.size(); ++i)
                if (items[i] == *s_.cable) index = static_cast<int>(i);
            if (index < 0) {
                client_.Note("the cable list has no item \"" + *s_.cable + "\"");
                return SessionStatus::Usage;
            }
            ChooseItem(p_, controls::kCableList, index);
        }
        if (!s_.options.empty()) {
            const Family* f = p_.families.ById(m_.family);
            if (!f || !f->applyOptions) {
                client_.Note("mode " + m_.name + " has no choices of its own");
                return SessionStatus::Usage;
            }
            const std::string refusal = f->applyOptions(p_, s_.options, m_.name);
            if (!refusal.empty()) {
                client_.Note(refusal);
                return SessionStatus::Usage;
            }
        }
        if (s_.mirrored) {
            if (!Usable(controls::kOneToOne, "the 1-to-1 box")) return SessionStatus::Usage;
            p_.form.SetChecked(controls::kOneToOne, false);
        }
        return SessionStatus::Ok;
    }

private:
    // READ or WRITE whose button is still disabled while "Check connection"
    // is enabled and the family has a check: the check comes first.
    bool CheckFirst() const {
        if (verb_ != SessionVerb::Read && verb_ != SessionVerb::ReadTwice &&
            verb_ != SessionVerb::Write && verb_ != SessionVerb::Verify)
            return false;
        const Family* f = p_.families.ById(m_.family);
        const char* button = verb_ == SessionVerb::Write ? controls::kWrite : controls::kRead;
        return f && (f->check || f->checkBeforeTransfer) && !p_.form.Enabled(button) &&
               p_.form.Enabled(controls::kCheckConnection);
    }

    // Presses a button as a user does: only when it is enabled, then waits
    // for the job it may have started.
    SessionStatus Press(SessionVerb verb) {
        const Button button = ButtonOf(verb);
        const char* control = button.control;
        if (!p_.form.Enabled(control)) {
            std::string hint;
            if (m_.hasBoardList) hint = " (check --board and --cable)";
            client_.Note("\"" + p_.form.Text(control) + "\" is disabled in mode " + m_.name +
                         " with these choices" + hint);
            return SessionStatus::Usage;
        }
        const int updates = FirmwareUpdates(p_);
        BeginOperation(p_);
        button.press(p_);
        WaitForJobs();
        return Status(updates);
    }

    // The name a read saves under: FILE with the save dialog's default
    // extension when it has none.
    static std::string SavedName(const std::string& file) {
        return WithDefaultExtension(file, ".bin");
    }

    // One read of the chip through the family's own READ into path (a file
    // beside the one asked for). A later read first runs "Check connection"
    // again when the family needs it before READ.
    SessionStatus ReadInto(const std::string& path) {
        std::error_code ec;
        std::filesystem::remove(PathFromUtf8(path), ec);
        client_.AnswerFileDialogs(path);
        if (!p_.form.Enabled(controls::kRead) && CheckFirst()) {
            const SessionStatus r = PressCheck();
            if (r == SessionStatus::Interrupted) return r;
            if (r != SessionStatus::Ok) {
                client_.Note("the connection check failed; " + verbName_ + " did not go on");
                return r == SessionStatus::Usage ? r : SessionStatus::Failed;
            }
        }
        return PressRead();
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

    // A file of the session's own that must not stay behind.
    struct Removed {
        std::string path;
        ~Removed() {
            std::error_code ec;
            if (!path.empty()) std::filesystem::remove(PathFromUtf8(path), ec);
        }
    };

    bool Usable(const char* control, const std::string& what) {
        if (p_.form.Enabled(control)) return true;
        client_.Note(what + " is disabled in mode " + m_.name);
        return false;
    }

    Program& p_;
    SessionClient& client_;
    const Selection& s_;
    const ModeInfo& m_;
    SessionVerb verb_;
    std::string verbName_;
    bool& settingsSent_;
};

Session::Session(Program& p, SessionClient& client) : p_(p), client_(client) {}

Session::Session(Program& p) : Session(p, NoClientAtAll()) {}

void Session::Choose(const char* list, int index) { ChooseItem(p_, list, index); }

RecentImages Session::Recent() const { return RecentImagesOf(p_); }

void Session::Press(SessionVerb verb) {
    const Button button = ButtonOf(verb);
    if (!button.control || !p_.form.Enabled(button.control)) return;
    button.press(p_);
}

std::vector<std::string> Session::Missing(const Selection& s, SessionVerb verb) const {
    std::vector<std::string> m;
    const Family* f = p_.families.ById(s.mode.family);
    if (!f || !f->built) {
        m.push_back("the " + s.mode.name + " mode");
        return m;
    }
    if (s.mode.radio >= 0 && !p_.handlers.Has(Event::ExternalBoardChosen))
        m.push_back("the external board choice");
    const bool sends = verb == SessionVerb::SendSettings ||
                       (s.mode.needsSettings && verb != SessionVerb::KeyboardTest);
    if (sends && !p_.handlers.Has(Event::SendSettings))
        m.push_back("sending the settings to the programmer");
    if (s.board && !p_.handlers.Has(Event::BoardChosen)) m.push_back("the motherboard choice");
    if (s.cable && !p_.handlers.Has(Event::CableChosen)) m.push_back("the cable choice");
    // A family without a check answers "Check connection" with an empty line.
    const bool reads =
        verb == SessionVerb::Read || verb == SessionVerb::ReadTwice || verb == SessionVerb::Verify;
    if (reads && !Reads(*f)) m.push_back("reading in this mode");
    if (verb == SessionVerb::Write && !f->write) m.push_back("writing in this mode");
    return m;
}

SessionStatus Session::Select(const Selection& s) {
    selection_ = s;
    settingsSent_ = false;
    client_.AnswerFileDialogs(std::nullopt);
    updatesAtSelect_ = FirmwareUpdates(p_);
    threadsAtSelect_ = p_.jobs.ThreadsStarted();
    BeginOperation(p_);
    SelectMode(p_, s.mode.item);
    if (s.mode.runsWhileSelected) return SessionStatus::Ok;
    // The verb does not matter for the selection's own steps.
    Steps steps(*this, SessionVerb::Check);
    steps.WaitForJobs();
    // A list that is missing or malformed, a mode not built: the selection
    // records its failure.
    if (p_.op.outcome == Outcome::Failed) {
        client_.Note("choosing the mode failed (see the log)");
        return SessionStatus::Failed;
    }
    if (SessionStatus r = steps.Choices(); r != SessionStatus::Ok) return r;
    if (steps.Interrupted()) return SessionStatus::Interrupted;
    return SessionStatus::Ok;
}

bool Session::Selected() {
    if (selection_) return true;
    client_.Note("no mode is chosen");
    return false;
}

SessionStatus Session::SendSettings() {
    if (!Selected()) return SessionStatus::Usage;
    return Steps(*this, SessionVerb::SendSettings).SendSettings();
}

SessionStatus Session::Prepared(SessionVerb verb, const std::optional<std::string>& file,
                                const std::function<SessionStatus(Steps&)>& action) {
    if (!Selected()) return SessionStatus::Usage;
    if (file) client_.AnswerFileDialogs(*file);
    Steps steps(*this, verb);
    if (SessionStatus r = steps.Prepare(); r != SessionStatus::Ok) return r;
    return action(steps);
}

SessionStatus Session::Check() {
    return Prepared(SessionVerb::Check, std::nullopt, [](Steps& s) { return s.PressCheck(); });
}

SessionStatus Session::Read(const std::string& file) {
    return Prepared(SessionVerb::Read, file, [](Steps& s) { return s.PressRead(); });
}

SessionStatus Session::ReadTwice(const std::string& file) {
    return Prepared(SessionVerb::ReadTwice, file, [&](Steps& s) { return s.ReadTwice(file); });
}

SessionStatus Session::Verify(const std::string& file) {
    return Prepared(SessionVerb::Verify, file, [&](Steps& s) { return s.Verify(file); });
}

SessionStatus Session::Write(const std::string& file) {
    return Prepared(SessionVerb::Write, file, [](Steps& s) { return s.PressWrite(); });
}

SessionStatus Session::KeyboardTest(std::optional<double> seconds) {
    if (!Selected()) return SessionStatus::Usage;
    return Steps(*this, SessionVerb::KeyboardTest)
        .KeyboardTest(seconds, updatesAtSelect_, threadsAtSelect_);
}

}  // namespace zjig
