#include "keyboard/keyboard_test.h"

#include <algorithm>
#include <cstdio>

#include "app/controls.h"
#include "app/jig_open.h"
#include "app/log.h"
#include "app/main_form.h"
#include "app/operation.h"
#include "keyboard/keyboard_layout.h"
#include "link/jig_link.h"
#include "link/protocol.h"

namespace zjig {

namespace {
const Program::StateKey kKeyboardKey{"keyboard test"};
}  // namespace

KeyboardState& KeyboardStateOf(Program& p) { return OwnedState<KeyboardState>(p, kKeyboardKey); }

// ---- scan reports -------------------------------------------------------

std::vector<ReportPair> ParseScanReport(const std::vector<uint8_t>& report) {
    std::vector<ReportPair> pairs;
    int f = 0;
    for (uint8_t byte : report) {
        if (byte == kReportGroup || byte == kReportEnd) {
            f = 0;
        } else if (f == 0) {
            f = byte;
        } else {
            pairs.push_back({f, byte});
        }
    }
    return pairs;
}

bool ReportHasContent(const std::vector<uint8_t>& report) {
    return std::any_of(report.begin(), report.end(), [](uint8_t b) { return b != kReportEnd; });
}

void ReportBuffer::Append(const uint8_t* data, size_t n) {
    if (n == 0) return;
    endsWithMark_ = data[n - 1] == kReportEnd;
    if (overflow_) return;
    if (bytes_.size() + n > kMaxReportBytes) {
        // Longer than any report: keep nothing of it, never grow past the bound.
        overflow_ = true;
        bytes_.clear();
        return;
    }
    bytes_.insert(bytes_.end(), data, data + n);
}

ReportBuffer::State ReportBuffer::Check() const {
    if (!endsWithMark_) return State::Incomplete;
    return overflow_ ? State::Dropped : State::Complete;
}

void ReportBuffer::Clear() {
    bytes_.clear();
    overflow_ = false;
    endsWithMark_ = false;
}

// ---- Timer_KEYB ---------------------------------------------------------

void KeyboardTimer::SetInterval(uint32_t ms) {
    std::lock_guard lock(m_);
    intervalMs_ = ms;
}

uint32_t KeyboardTimer::Interval() const {
    std::lock_guard lock(m_);
    return intervalMs_;
}

void KeyboardTimer::UseClock(LinkClock& clock) {
    std::lock_guard lock(m_);
    due_.UseClock(clock);
}

void KeyboardTimer::Enable() {
    {
        std::lock_guard lock(m_);
        due_.Arm(std::chrono::milliseconds(intervalMs_));
    }
    cv_.notify_all();
}

void KeyboardTimer::Disable() {
    {
        std::lock_guard lock(m_);
        due_.Disarm();
    }
    cv_.notify_all();
}

bool KeyboardTimer::Enabled() const {
    std::lock_guard lock(m_);
    return due_.Armed();
}

std::optional<std::chrono::milliseconds> KeyboardTimer::Left() const {
    std::lock_guard lock(m_);
    if (!due_.Armed()) return std::nullopt;
    return due_.Left();
}

bool KeyboardTimer::TickIfDue(Program& p) {
    {
        std::lock_guard lock(m_);
        if (!due_.Expired()) return false;
        due_.Arm(std::chrono::milliseconds(intervalMs_));
    }
    ExpireKeyboardWatchdog(p);
    return true;
}

void KeyboardTimer::Notify() {
    { std::lock_guard lock(m_); }
    cv_.notify_all();
}

void KeyboardTimer::WaitForTick(Program& p) {
    for (;;) {
        if (KeyboardStateOf(p).TimeoutFlag.Is("ERROR")) return;
        if (TickIfDue(p)) continue;
        std::unique_lock lock(m_);
        // A disabled timer never ticks: nothing to wait for.
        if (!due_.Armed()) return;
        // Checked under the timer's lock, so a tick from elsewhere
        // (ExpireKeyboardWatchdog notifies under it) cannot be missed.
        if (KeyboardStateOf(p).TimeoutFlag.Is("ERROR")) return;
        due_.WaitOn(cv_, lock);
    }
}

// ---- state --------------------------------------------------------------

std::string KeyboardState::HideState() const {
    std::lock_guard lock(m);
    return hideState;
}

std::string KeyboardState::ReportChanged() const {
    std::lock_guard lock(m);
    return reportChanged;
}

std::vector<int> KeyboardState::HiddenPairs() const {
    std::lock_guard lock(m);
    return hiddenPairs;
}

Rgb KeyboardState::PairColor(int i, int j) const {
    if (!KeyboardPairValid(i, j)) return colors::SkyBlue;
    std::lock_guard lock(m);
    return picture[static_cast<size_t>(KeyboardPairNumber(i, j))];
}

bool KeyboardState::Shown() const {
    std::lock_guard lock(m);
    return shown;
}

KeyboardOptions KeyboardState::Options() const {
    std::lock_guard lock(m);
    return options;
}

// ---- window side ----------------------------------------------------------

namespace {

// Changes the options and tells the front ends when they changed. The
// picture's events are sent under its lock, so that the front ends see the
// changes of both threads in the order they were made.
void ChangeOptions(Program& p, const std::function<void(KeyboardOptions&)>& change) {
    auto& k = KeyboardStateOf(p);
    std::lock_guard lock(k.m);
    const KeyboardOptions before = k.options;
    change(k.options);
    if (k.options != before) p.ui.KeyboardOptionsChanged(k.options);
}

}  // namespace

Family KeyboardMode() {
    Family f;
    f.id = "keyboard";
    f.selectorItem = "Keyboard test";
    f.selectorOrder = 20;
    f.cliName = "keyboard";
    f.runsWhileSelected = true;
    f.cliOrder = 70;
    f.onSelect = [](Program& p) {
        ShowLog(p);
        StartKeyboardTest(p);
        return true;
    };
    f.jobs = {{"Keyboard", KeyboardJob}};
    f.stop = StopKeyboardTest;
    return f;
}

void PaintPair(Program& p, int i, int j, Rgb color) {
    if (!KeyboardPairValid(i, j)) return;
    auto& k = KeyboardStateOf(p);
    std::lock_guard lock(k.m);
    Rgb& square = k.picture[static_cast<size_t>(KeyboardPairNumber(i, j))];
    if (square == color) return;
    square = color;
    p.ui.KeyboardPairChanged(KeyboardPair{i, j}, color);
}

void PaintAllPairs(Program& p, Rgb color) {
    for (int i = 1; i < kKeyboardContacts; ++i)
        for (int j = i + 1; j <= kKeyboardContacts; ++j) PaintPair(p, i, j, color);
}

void ShowKeyboardTest(Program& p, bool shown) {
    auto& k = KeyboardStateOf(p);
    std::lock_guard lock(k.m);
    if (k.shown == shown) return;
    k.shown = shown;
    p.ui.KeyboardTestShown(shown);
}

void StartKeyboardTest(Program& p) {
    if (!p.CurrentJob.Idle()) return;
    ShowLog(p);
    BeginOperation(p);
    RunGuarded(p, [&] {
        if (!OpenJigLinkChecked(p)) {
            // A started firmware update owns the operation record from now on.
            if (p.CurrentJob.Idle()) RecordOutcome(p, false);
            return;
        }
        DisableForOperation(p, controls::kSelector);
        p.op.afterFailure.push_back([](Program& q) {
            ShowKeyboardTest(q, false);
            q.form.SetItemIndex(controls::kSelector, 0);
        });
        ShowKeyboardTest(p, true);
        p.CurrentJob.Set("Keyboard");
        PaintAllPairs(p, colors::SkyBlue);
        p.jobs.StartThread(p);
    });
}

void StopKeyboardTest(Program& p) { KeyboardStateOf(p).stopAsked = true; }

void ClearKeyboardTest(Program& p) { KeyboardStateOf(p).clearAsked = true; }

void SetKeyboardBuzzerOff(Program& p, bool off) {
    ChangeOptions(p, [off](KeyboardOptions& o) { o.buzzerOff = off; });
}

void SetKeyboardHideCurrent(Program& p, bool hide) {
    ChangeOptions(p, [hide](KeyboardOptions& o) { o.hideCurrent = hide; });
}

void ExpireKeyboardWatchdog(Program& p) {
    KeyboardStateOf(p).TimeoutFlag.Set("ERROR");
    KeyboardStateOf(p).timer.Notify();
}

void KeyboardPause(Program& p, uint32_t ms) {
    auto& timer = KeyboardStateOf(p).timer;
    timer.UseClock(p.driver);
    KeyboardStateOf(p).TimeoutFlag.Set("OK");
    timer.SetInterval(ms);
    timer.Enable();
    timer.WaitForTick(p);
    timer.Disable();
    timer.SetInterval(kKeyboardWatchdogMs);
    KeyboardStateOf(p).TimeoutFlag.Set("OK");
}

// ---- the job ----------------------------------------------------------------

namespace {

std::string Seconds(uint32_t ms) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", ms / 1000.0);
    return buf;
}

// One run of the keyboard test on the worker thread.
class KeyboardRun {
public:
    explicit KeyboardRun(Program& p) : p_(p), k_(KeyboardStateOf(p)), link_(p.link) {}

