// The operation log and the progress gauge, as the engine uses them.
#pragma once

#include <cstdint>
#include <ctime>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "app/ui_port.h"

namespace zjig {

struct Program;

// The log's last line while it is open (its text so far has no line feed),
// kept so that a whole line added from another thread does not split it.
struct OpenLogLine {
    std::mutex m;
    std::vector<std::pair<std::string, Rgb>> runs;  // the open line's texts
};

// Appends text in a colour. Window thread and worker alike.
void AppendLog(Program& p, const std::string& text, Rgb color);
// Appends a whole line (ending with a line feed) that never splits the line
// a job is writing: when that line is open, the new one goes below it and
// the open line is written again beneath, to be continued there ("Reading,
// please wait ... " / the line / "Reading, please wait ... complete.").
void AppendLogLine(Program& p, const std::string& line, Rgb color);
// Empties the log.
void ClearLogText(Program& p);
// Appends the local date (short format), a space, the local time (long
// format) and a line feed, in black.
void AppendTimestampLine(Program& p);
// The timestamp text without its line feed, for a given time.
std::string TimestampText(std::time_t when);
// A number in upper-case hexadecimal, at least `digits` digits with leading
// zeros ("0A", "0001F"), for the log's texts.
std::string HexText(uint32_t value, int digits);
// "n of total" ("3 of 256"), as the log counts blocks.
std::string CountText(long long n, long long total);
// The black line that follows a "not found" message: the full data folder
// the file was looked for in, and how to choose another.
void AppendDataFolderLine(Program& p);

class Gauge {
public:
    explicit Gauge(UiPort& ui) : ui_(ui) {}
    void SetColor(Rgb color);
    void SetMaximum(int maximum);
    void SetProgress(int progress);
    // Reads the current progress and sets it plus one.
    void AddOne();
    GaugeState Get() const;

private:
    template <class F>
    void Change(F&& f);
    UiPort& ui_;
    mutable std::mutex m_;
    GaugeState state_;
};

}  // namespace zjig
