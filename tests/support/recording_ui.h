// A user-interface port that records everything the engine shows, and
// answers the dialogs from a script. Thread-safe.
#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/ui_port.h"

namespace zjig::test {

struct LogEntry {
    std::string text;
    Rgb color;
};

class RecordingUi : public UiPort {
public:
    void AppendLog(const std::string& text, Rgb color) override;
    void ClearLog() override;
    void GaugeChanged(const GaugeState& state) override;
    void ControlChanged(const std::string& name) override;
    void ResetPromptShown(bool shown) override;
    void KeyboardPairChanged(KeyboardPair pair, Rgb color) override;
    void KeyboardTestShown(bool shown) override;
    void KeyboardOptionsChanged(const KeyboardOptions& options) override;
    std::optional<std::string> ChooseSaveFile(const FileDialogRequest& request) override;
    std::optional<std::string> ChooseOpenFile(const FileDialogRequest& request) override;
    void ErrorBox(const std::string& text) override;
    void OpenUrl(const std::string& url) override;
    bool AskYesNo(const std::string& question) override;

    std::vector<LogEntry> Entries() const;
    std::string LogText() const;  // every entry's text joined
    // The text of the entries in one colour, joined.
    std::string LogText(Rgb color) const;
    bool HasEntry(const std::string& text, Rgb color) const;
    bool Contains(const std::string& fragment) const;
    void ClearRecords();

    std::vector<GaugeState> GaugeHistory() const;
    std::vector<std::string> ErrorBoxes() const;
    std::vector<std::string> Urls() const;
    std::vector<FileDialogRequest> Dialogs() const;
    // The reset button pop-up's events, in order.
    std::vector<bool> ResetPrompts() const;
    // The keyboard test's events, in order.
    std::vector<std::pair<KeyboardPair, Rgb>> KeyboardPairs() const;
    std::vector<bool> KeyboardShown() const;
    std::vector<KeyboardOptions> KeyboardOptionChanges() const;

    // Called with the text of every log entry after it is recorded, on the
    // thread that appended it.
    void OnAppend(std::function<void(const std::string&)> hook);
    // Called on the window thread once the worker a handler waits for has
    // ended, before the wait returns: what a window's event loop may do in
    // that moment (a close request).
    void OnWorkerEnded(std::function<void()> hook);
    void WaitForWorker(const std::function<bool(std::chrono::milliseconds)>& idle) override;

    // Dialog answers, taken in order; with none queued the dialog is cancelled.
    void AnswerSave(std::optional<std::string> path);
    void AnswerOpen(std::optional<std::string> path);
    // Answers of the yes/no questions, taken in order; with none queued: no.
    void AnswerQuestion(bool yes);
    std::vector<std::string> Questions() const;

private:
    mutable std::mutex m_;
    std::vector<LogEntry> entries_;
    std::vector<GaugeState> gauge_;
    std::vector<std::string> errors_, urls_;
    std::vector<FileDialogRequest> dialogs_;
    std::vector<std::pair<KeyboardPair, Rgb>> keyboardPairs_;
    std::vector<bool> keyboardShown_;
    std::vector<bool> resetPrompts_;
    std::vector<KeyboardOptions> keyboardOptions_;
    std::deque<std::optional<std::string>> saveAnswers_, openAnswers_;
    std::function<void(const std::string&)> onAppend_;
    std::function<void()> onWorkerEnded_;
    std::deque<bool> questionAnswers_;
    std::vector<std::string> questions_;
};

}  // namespace zjig::test