    void Run() {
        Start();
        if (failure_.empty()) Loop();
        Stop();
    }

private:
    void Start() {
        k_.timer.UseClock(p_.driver);
        {
            std::lock_guard lock(k_.m);
            k_.reportChanged = "YES";
        }
        AppendLog(p_, "Keyboard testing start.\n", colors::Blue);
        k_.clearAsked = false;
        k_.stopAsked = false;
        ChangeOptions(p_, [](KeyboardOptions& o) { o = KeyboardOptions{}; });
        link_.context = "keyboard test";
        try {
            SendJigCommand(link_, Frame::RESET_ALTERA);
            lastRequest_ = p_.driver.Now();
            SendJigCommand(link_, Frame::ByteSendNoReadByte, 'U');
        } catch (const JigNoAnswer& e) {
            failure_ = e.DeviceGone() ? "The JIG was disconnected while waiting for " +
                                            std::string(e.what()) + ".\n"
                                      : "The JIG did not answer: no " + std::string(e.what()) +
                                            " within " + Seconds(p_.limits.idleMs.load()) + " s.\n";
            return;
        }
        KeyboardStateOf(p_).TimeoutFlag.Set("OK");
        {
            std::lock_guard lock(k_.m);
            k_.hideState = "NONE";
        }
        k_.timer.SetInterval(kKeyboardWatchdogMs);
        k_.timer.Enable();
    }

