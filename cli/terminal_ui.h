// The user-interface port of the command-line front end: the log on standard
// output (ANSI colours on a terminal; control characters in the text always
// escaped), the progress bar as a line on standard
// error (on a terminal only), file dialogs answered with the command line's
// FILE, error boxes on standard error, and the keyboard test's squares as
// lines naming the pairs that changed colour.
#pragma once

#include <cstdio>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/ui_port.h"

namespace zjig::cli {

class TerminalUi : public UiPort {
public:
    struct Streams {
        FILE* out = stdout;
        FILE* err = stderr;
        bool colour = false;  // ANSI colours in the log
        bool gauge = false;   // draw the progress line on err
    };
    explicit TerminalUi(Streams streams);
    // The streams and their terminal settings for this process: colours when
    // standard output is a terminal (and NO_COLOR is not set), the progress
    // line when standard error is a terminal.
    static Streams ForThisProcess();

    // The answer of the file dialogs; nullopt: they are cancelled.
    void SetDialogAnswer(std::optional<std::string> path);
    // A line of the front end itself on err ("zoltrav-jig-cli: ...").
    void Note(const std::string& text);
    // Ends the output: the progress line ended, both streams flushed.
    void Finish();

    void AppendLog(const std::string& text, Rgb color) override;
    void ClearLog() override;
    void GaugeChanged(const GaugeState& state) override;
    // The terminal shows no control: nothing to do.
    void ControlChanged(const std::string& name) override;
    // The pop-up's text on err when it opens.
    void ResetPromptShown(bool shown) override;
    // A line per pair whose colour changed; "all pairs cleared" once the
    // last coloured pair is back at sky blue.
    void KeyboardPairChanged(KeyboardPair pair, Rgb color) override;
    std::optional<std::string> ChooseSaveFile(const FileDialogRequest& request) override;
    std::optional<std::string> ChooseOpenFile(const FileDialogRequest& request) override;
    void ErrorBox(const std::string& text) override;
    void OpenUrl(const std::string& url) override;
    // No one to ask: the answer is no, and the note says how to go on.
    bool AskYesNo(const std::string& question) override;

    // Text as this front end writes it: every control character but the line
    // feed and the tab written as \xHH (so that bytes from a list file or
    // from the JIG can never drive the terminal), including the C1 controls
    // U+0080 to U+009F and bytes that are not UTF-8; other text unchanged.
    static std::string Escaped(const std::string& text);

    // A dialog answer with the dialog's default extension added when the
    // file name has none, as the window's dialogs do.
    static std::string WithDefaultExtension(const std::string& path, const std::string& ext);

private:
    void EraseGaugeLocked();
    void WriteOutLocked(const std::string& text, Rgb color);
    void NoteLocked(const std::string& text, bool prefixed = true);
    std::optional<std::string> Answer(const FileDialogRequest& request);

    Streams s_;
    mutable std::mutex m_;
    std::optional<std::string> answer_;
    bool outAtLineStart_ = true;
    bool gaugeShown_ = false;
    int gaugeDrawnPercent_ = -1;
    bool popupShown_ = false;
    // Squares: the colour last reported per pair number (sky blue when
    // absent) and how many are not sky blue.
    std::map<int, Rgb> squares_;
    int coloured_ = 0;
};

}  // namespace zjig::cli
