/*
 * Records each port call into vectors under one mutex and answers dialogs and questions from
 * queues the test fills beforehand. Queries return copies taken under the lock, so a test thread
 * may read while the worker appends. Hooks are copied out under the lock and called after it is
 * released, so a hook may call back into the recorder without locking the non-recursive mutex
 * twice.
 */
#include "tests/support/recording_ui.h"

namespace zjig::test {

void RecordingUi::AppendLog(const std::string& text, Rgb color) {
    std::function<void(const std::string&)> hook;
    {
        std::lock_guard lock(m_);
        entries_.push_back({text, color});
        hook = onAppend_;
    }
    // Runs after the entry is stored, so a hook that reads Entries() already sees its own text.
    if (hook) hook(text);
}
void RecordingUi::OnAppend(std::function<void(const std::string&)> hook) {
    std::lock_guard lock(m_);
    onAppend_ = std::move(hook);
}
void RecordingUi::OnWorkerEnded(std::function<void()> hook) {
    std::lock_guard lock(m_);
    onWorkerEnded_ = std::move(hook);
}
// The base class does the actual waiting; the ended-worker hook runs only once that returns,
// before control goes back to the handler.
void RecordingUi::WaitForWorker(const std::function<bool(std::chrono::milliseconds)>& idle) {
    UiPort::WaitForWorker(idle);
    std::function<void()> hook;
    {
        std::lock_guard lock(m_);
        hook = onWorkerEnded_;
    }
    if (hook) hook();
}
void RecordingUi::ClearLog() {
    std::lock_guard lock(m_);
    entries_.clear();
}
void RecordingUi::GaugeChanged(const GaugeState& state) {
    std::lock_guard lock(m_);
    gauge_.push_back(state);
}
// Control changes are not recorded; the name is dropped.
void RecordingUi::ControlChanged(const std::string&) {}

void RecordingUi::ResetPromptShown(bool shown) {
    std::lock_guard lock(m_);
    resetPrompts_.push_back(shown);
}

std::vector<bool> RecordingUi::ResetPrompts() const {
    std::lock_guard lock(m_);
    return resetPrompts_;
}

void RecordingUi::KeyboardPairChanged(KeyboardPair pair, Rgb color) {
    std::lock_guard lock(m_);
    keyboardPairs_.emplace_back(pair, color);
}

void RecordingUi::KeyboardTestShown(bool shown) {
    std::lock_guard lock(m_);
    keyboardShown_.push_back(shown);
}

void RecordingUi::KeyboardOptionsChanged(const KeyboardOptions& options) {
    std::lock_guard lock(m_);
    keyboardOptions_.push_back(options);
}

std::vector<std::pair<KeyboardPair, Rgb>> RecordingUi::KeyboardPairs() const {
    std::lock_guard lock(m_);
    return keyboardPairs_;
}

std::vector<bool> RecordingUi::KeyboardShown() const {
    std::lock_guard lock(m_);
    return keyboardShown_;
}

std::vector<KeyboardOptions> RecordingUi::KeyboardOptionChanges() const {
    std::lock_guard lock(m_);
    return keyboardOptions_;
}

// Every request is recorded even when no answer is queued. An empty queue cancels, and so does a
// queued nullopt: after AnswerSave("a") and AnswerSave(nullopt), the first dialog gets "a" and the
// second and third are cancelled.
std::optional<std::string> RecordingUi::ChooseSaveFile(const FileDialogRequest& request) {
    std::lock_guard lock(m_);
    dialogs_.push_back(request);
    if (saveAnswers_.empty()) return std::nullopt;
    auto a = saveAnswers_.front();
    saveAnswers_.pop_front();
    return a;
}
// Shares dialogs_ with ChooseSaveFile, so Dialogs() lists both kinds in call order, while each
// kind draws from its own answer queue.
std::optional<std::string> RecordingUi::ChooseOpenFile(const FileDialogRequest& request) {
    std::lock_guard lock(m_);
    dialogs_.push_back(request);
    if (openAnswers_.empty()) return std::nullopt;
    auto a = openAnswers_.front();
    openAnswers_.pop_front();
    return a;
}
void RecordingUi::ErrorBox(const std::string& text) {
    std::lock_guard lock(m_);
    errors_.push_back(text);
}
void RecordingUi::OpenUrl(const std::string& url) {
    std::lock_guard lock(m_);
    urls_.push_back(url);
}

// The question is recorded even when no answer is queued, so Questions() shows each prompt asked.
bool RecordingUi::AskYesNo(const std::string& question) {
    std::lock_guard lock(m_);
    questions_.push_back(question);
    if (questionAnswers_.empty()) return false;
    const bool yes = questionAnswers_.front();
    questionAnswers_.pop_front();
    return yes;
}

void RecordingUi::AnswerQuestion(bool yes) {
    std::lock_guard lock(m_);
    questionAnswers_.push_back(yes);
}

std::vector<std::string> RecordingUi::Questions() const {
    std::lock_guard lock(m_);
    return questions_;
}

std::vector<LogEntry> RecordingUi::Entries() const {
    std::lock_guard lock(m_);
    return entries_;
}
std::string RecordingUi::LogText() const {
    std::lock_guard lock(m_);
    std::string all;
    for (const auto& e : entries_) all += e.text;
    return all;
}
// Only entries whose colour equals color exactly are joined, with no separator added between them.
std::string RecordingUi::LogText(Rgb color) const {
    std::lock_guard lock(m_);
    std::string all;
    for (const auto& e : entries_)
        if (e.color == color) all += e.text;
    return all;
}
// Needs the whole text of one entry and its colour; a fragment spread over two entries satisfies
// Contains() but not this.
bool RecordingUi::HasEntry(const std::string& text, Rgb color) const {
    std::lock_guard lock(m_);
    for (const auto& e : entries_)
        if (e.text == text && e.color == color) return true;
    return false;
}
// Searches the joined text, so a fragment may span entries; LogText() takes the lock itself, so m_
// must not be held here.
bool RecordingUi::Contains(const std::string& fragment) const {
    return LogText().find(fragment) != std::string::npos;
}
// Leaves the reset-prompt, keyboard and question records, the answer queues and the hooks
// untouched.
void RecordingUi::ClearRecords() {
    std::lock_guard lock(m_);
    entries_.clear();
    gauge_.clear();
    errors_.clear();
    urls_.clear();
    dialogs_.clear();
}
std::vector<GaugeState> RecordingUi::GaugeHistory() const {
    std::lock_guard lock(m_);
    return gauge_;
}
std::vector<std::string> RecordingUi::ErrorBoxes() const {
    std::lock_guard lock(m_);
    return errors_;
}
std::vector<std::string> RecordingUi::Urls() const {
    std::lock_guard lock(m_);
    return urls_;
}
std::vector<FileDialogRequest> RecordingUi::Dialogs() const {
    std::lock_guard lock(m_);
    return dialogs_;
}
void RecordingUi::AnswerSave(std::optional<std::string> path) {
    std::lock_guard lock(m_);
    saveAnswers_.push_back(std::move(path));
}
void RecordingUi::AnswerOpen(std::optional<std::string> path) {
    std::lock_guard lock(m_);
    openAnswers_.push_back(std::move(path));
}

}  // namespace zjig::test