    void Loop() {
        for (;;) {
            uint32_t rx = 0;
            if (!QueueLength(rx)) break;
            if (rx == 0 && !WaitForBytes(rx)) break;
            if (rx > 0) {
                if (!ReadQueued(rx)) break;
                const auto state = buffer_.Check();
                if (state == ReportBuffer::State::Complete) {
                    if (!HandleReport()) break;
                } else if (state == ReportBuffer::State::Dropped) {
                    HandleDropped();
                }
            }
            // A stream that never completes a report must not keep the
            // watchdog from firing; bytes already queued are read first.
            uint32_t queued = 0;
            if (!QueueLength(queued)) break;
            if (queued == 0) k_.timer.TickIfDue(p_);
            if (KeyboardStateOf(p_).TimeoutFlag.Is("ERROR")) break;
            if (k_.stopAsked) break;
            if (k_.clearAsked.exchange(false)) {
                SetKeyboardHideCurrent(p_, false);
                PaintAllPairs(p_, colors::SkyBlue);
            }
        }
    }

    void Stop() {
        k_.timer.Disable();
        const bool failed = !failure_.empty() || KeyboardStateOf(p_).TimeoutFlag.Is("ERROR");
        if (failed) {
            if (failure_.empty())
                failure_ = "The JIG did not answer: no " + waitingFor_ + " within " +
                           Seconds(k_.timer.Interval()) + " s.\n";
            AppendLog(p_, failure_, colors::Red);
        }
        AppendLog(p_, "Keyboard testing stop.\n", colors::Blue);
        if (!lost_) Drain();
        // The link is closed and the window put back before the job lets go
        // of CurrentJob: once it is idle a new operation may open the link.
        CloseJigLink(p_);
        ShowKeyboardTest(p_, false);
        p_.form.SetItemIndex(controls::kSelector, 0);
        p_.form.SetEnabled(controls::kSelector, true);
        RecordOutcome(p_, !failed);
        p_.CurrentJob.SetIdle();
    }

