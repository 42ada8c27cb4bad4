#include "cli/runner.h"

#include <chrono>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "app/session.h"
#include "app/utf8_path.h"

namespace zjig::cli {

namespace {

// The terminal as the session's client: notes on standard error, Ctrl+C as
// the stop requests, the command line's FILE as the file dialogs' answer.
class TerminalClient : public SessionClient {
public:
    TerminalClient(TerminalUi& ui, const std::atomic<int>& interrupts)
        : ui_(ui), interrupts_(interrupts) {}
    void Note(const std::string& text) override { ui_.Note(text); }
    int StopRequests() const override { return interrupts_.load(); }
    void AnswerFileDialogs(std::optional<std::string> file) override {
        ui_.SetDialogAnswer(std::move(file));
    }

private:
    TerminalUi& ui_;
    const std::atomic<int>& interrupts_;
};

int ExitStatus(SessionStatus status) {
    switch (status) {
        case SessionStatus::Ok: return kExitOk;
        case SessionStatus::Failed: return kExitFailed;
        case SessionStatus::Usage: return kExitUsage;
        case SessionStatus::Interrupted: return kExitInterrupted;
    }
    return kExitFailed;
}

SessionVerb VerbOf(const Command& c) {
    if (c.mode->runsWhileSelected) return SessionVerb::KeyboardTest;
    switch (c.action) {
        case Action::Settings: return SessionVerb::SendSettings;
        case Action::Check: return SessionVerb::Check;
        case Action::Read: return c.readTwice ? SessionVerb::ReadTwice : SessionVerb::Read;
        case Action::Verify: return SessionVerb::Verify;
        case Action::Write: return SessionVerb::Write;
        case Action::None: break;
    }
    return SessionVerb::Check;
}

int Run(Program& p, TerminalUi& ui, const Command& c, const std::atomic<int>& interrupts) {
    const bool keyboard = c.mode->runsWhileSelected;
    if (!keyboard && c.action == Action::None) return kExitUsage;
    const std::string what = c.mode->name + (c.actionName.empty() ? "" : " " + c.actionName);
    if (c.action == Action::Write || c.action == Action::Verify) {
        std::error_code ec;
        const std::string withExt = TerminalUi::WithDefaultExtension(c.file, ".bin");
        if (!std::filesystem::is_regular_file(PathFromUtf8(c.file), ec) &&
            !std::filesystem::is_regular_file(PathFromUtf8(withExt), ec)) {
            ui.Note("no such file: " + c.file);
            return kExitUsage;
        }
    }
    Selection selection;
    selection.mode = *c.mode;
    selection.board = c.board;
    if (c.cable) selection.cable = CableItem(*c.cable);
    selection.mirrored = c.mirrored;
    selection.options = c.options;
    const SessionVerb verb = VerbOf(c);

    TerminalClient client(ui, interrupts);
    Session session(p, client);
    const auto missing = session.Missing(selection, verb);
    if (!missing.empty()) {
        std::string list;
        for (const auto& m : missing) list += (list.empty() ? "" : ", ") + m;
        ui.Note(what + " is not built into this program yet (missing: " + list + ")");
        return kExitUsage;
    }
    if (SessionStatus r = session.Select(selection); r != SessionStatus::Ok) return ExitStatus(r);
    switch (verb) {
        case SessionVerb::SendSettings: return ExitStatus(session.SendSettings());
        case SessionVerb::Check: return ExitStatus(session.Check());
        case SessionVerb::Read: return ExitStatus(session.Read(c.file));
        case SessionVerb::ReadTwice: return ExitStatus(session.ReadTwice(c.file));
        case SessionVerb::Verify: return ExitStatus(session.Verify(c.file));
        case SessionVerb::Write: return ExitStatus(session.Write(c.file));
        case SessionVerb::KeyboardTest: return ExitStatus(session.KeyboardTest(c.seconds));
    }
    return kExitUsage;
}

}  // namespace

int RunCommand(Program& p, TerminalUi& ui, const Command& command,
               const std::atomic<int>& interrupts) {
    if (!command.mode) return kExitUsage;
    try {
        return Run(p, ui, command, interrupts);
    } catch (const std::exception& e) {
        // What the window shows in its exception box.
        ui.ErrorBox(e.what());
        p.jobs.WaitIdle(std::chrono::hours(1));
        return kExitFailed;
    }
}

}  // namespace zjig::cli
