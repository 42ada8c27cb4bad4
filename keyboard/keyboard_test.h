// The keyboard matrix test: the job "Keyboard" asks the JIG for scan reports
// ('U'), colours the square of every pair of connector contacts a report
// names (red, then yellow on the next report, and so on), sounds the JIG's
// buzzer on every change (or pauses 100 ms with "Buzzer off" ticked), can hide
// the pairs closed at a chosen moment ("Hide current"), clears on "Clear" and
// stops on "Exit", on a lost JIG, or when the JIG stays silent for a second.
//
// The front ends only call the test's inputs (StopKeyboardTest and the
// others below) and show what the UI port's keyboard events tell them: the
// squares' colours, the window opening and closing, the options the test
// set. The worker does everything else.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <array>
#include <atomic>

#include "app/deadline.h"
#include "app/family.h"
#include "app/program.h"
#include "keyboard/keyboard_layout.h"

namespace zjig {

// ---- scan reports -------------------------------------------------------

inline constexpr uint8_t kReportGroup = '>';  // starts a group: '>' f, contacts closed with f
inline constexpr uint8_t kReportEnd = '&';    // ends a report
// The longest report the JIG can send: 32 groups of '>', f and 31 contacts,
// and the '&'.
inline constexpr size_t kMaxReportBytes = 32 * 33 + 1;

// One pair a report names, as received: (f, b). It names a square only when
// 1 <= f < b <= 32.
struct ReportPair {
    int f = 0, b = 0;
    friend bool operator==(const ReportPair&, const ReportPair&) = default;
};

// Walks report bytes: '>' sets the first contact f to 0; a byte while f is 0
// becomes f; any other byte b names the pair (f, b). An '&' ends a report (f
// returns to 0), so a buffer holding several reports yields all their pairs.
std::vector<ReportPair> ParseScanReport(const std::vector<uint8_t>& report);
// True when the report holds anything besides its end mark(s).
bool ReportHasContent(const std::vector<uint8_t>& report);

// The bytes received since the last complete report, bounded by
// kMaxReportBytes. A report is complete when the last byte received is '&'.
// A stream longer than any report is dropped as a whole: its bytes are
// discarded up to the next read that ends with '&'.
class ReportBuffer {
public:
    enum class State { Incomplete, Complete, Dropped };

    // Adds bytes just read.
    void Append(const uint8_t* data, size_t n);
    // After the bytes of one read: whether a report (or a dropped stream) ended.
    State Check() const;
    const std::vector<uint8_t>& Bytes() const { return bytes_; }
    // Starts the next report.
    void Clear();

private:
    std::vector<uint8_t> bytes_;
    bool overflow_ = false;
    bool endsWithMark_ = false;
};

// ---- the job's state ----------------------------------------------------

// Timer_KEYB: the 1000 ms watchdog of the keyboard test and the timer of
// KeyboardPause. It lives on the worker's side: the worker's own waits never
// pass its deadline, and when the deadline passes the tick fires
// (ExpireKeyboardWatchdog: TimeoutFlag := "ERROR").
class KeyboardTimer {
public:
    using Clock = std::chrono::steady_clock;

    // The clock the timer runs on (the driver's) from the next Enable.
    void UseClock(LinkClock& clock);
    void SetInterval(uint32_t ms);
    uint32_t Interval() const;
    // Enabling (re)starts the interval.
    void Enable();
    void Disable();
    bool Enabled() const;
    // Time left to the next tick; nullopt while disabled.
    std::optional<std::chrono::milliseconds> Left() const;
    // Runs the tick when its time has come; true when it did.
    bool TickIfDue(Program& p);
    // Wakes a worker waiting in KeyboardPause (after TimeoutFlag changed).
    void Notify();
    // KeyboardPause's wait: until TimeoutFlag is "ERROR", ticking when due.
    void WaitForTick(Program& p);

private:
    mutable std::mutex m_;
    std::condition_variable cv_;
    uint32_t intervalMs_ = 1000;
    Deadline due_;  // armed while the timer is enabled
};

struct KeyboardState {
    KeyboardTimer timer;
    // "OK", or "ERROR" once Timer_KEYB ticked: the watchdog ran out, or
    // KeyboardPause's time has come.
    SharedText TimeoutFlag{"OK"};

    // Accessors for the state shared with the window thread and the tests.
    std::string HideState() const;
    std::string ReportChanged() const;
    std::vector<int> HiddenPairs() const;  // stored pair numbers, at most 1000
    // The picture as the front ends were told it: a pair's colour (sky blue
    // for a pair that is not valid), whether the window is open, the options.
    Rgb PairColor(int i, int j) const;
    bool Shown() const;
    KeyboardOptions Options() const;

    // The front ends' requests, taken by the worker: "Exit" and "Clear".
    std::atomic<bool> stopAsked{false};
    std::atomic<bool> clearAsked{false};

    // ---- worker side ----
    mutable std::mutex m;
    std::string hideState = "NONE";     // "NONE", "START", "END"
    std::string reportChanged = "YES";  // "YES", "NO"
    std::vector<int> hiddenPairs;
    std::array<Rgb, kKeyboardPairNumberLimit> picture = SkyBluePicture();  // by pair number
    bool shown = false;
    KeyboardOptions options;

private:
    static std::array<Rgb, kKeyboardPairNumberLimit> SkyBluePicture() {
        std::array<Rgb, kKeyboardPairNumberLimit> a;
        a.fill(colors::SkyBlue);
        return a;
    }
};

// The program's keyboard test state.
KeyboardState& KeyboardStateOf(Program& p);

inline constexpr size_t kMaxHiddenPairs = 1000;
inline constexpr uint32_t kKeyboardWatchdogMs = 1000;
inline constexpr uint32_t kBuzzerOffPauseMs = 100;
// How often the worker looks at "Exit" and "Clear" while it waits for the JIG.
inline constexpr uint32_t kKeyboardPollMs = 20;

// ---- operations -----------------------------------------------------------

// The "Keyboard test" mode: choosing it starts the test.
Family KeyboardMode();

// The "Keyboard test" branch of the mode selection (window thread).
void StartKeyboardTest(Program& p);
// Sets a pair's square to a colour and tells the front ends when it changed.
void PaintPair(Program& p, int i, int j, Rgb color);
// Sets all 496 squares to a colour, i from 1 to 31 and j from i + 1 to 32.
void PaintAllPairs(Program& p, Rgb color);
// Opens or closes the test's window.
void ShowKeyboardTest(Program& p, bool shown);
// The job body "Keyboard" (worker thread).
void KeyboardJob(Program& p);
// Arms Timer_KEYB for ms and waits for its tick; then 1000 ms again.
void KeyboardPause(Program& p, uint32_t ms);

// The test's inputs, from any thread. "Exit": the test stops at its next
// look (a request made before the job starts is dropped by its start).
void StopKeyboardTest(Program& p);
// "Clear": every square back to sky blue and "Hide current" off.
void ClearKeyboardTest(Program& p);
// The option boxes as the user ticks them; the job reads them after each report.
void SetKeyboardBuzzerOff(Program& p, bool off);
void SetKeyboardHideCurrent(Program& p, bool hide);
// The tick of Timer_KEYB: TimeoutFlag := "ERROR".
void ExpireKeyboardWatchdog(Program& p);

}  // namespace zjig