    // The JIG is gone: the test stops.
    bool Lost() {
        lost_ = true;
        KeyboardStateOf(p_).TimeoutFlag.Set("ERROR");
        if (failure_.empty()) failure_ = "The JIG was disconnected during the keyboard test.\n";
        return false;
    }

    bool QueueLength(uint32_t& rx) {
        uint32_t tx = 0, events = 0;
        if (!link_.isOpen || p_.driver.GetStatus(link_.handle, rx, tx, events) != FtStatus::Ok)
            return Lost();
        return true;
    }

    // Blocks until a byte is queued, the poll interval has passed (to look at
    // "Exit" and "Clear") or Timer_KEYB is due; ticks it when due and nothing
    // came (bytes that came are looked at first, however late the worker is).
    bool WaitForBytes(uint32_t& rx) {
        uint32_t waitMs = kKeyboardPollMs;
        if (auto left = k_.timer.Left())
            waitMs = std::min<uint32_t>(waitMs, static_cast<uint32_t>(left->count()));
        rx = 0;
        if (!link_.isOpen || p_.driver.WaitForQueue(link_.handle, 1, waitMs, rx) != FtStatus::Ok)
            return Lost();
        if (rx == 0) k_.timer.TickIfDue(p_);
        return true;
    }

    // Reads every queued byte into the report buffer.
    bool ReadQueued(uint32_t rx) {
        uint8_t chunk[512];
        while (rx > 0) {
            const uint32_t n = std::min<uint32_t>(rx, sizeof chunk);
            uint32_t got = 0;
            if (p_.driver.Read(link_.handle, chunk, n, got) != FtStatus::Ok) return Lost();
            buffer_.Append(chunk, got);
            if (got < n) break;
            rx -= got;
        }
        return true;
    }

    // A complete report: colour the pairs, beep or pause, ask for the next.
    // False when the test must stop.
    bool HandleReport() {
        k_.timer.Disable();
        const auto& bytes = buffer_.Bytes();
        if (ReportHasContent(bytes)) {
            std::string hideState;
            {
                std::lock_guard lock(k_.m);
                k_.reportChanged = "NO";
                hideState = k_.hideState;
            }
            bool changed = false;
            for (const ReportPair& pair : ParseScanReport(bytes)) {
                if (!KeyboardPairValid(pair.f, pair.b)) continue;
                const int n = KeyboardPairNumber(pair.f, pair.b);
                Rgb color = colors::Black;
                if (hideState == "START") {
                    std::lock_guard lock(k_.m);
                    if (k_.hiddenPairs.size() < kMaxHiddenPairs) k_.hiddenPairs.push_back(n);
                } else {
                    if (hideState == "END") {
                        std::lock_guard lock(k_.m);
                        if (std::find(k_.hiddenPairs.begin(), k_.hiddenPairs.end(), n) !=
                            k_.hiddenPairs.end())
                            continue;
                    }
                    color =
                        k_.PairColor(pair.f, pair.b) == colors::Red ? colors::Yellow : colors::Red;
                }
                PaintPair(p_, pair.f, pair.b, color);
                changed = true;
            }
            {
                std::lock_guard lock(k_.m);
                if (changed) k_.reportChanged = "YES";
                if (k_.hideState == "START") k_.hideState = "END";
            }
            if (changed) {
                if (k_.Options().buzzerOff) {
                    KeyboardPause(p_, kBuzzerOffPauseMs);
                } else if (!Beep()) {
                    return false;
                }
            }
        }
        buffer_.Clear();
        {
            std::lock_guard lock(k_.m);
            if (k_.options.hideCurrent) {
                if (k_.hideState != "END") {
                    k_.hideState = "START";
                    k_.hiddenPairs.clear();
                }
            } else {
                k_.hideState = "NONE";
            }
        }
        RequestScan();
        return true;
    }

