/*
 * Sends log text to the window, the log record and the tracking of the unfinished last line, all
 * under logLine's mutex. It also provides formatting helpers and the thread-safe gauge. AppendLog
 * shows text and keeps what follows its last line feed as the open line. AppendLogLine puts a
 * whole line in front of that open line: it ends the open line, writes the new line, then repeats
 * the open line's runs. A red line brings back a hidden log whose toggle is disabled. Gauge
 * changes its state under its own mutex and reports a copy to the UI.
 */
#include "app/log.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "app/controls.h"
#include "app/program.h"
#include "app/utf8_path.h"

namespace zjig {

// Matches the exact RGB value; any color not in the table is "other".
const char* ColorName(Rgb c) {
    struct Named {
        Rgb rgb;
        const char* name;
    };
    static constexpr Named kNames[] = {
        {colors::Black, "black"},     {colors::Red, "red"},       {colors::Blue, "blue"},
        {colors::Fuchsia, "fuchsia"}, {colors::Green, "green"},   {colors::Purple, "purple"},
        {colors::Lime, "lime"},       {colors::Yellow, "yellow"}, {colors::SkyBlue, "skyblue"},
        {colors::Navy, "navy"},
    };
    for (const auto& n : kNames)
        if (n.rgb == c) return n.name;
    return "other";
}

// Negative progress counts as 0 and progress past maximum is clamped: 150 of 120 gives 100, and 37
// of 120 gives 3700/120 = 30 by integer division. The long long product keeps a large progress
// times 100 from overflowing int.
int GaugeState::Percent() const {
    int p = progress < 0 ? 0 : progress;
    if (maximum <= 0) return 0;  // nothing to measure against: an empty bar
    if (p > maximum) p = maximum;
    return static_cast<int>(static_cast<long long>(p) * 100 / maximum);
}

namespace {

// A red line must be seen: when the log is hidden and its toggle ("View
// Settings/Log") is disabled, as "ALL OFF" leaves it after a mode that hid
// the log, nothing else could show it, so the log comes back.
void RevealLogFor(Program& p, Rgb color) {
    // Only red lines, and only when both the log and its toggle exist on the form.
    if (color != colors::Red || !p.form.Has(controls::kLog) || !p.form.Has(controls::kViewToggle))
        return;
    if (!p.form.Visible(controls::kLog) && !p.form.Enabled(controls::kViewToggle))
        p.form.SetVisible(controls::kLog, true);
}

}  // namespace

namespace {

void Show(Program& p, const std::string& text, Rgb color) {
    RevealLogFor(p, color);
    p.ui.AppendLog(text, color);
    p.record.Append(text);
    // A warning the record raises while appending goes to the window in red, not into the record.
    if (p.record.HasWarning())
        if (auto warning = p.record.TakeWarning()) {
            RevealLogFor(p, colors::Red);
            p.ui.AppendLog(*warning, colors::Red);
        }
}

// Keeps what follows the last line feed of text as the open line.
void Note(OpenLogLine& line, const std::string& text, Rgb color) {
    // "abc\nde" clears the runs and keeps ("de", color); "abc\n" clears them and keeps none; text
    // with no line feed adds a run.
    const size_t end = text.rfind('\n');
    if (end != std::string::npos) {
        line.runs.clear();
        if (end + 1 < text.size()) line.runs.emplace_back(text.substr(end + 1), color);
    } else if (!text.empty()) {
        line.runs.emplace_back(text, color);
    }
}

}  // namespace

void AppendLog(Program& p, const std::string& text, Rgb color) {
    std::lock_guard lock(p.logLine.m);
    Show(p, text, color);
    Note(p.logLine, text, color);
}

void AppendLogLine(Program& p, const std::string& line, Rgb color) {
    std::lock_guard lock(p.logLine.m);
    // With no open line, the line is shown and noted just as AppendLog does.
    if (p.logLine.runs.empty()) {
        Show(p, line, color);
        Note(p.logLine, line, color);
        return;
    }
    // Ends the partial line on screen, shows the new line, then shows the partial line's runs
    // again. The runs stay unchanged, so the open line is still tracked.
    Show(p, "\n", colors::Black);
    Show(p, line, color);
    for (const auto& [text, c] : p.logLine.runs) Show(p, text, c);
}

void ClearLogText(Program& p) {
    std::lock_guard lock(p.logLine.m);
    p.ui.ClearLog();
    p.logLine.runs.clear();
}

std::string HexText(uint32_t value, int digits) {
    char buf[16];
    // The width comes from digits: HexText(0xAB, 4) gives "00AB", and a value needing more digits
    // prints them all.
    std::snprintf(buf, sizeof buf, "%0*X", digits, static_cast<unsigned>(value));
    return buf;
}

std::string TimestampText(std::time_t when) {
    std::tm tm{};
    // Uses the reentrant localtime_r, so threads share no static tm. strftime returns 0 when the
    // text does not fit in 128 bytes, which gives an empty string.
    localtime_r(&when, &tm);
    char buf[128];
    // %x and %X follow the user's locale (LC_TIME) as the program set it up.
    size_t n = std::strftime(buf, sizeof buf, "%x %X", &tm);
    return std::string(buf, n);
}

void AppendTimestampLine(Program& p) {
    AppendLog(p, TimestampText(std::time(nullptr)) + "\n", colors::Black);
}

void AppendDataFolderLine(Program& p) {
    std::error_code ec;
    std::filesystem::path folder = std::filesystem::absolute(p.dataDir, ec);
    // When the absolute path cannot be formed, the folder is shown as given.
    if (ec) folder = p.dataDir;
    AppendLog(p,
              "Looked in: " + Utf8Of(folder.lexically_normal()) +
                  " (choose another folder with --data-dir)\n",
              colors::Black);
}

template <class F>
void Gauge::Change(F&& f) {
    // The UI is told with a copy after the lock is released, so GaugeChanged never runs while m_
    // is held.
    GaugeState copy;
    {
        std::lock_guard lock(m_);
        f(state_);
        copy = state_;
    }
    ui_.GaugeChanged(copy);
}

void Gauge::SetColor(Rgb color) {
    Change([&](GaugeState& s) { s.color = color; });
}
void Gauge::SetMaximum(int maximum) {
    Change([&](GaugeState& s) { s.maximum = maximum; });
}
void Gauge::SetProgress(int progress) {
    Change([&](GaugeState& s) { s.progress = progress; });
}
// The increment happens under the lock, so increments from two threads are never lost.
void Gauge::AddOne() {
    Change([&](GaugeState& s) { s.progress += 1; });
}
GaugeState Gauge::Get() const {
    std::lock_guard lock(m_);
    return state_;
}

std::string CountText(long long n, long long total) {
    return std::to_string(n) + " of " + std::to_string(total);
}

}  // namespace zjig
