#include "cli/terminal_ui.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "app/image_files.h"
#include "app/utf8_path.h"
#include "keyboard/keyboard_layout.h"

namespace zjig::cli {

namespace {

const char* AnsiCode(Rgb c) {
    if (c == colors::Red) return "\033[31m";
    if (c == colors::Blue || c == colors::Navy) return "\033[34m";
    if (c == colors::Green) return "\033[32m";
    if (c == colors::Purple) return "\033[35m";
    if (c == colors::Fuchsia) return "\033[95m";
    if (c == colors::Lime) return "\033[92m";
    if (c == colors::Yellow) return "\033[33m";
    if (c == colors::SkyBlue) return "\033[36m";
    return nullptr;  // black and anything else: the terminal's own colour
}

constexpr const char* kReset = "\033[0m";
constexpr int kBarWidth = 30;

void AppendHex(std::string& out, unsigned char c) {
    static const char digits[] = "0123456789ABCDEF";
    out += "\\x";
    out += digits[c >> 4];
    out += digits[c & 0xF];
}

// The length of the UTF-8 sequence starting at text[i] (2 to 4), or 0 when
// the bytes there are not one (a stray continuation byte, a truncated or
// overlong sequence, a surrogate, beyond U+10FFFF).
size_t Utf8Length(const std::string& text, size_t i) {
    const auto at = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = at(i);
    size_t len = 0;
    unsigned char lo = 0x80, hi = 0xBF;  // range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        len = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        len = 3;
        if (lead == 0xE0) lo = 0xA0;
        if (lead == 0xED) hi = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        len = 4;
        if (lead == 0xF0) lo = 0x90;
        if (lead == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    if (i + len > text.size()) return 0;
    if (at(i + 1) < lo || at(i + 1) > hi) return 0;
    for (size_t k = 2; k < len; ++k)
        if (at(i + k) < 0x80 || at(i + k) > 0xBF) return 0;
    return len;
}

}  // namespace

std::string TerminalUi::Escaped(const std::string& text) {
    // Line feed: the line end of every message. Tab: it only moves the
    // cursor forward, cannot hide or rewrite what is on the screen, and
    // keeps tab-separated list lines readable.
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\n' || c == '\t' || (c >= 0x20 && c < 0x7F)) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        const size_t len = c >= 0x80 ? Utf8Length(text, i) : 0;
        const bool c1 = len == 2 && c == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0;
        if (len == 0 || c1) {
            // A control character, a C1 control, or a byte that is not UTF-8.
            const size_t n = c1 ? 2 : 1;
            for (size_t k = 0; k < n; ++k) AppendHex(out, static_cast<unsigned char>(text[i + k]));
            i += n;
            continue;
        }
        out.append(text, i, len);
        i += len;
    }
    return out;
}

TerminalUi::TerminalUi(Streams streams) : s_(streams) {}

TerminalUi::Streams TerminalUi::ForThisProcess() {
    Streams s;
    const char* term = std::getenv("TERM");
    s.colour = ::isatty(STDOUT_FILENO) && !std::getenv("NO_COLOR") &&
               !(term && std::strcmp(term, "dumb") == 0);
    s.gauge = ::isatty(STDERR_FILENO);
    return s;
}

void TerminalUi::SetDialogAnswer(std::optional<std::string> path) {
    std::lock_guard lock(m_);
    answer_ = std::move(path);
}

void TerminalUi::EraseGaugeLocked() {
    if (!gaugeShown_) return;
    std::fputs("\r\033[K", s_.err);
    std::fflush(s_.err);
    gaugeShown_ = false;
    gaugeDrawnPercent_ = -1;
}

void TerminalUi::WriteOutLocked(const std::string& raw, Rgb color) {
    if (raw.empty()) return;
    const std::string text = Escaped(raw);
    EraseGaugeLocked();
    const char* code = s_.colour ? AnsiCode(color) : nullptr;
    if (code) {
        // The colour ends before the line feeds, so that nothing bleeds into
        // the next line.
        size_t body = text.size();
        while (body > 0 && text[body - 1] == '\n') --body;
        if (body > 0) {
            std::fputs(code, s_.out);
            std::fwrite(text.data(), 1, body, s_.out);
            std::fputs(kReset, s_.out);
        }
        std::fwrite(text.data() + body, 1, text.size() - body, s_.out);
    } else {
        std::fwrite(text.data(), 1, text.size(), s_.out);
    }
    std::fflush(s_.out);
    outAtLineStart_ = text.back() == '\n';
}

void TerminalUi::NoteLocked(const std::string& text, bool prefixed) {
    EraseGaugeLocked();
    std::fflush(s_.out);
    std::fprintf(s_.err, "%s%s\n", prefixed ? "zoltrav-jig-cli: " : "", Escaped(text).c_str());
    std::fflush(s_.err);
}

void TerminalUi::Note(const std::string& text) {
    std::lock_guard lock(m_);
    NoteLocked(text);
}

void TerminalUi::Finish() {
    std::lock_guard lock(m_);
    if (gaugeShown_) std::fputs("\n", s_.err);
    gaugeShown_ = false;
    std::fflush(s_.out);
    std::fflush(s_.err);
}

void TerminalUi::AppendLog(const std::string& text, Rgb color) {
    std::lock_guard lock(m_);
    WriteOutLocked(text, color);
}

void TerminalUi::ClearLog() {}

void TerminalUi::GaugeChanged(const GaugeState& state) {
    if (!s_.gauge) return;
    std::lock_guard lock(m_);
    // Nothing to show until a phase has made progress; the line is not drawn
    // over a log line that is still open.
    if (state.progress <= 0 || !outAtLineStart_) return;
    const int percent = state.Percent();
    if (gaugeShown_ && percent == gaugeDrawnPercent_) return;
    const int filled = percent * kBarWidth / 100;
    std::string line = "\r[" + std::string(static_cast<size_t>(filled), '#') +
                       std::string(static_cast<size_t>(kBarWidth - filled), '.') + "] " +
                       std::to_string(percent) + "%";
    std::fputs(line.c_str(), s_.err);
    std::fflush(s_.err);
    gaugeShown_ = true;
    gaugeDrawnPercent_ = percent;
}

void TerminalUi::KeyboardPairChanged(KeyboardPair pair, Rgb color) {
    const int i = pair.i, j = pair.j;
    if (!KeyboardPairValid(i, j)) return;
    const int number = KeyboardPairNumber(i, j);
    std::lock_guard lock(m_);
    auto it = squares_.find(number);
    const Rgb before = it == squares_.end() ? colors::SkyBlue : it->second;
    if (before == color) return;
    squares_[number] = color;
    if (before == colors::SkyBlue) ++coloured_;
    if (color == colors::SkyBlue) --coloured_;
    if (color == colors::SkyBlue) {
        // A square back at sky blue is not reported by itself; the clear
        // that paints them all is one line.
        if (coloured_ == 0) WriteOutLocked("all pairs cleared\n", colors::SkyBlue);
        return;
    }
    const char* word = color == colors::Red      ? "red"
                       : color == colors::Yellow ? "yellow"
                       : color == colors::Black  ? "hidden"
                                                 : ColorName(color);
    WriteOutLocked("pair (" + std::to_string(i) + ", " + std::to_string(j) + "): " + word + "\n",
                   color);
}

void TerminalUi::ControlChanged(const std::string&) {}

void TerminalUi::ResetPromptShown(bool shown) {
    std::lock_guard lock(m_);
    // The pop-up's own text, on its own line.
    if (shown && !popupShown_) NoteLocked("Please push reset button!", false);
    popupShown_ = shown;
}

std::string TerminalUi::WithDefaultExtension(const std::string& path, const std::string& ext) {
    return zjig::WithDefaultExtension(path, ext);
}

std::optional<std::string> TerminalUi::Answer(const FileDialogRequest& request) {
    std::lock_guard lock(m_);
    if (!answer_) return std::nullopt;
    return WithDefaultExtension(*answer_, request.defaultExt);
}

std::optional<std::string> TerminalUi::ChooseSaveFile(const FileDialogRequest& request) {
    return Answer(request);
}

std::optional<std::string> TerminalUi::ChooseOpenFile(const FileDialogRequest& request) {
    return Answer(request);
}

void TerminalUi::ErrorBox(const std::string& text) {
    std::lock_guard lock(m_);
    NoteLocked("error: " + text);
}

void TerminalUi::OpenUrl(const std::string& url) {
    std::lock_guard lock(m_);
    NoteLocked("web address: " + url);
}

bool TerminalUi::AskYesNo(const std::string& question) {
    std::string oneLine = question;
    for (auto& c : oneLine)
        if (c == '\n') c = ' ';
    std::lock_guard lock(m_);
    NoteLocked("\"" + oneLine +
               "\": no (the terminal answers no; --no-backup writes without a "
               "backup)");
    return false;
}

}  // namespace zjig::cli