    // Sends 'I' and waits for the one byte the JIG sends when the beep is over.
    bool Beep() {
        SendJigCommand(link_, Frame::ByteSendNoReadByte, 'I');
        k_.timer.Enable();
        waitingFor_ = "end of the beep";
        for (;;) {
            uint32_t rx = 0;
            if (!WaitForBytes(rx)) return false;
            if (rx > 0) {
                uint8_t byte = 0;
                uint32_t got = 0;
                if (p_.driver.Read(link_.handle, &byte, 1, got) != FtStatus::Ok) return Lost();
                if (got == 1) break;
            }
            if (KeyboardStateOf(p_).TimeoutFlag.Is("ERROR")) return false;
        }
        waitingFor_ = "keyboard scan report";
        return !KeyboardStateOf(p_).TimeoutFlag.Is("ERROR");
    }

    // A stream longer than any report ended: nothing of it is shown.
    void HandleDropped() {
        k_.timer.Disable();
        AppendLog(p_,
                  "Keyboard scan report longer than " + std::to_string(kMaxReportBytes) +
                      " bytes: dropped.\n",
                  colors::Red);
        buffer_.Clear();
        RequestScan();
    }

    // One scan request is always outstanding when the loop ends. Its report
    // is let through (until kDrainMs after the request) and everything left is
    // purged, so that the next operation on this JIG does not read it as its
    // answer.
    void Drain() {
        if (!link_.isOpen) return;
        const auto until = lastRequest_ + std::chrono::milliseconds(kDrainMs);
        for (;;) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - p_.driver.Now());
            if (left.count() <= 0 || buffer_.Check() != ReportBuffer::State::Incomplete) break;
            uint32_t rx = 0;
            if (p_.driver.WaitForQueue(link_.handle, 1, static_cast<uint32_t>(left.count()), rx) !=
                FtStatus::Ok)
                return;
            uint8_t chunk[512];
            while (rx > 0) {
                uint32_t got = 0;
                const uint32_t n = std::min<uint32_t>(rx, sizeof chunk);
                if (p_.driver.Read(link_.handle, chunk, n, got) != FtStatus::Ok) return;
                buffer_.Append(chunk, got);
                if (got < n) break;
                rx -= got;
            }
        }
        p_.driver.Purge(link_.handle, kPurgeRx | kPurgeTx);
    }

    void RequestScan() {
        lastRequest_ = p_.driver.Now();
        SendJigCommand(link_, Frame::ByteSendNoReadByte, 'U');
        k_.timer.Enable();
    }

    Program& p_;
    KeyboardState& k_;
    JigLink& link_;
    ReportBuffer buffer_;
    std::string waitingFor_ = "keyboard scan report";
    std::string failure_;  // the red line when the test ends by a failure
    bool lost_ = false;    // the device is gone
    std::chrono::steady_clock::time_point lastRequest_{};
    static constexpr uint32_t kDrainMs = 200;
};

}  // namespace

void KeyboardJob(Program& p) { KeyboardRun(p).Run(); }

}  // namespace zjig
