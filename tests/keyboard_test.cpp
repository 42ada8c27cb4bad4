// The keyboard matrix test: report parsing, the squares' layout, the
// simulated keyboard's scan, and the job running for real on a simulated JIG.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <thread>

#include "keyboard/keyboard_layout.h"
#include "keyboard/keyboard_test.h"
#include "sim/keyboard/sim_keyboard.h"
#include "tests/support/fixture.h"

namespace zjig::test {
namespace {

using namespace std::chrono_literals;
using sim::ContactPair;
using sim::EncodeScanReport;
using sim::SimKeyboard;

// ---- pairs -------------------------------------------------------------------

TEST(KeyboardPairs, NumbersAndAPictureThatStartsSkyBlue) {
    struct Case {
        int i, j;
        int number;
    };
    for (const Case& c :
         {Case{1, 2, 2}, Case{1, 32, 32}, Case{2, 3, 35}, Case{4, 12, 108}, Case{31, 32, 992}}) {
        EXPECT_EQ(KeyboardPairNumber(c.i, c.j), c.number) << c.i << ", " << c.j;
        EXPECT_TRUE(KeyboardPairValid(c.i, c.j));
    }
    EXPECT_EQ(kKeyboardPairNumberLimit, 993);
    for (auto [i, j] : {std::pair{0, 2}, std::pair{2, 2}, std::pair{3, 2}, std::pair{31, 33}})
        EXPECT_FALSE(KeyboardPairValid(i, j)) << i << ", " << j;

    SimProgram s;
    const KeyboardState& k = KeyboardStateOf(s.p());
    for (int i = 1; i < 32; ++i)
        for (int j = i + 1; j <= 32; ++j) ASSERT_EQ(k.PairColor(i, j), colors::SkyBlue);
    EXPECT_FALSE(k.Shown());
    EXPECT_EQ(k.Options(), KeyboardOptions{});
    // A pair that names no square is never painted.
    PaintPair(s.p(), 3, 2, colors::Red);
    PaintPair(s.p(), 0, 40, colors::Red);
    EXPECT_EQ(k.PairColor(3, 2), colors::SkyBlue);
    EXPECT_TRUE(s.ui.KeyboardPairs().empty());
}

// ---- reports ----------------------------------------------------------------

TEST(ScanReport, ParsesGroupsIntoPairs) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        std::vector<ReportPair> pairs;
    };
    const Case cases[] = {
        {"empty", Bytes({'&'}), {}},
        {"one group", Bytes({'>', 1, 2, 3, '&'}), {{1, 2}, {1, 3}}},
        {"two groups", Bytes({'>', 5, 9, '>', 9, 5, '&'}), {{5, 9}, {9, 5}}},
        {"no leading group mark", Bytes({4, 12, '&'}), {{4, 12}}},
        {"zero keeps the first contact open", Bytes({'>', 0, 7, 8, '&'}), {{7, 8}}},
        {"two reports", Bytes({'>', 1, 2, '&', 3, '&'}), {{1, 2}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ParseScanReport(c.bytes), c.pairs);
    }
    EXPECT_FALSE(ReportHasContent(Bytes({'&'})));
    EXPECT_FALSE(ReportHasContent(Bytes({'&', '&'})));
    EXPECT_TRUE(ReportHasContent(Bytes({'>', 1, '&'})));
}

TEST(ScanReport, BufferCompletesOnTheEndMarkAndStaysBounded) {
    ReportBuffer buf;
    const auto first = Bytes({'>', 5});
    buf.Append(first.data(), first.size());
    EXPECT_EQ(buf.Check(), ReportBuffer::State::Incomplete);
    const auto rest = Bytes({9, '&'});
    buf.Append(rest.data(), rest.size());
    EXPECT_EQ(buf.Check(), ReportBuffer::State::Complete);
    EXPECT_EQ(buf.Bytes(), Bytes({'>', 5, 9, '&'}));
    buf.Clear();

    // A read with bytes after the '&' does not complete the report.
    const auto trailing = Bytes({'>', 1, 2, '&', '>'});
    buf.Append(trailing.data(), trailing.size());
    EXPECT_EQ(buf.Check(), ReportBuffer::State::Incomplete);
    buf.Clear();

    // The longest possible report fits exactly.
    std::vector<uint8_t> longest(kMaxReportBytes - 1, 7);
    longest.push_back('&');
    buf.Append(longest.data(), longest.size());
    EXPECT_EQ(buf.Check(), ReportBuffer::State::Complete);
    buf.Clear();

    // One byte more is dropped, in whichever pieces it comes, and nothing of
    // it is kept until a read ends with '&'.
    std::vector<uint8_t> tooLong(kMaxReportBytes + 1, 7);
    buf.Append(tooLong.data(), 600);
    buf.Append(tooLong.data() + 600, tooLong.size() - 600);
    EXPECT_EQ(buf.Check(), ReportBuffer::State::Incomplete);
    EXPECT_TRUE(buf.Bytes().empty());
    const auto more = Bytes({1, 2, 3, '&'});
    buf.Append(more.data(), more.size());
    EXPECT_EQ(buf.Check(), ReportBuffer::State::Dropped);
    EXPECT_TRUE(buf.Bytes().empty());
    buf.Clear();
    const auto next = Bytes({'>', 1, 3, '&'});
    buf.Append(next.data(), next.size());
    EXPECT_EQ(buf.Check(), ReportBuffer::State::Complete);
    EXPECT_EQ(buf.Bytes(), next);
}

TEST(SimKeyboardScan, ReportsEveryContactOfANetInBothDirections) {
    EXPECT_EQ(EncodeScanReport({}), Bytes({'&'}));
    EXPECT_EQ(EncodeScanReport({{1, 2}}), Bytes({'>', 1, 2, '>', 2, 1, '&'}));
    // Two keys sharing contact 2 also join 1 and 3 (no diodes in the matrix).
    EXPECT_EQ(EncodeScanReport({{1, 2}, {2, 3}}),
              Bytes({'>', 1, 2, 3, '>', 2, 1, 3, '>', 3, 1, 2, '&'}));
    // Every contact joined: the longest report there is.
    std::set<ContactPair> all;
    for (int c = 2; c <= 32; ++c) all.insert({1, c});
    EXPECT_EQ(EncodeScanReport(all).size(), kMaxReportBytes);
}

TEST(SimKeyboardScan, ScriptClosesAndOpensKeysOverTime) {
    SimKeyboard kb;
    const auto t0 = sim::Clock::now();
    auto events = sim::KeyPress(12, 4, 100ms, 50ms);
    kb.Script(events, 0ms, t0);
    kb.ClosePermanently(1, 2);
    EXPECT_EQ(kb.ClosedAt(t0 + 50ms), (std::set<ContactPair>{{1, 2}}));
    EXPECT_EQ(kb.ClosedAt(t0 + 120ms), (std::set<ContactPair>{{1, 2}, {4, 12}}));
    EXPECT_EQ(kb.ClosedAt(t0 + 160ms), (std::set<ContactPair>{{1, 2}}));
    kb.Script(events, 200ms, t0);
    EXPECT_EQ(kb.ClosedAt(t0 + 320ms), (std::set<ContactPair>{{1, 2}, {4, 12}}));
}

// ---- the job on a simulated JIG -----------------------------------------------

// A program on a simulated JIG with an idle keyboard; the test is stopped
// with "Exit" at the end.
struct KeyboardBench {
    explicit KeyboardBench(uint32_t idleMs = 1000) : s("M328_EPM240_v20", idleMs) {
        kb().Reset();
        kb().SetScanTime(300us);
    }
    ~KeyboardBench() {
        // A click before the job's start (which unticks the box) would be lost.
        const auto end = std::chrono::steady_clock::now() + kFarLimit;
        while (!s.WaitIdle(100ms) && std::chrono::steady_clock::now() < end) StopKeyboardTest(p());
    }
    Program& p() { return s.p(); }
    SimKeyboard& kb() { return sim::Keyboard(*s.jig); }
    KeyboardState& state() { return KeyboardStateOf(p()); }

    void Start() {
        const uint64_t before = kb().Scans();
        SelectMode(p(), "Keyboard test");
        ASSERT_TRUE(p().CurrentJob.Is("Keyboard"));
        ASSERT_TRUE(kb().WaitForScans(before + 1, kFarLimit));
    }
    // Waits until the JIG has been asked for `more` further scans: every
    // report answered before the last of them has been handled.
    void Scans(uint64_t more) { ASSERT_TRUE(kb().WaitForScans(kb().Scans() + more, kFarLimit)); }
    // Makes an option count (the job looks at it after each report).
    void Tick(void (*option)(Program&, bool), bool on) {
        option(p(), on);
        Scans(2);
    }
    // Answers the next requests with these reports and waits until all are handled.
    void Reports(const std::vector<std::vector<uint8_t>>& reports) {
        kb().QueueRawAnswers(reports);
        Scans(reports.size() + 1);
    }
    Rgb Color(int i, int j) { return state().PairColor(i, j); }
    int Beeps() {
        auto log = s.jig->CommandLog();
        return static_cast<int>(std::count(log.begin(), log.end(), 'I'));
    }
    // Every square not listed is sky blue (those in `skip` are not looked at).
    void ExpectColors(const std::map<ContactPair, Rgb>& painted,
                      const std::set<ContactPair>& skip = {}) {
        for (int i = 1; i < 32; ++i)
            for (int j = i + 1; j <= 32; ++j) {
                if (skip.count({i, j})) continue;
                auto it = painted.find({i, j});
                const Rgb want = it == painted.end() ? colors::SkyBlue : it->second;
                EXPECT_EQ(Color(i, j), want) << "pair (" << i << ", " << j << ")";
            }
    }
    bool Stopped() { return s.WaitIdle(); }

    SimProgram s;
};

TEST(KeyboardJob, ReportsColourTheirPairs) {
    struct Case {
        const char* name;
        std::vector<std::vector<uint8_t>> reports;
        std::map<ContactPair, Rgb> colors;
        int beeps;
        bool buzzerOff = false;
    };
    const auto R = colors::Red;
    const auto Y = colors::Yellow;
    const std::vector<uint8_t> key12 = Bytes({'>', 1, 2, '&'});
    const Case cases[] = {
        {"'&' alone changes nothing", {Bytes({'&'})}, {}, 0},
        {"'>' 1 2 3 '&'", {Bytes({'>', 1, 2, 3, '&'})}, {{{1, 2}, R}, {{1, 3}, R}}, 1},
        {"buzzer off pauses instead of beeping",
         {Bytes({'>', 1, 2, 3, '&'})},
         {{{1, 2}, R}, {{1, 3}, R}},
         0,
         true},
        {"the same key twice", {key12, key12}, {{{1, 2}, Y}}, 2},
        {"the same key thrice", {key12, key12, key12}, {{{1, 2}, R}}, 3},
        {"a closed key as the JIG scans it", {EncodeScanReport({{4, 12}})}, {{{4, 12}, R}}, 1},
        {"two keys on one contact",
         {EncodeScanReport({{1, 2}, {2, 3}})},
         {{{1, 2}, R}, {{1, 3}, R}, {{2, 3}, R}},
         1},
        {"pairs that name no square",
         {Bytes({'>', 2, 1, '>', 3, 3, '>', 2, 40, '>', 40, 3, '>', 0, 33, 5, '&'})},
         {},
         0},
        {"two reports in one read",
         {Bytes({'>', 1, 2, '&', '>', 1, 3, '&'})},
         {{{1, 2}, R}, {{1, 3}, R}},
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KeyboardBench b;
        b.Start();
        if (c.buzzerOff) b.Tick(SetKeyboardBuzzerOff, true);
        const int beepsBefore = b.Beeps();
        b.Reports(c.reports);
        b.ExpectColors(c.colors);
        EXPECT_EQ(b.Beeps() - beepsBefore, c.beeps);
        EXPECT_TRUE(b.p().CurrentJob.Is("Keyboard"));
    }
}

TEST(KeyboardJob, StartsWithTheWindowShownAndEndsOnExit) {
    KeyboardBench b;
    PaintPair(b.p(), 1, 2, colors::Red);  // left over from an earlier test
    SetKeyboardHideCurrent(b.p(), true);
    StopKeyboardTest(b.p());  // an "Exit" before the start is not this test's
    b.Start();
    EXPECT_TRUE(b.state().Shown());
    EXPECT_EQ(b.s.ui.KeyboardShown(), std::vector<bool>{true});
    EXPECT_FALSE(b.p().form.Enabled("CBox_Selector"));
    EXPECT_FALSE(b.state().Options().hideCurrent);
    EXPECT_EQ(b.s.ui.KeyboardOptionChanges().back(), KeyboardOptions{});
    EXPECT_TRUE(b.s.ui.HasEntry("Keyboard testing start.\n", colors::Blue));
    b.Scans(3);
    b.ExpectColors({});
    // An idle keyboard: every report is '&' and the next 'U' follows at once.
    const auto cmds = b.s.jig->CommandLog();
    EXPECT_EQ(std::count(cmds.begin(), cmds.end(), 'I'), 0);
    EXPECT_GE(std::count(cmds.begin(), cmds.end(), 'U'), 3);
    const auto written = b.s.jig->Serial()->HostWrittenLog();
    const auto reset = Bytes({'S', 'R', 'U'});
    EXPECT_NE(std::search(written.begin(), written.end(), reset.begin(), reset.end()),
              written.end());

    StopKeyboardTest(b.p());
    ASSERT_TRUE(b.Stopped());
    EXPECT_TRUE(b.s.ui.HasEntry("Keyboard testing stop.\n", colors::Blue));
    EXPECT_TRUE(b.s.ui.LogText(colors::Red).empty());
    EXPECT_FALSE(b.state().Shown());
    EXPECT_EQ(b.s.ui.KeyboardShown(), (std::vector<bool>{true, false}));
    EXPECT_TRUE(b.p().form.Enabled("CBox_Selector"));
    EXPECT_EQ(b.p().form.Text("CBox_Selector"), "    Select mode");
    EXPECT_TRUE(b.p().CurrentJob.Idle());
    EXPECT_EQ(b.s.driver.OpenCount(), 0);
    EXPECT_EQ(b.p().op.outcome, Outcome::Succeeded);

    // The next start is a fresh test; the scan that was outstanding at "Exit"
    // does not reach the next opening's version request.
    PaintPair(b.p(), 1, 2, colors::Yellow);
    b.Start();
    EXPECT_FALSE(b.state().stopAsked);
    EXPECT_EQ(b.Color(1, 2), colors::SkyBlue);
    EXPECT_EQ(b.p().jobs.ThreadsStarted(), 2);
}

TEST(KeyboardJob, ReportSplitOverTwoReadsIsOneReport) {
    KeyboardBench b;
    b.kb().SplitReports(2, 60ms);
    b.Start();
    b.Reports({Bytes({'>', 5, 9, '&'})});
    b.ExpectColors({{{5, 9}, colors::Red}});
    EXPECT_EQ(b.Beeps(), 1);
}

TEST(KeyboardJob, HideCycle) {
    KeyboardBench b;
    b.kb().ClosePermanently(4, 12);
    b.Start();
    b.Tick(SetKeyboardHideCurrent, true);
    b.Scans(2);
    EXPECT_EQ(b.state().HideState(), "END");
    EXPECT_EQ(b.state().HiddenPairs(), std::vector<int>{108});
    EXPECT_EQ(b.Color(4, 12), colors::Black);
    // Later reports naming (4, 12) leave it black and do not beep; other
    // keys toggle as usual.
    const int beeps = b.Beeps();
    b.Scans(5);
    EXPECT_EQ(b.Color(4, 12), colors::Black);
    EXPECT_EQ(b.Beeps(), beeps);
    b.kb().QueueScans({{{1, 2}}});
    b.Scans(2);
    EXPECT_EQ(b.Color(1, 2), colors::Red);
    EXPECT_EQ(b.Color(4, 12), colors::Black);
    EXPECT_EQ(b.Beeps(), beeps + 1);

    // Unticking returns to "NONE": the stored pair toggles again.
    b.Tick(SetKeyboardHideCurrent, false);
    b.Scans(1);
    EXPECT_EQ(b.state().HideState(), "NONE");
    EXPECT_NE(b.Color(4, 12), colors::Black);
}

TEST(KeyboardJob, HideStartWaitsForAReportThatNamesPairs) {
    KeyboardBench b;
    b.Start();
    b.Tick(SetKeyboardHideCurrent, true);
    b.Scans(3);  // reports of '&' alone keep "START"
    EXPECT_EQ(b.state().HideState(), "START");
    b.kb().QueueScans({{{4, 12}}});
    b.Scans(2);
    EXPECT_EQ(b.state().HideState(), "END");
    EXPECT_EQ(b.state().HiddenPairs(), std::vector<int>{108});
    b.kb().QueueScans({{{4, 12}}, {{4, 12}, {7, 9}}});
    b.Scans(3);
    b.ExpectColors({{{4, 12}, colors::Black}, {{7, 9}, colors::Red}});
}

TEST(KeyboardJob, ClearPaintsSkyBlueAndUnticksHide) {
    KeyboardBench b;
    b.Start();
    b.Reports({Bytes({'>', 1, 2, 3, '&'})});
    b.Tick(SetKeyboardHideCurrent, true);
    b.Reports({Bytes({'>', 7, 8, '&'})});
    EXPECT_EQ(b.Color(7, 8), colors::Black);
    EXPECT_EQ(b.Color(1, 2), colors::Red);

    ClearKeyboardTest(b.p());
    b.Scans(2);
    b.ExpectColors({});
    EXPECT_FALSE(b.state().Options().hideCurrent);
    EXPECT_FALSE(b.state().clearAsked);
    EXPECT_EQ(b.state().HideState(), "NONE");
    // The pair hidden before the clear toggles again.
    b.Reports({Bytes({'>', 7, 8, '&'})});
    EXPECT_EQ(b.Color(7, 8), colors::Red);
}

TEST(KeyboardJob, ExitEndsTheTestWhileNoReportComes) {
    KeyboardBench b;
    b.kb().SetAnswering(false);
    b.Start();
    StopKeyboardTest(b.p());
    ASSERT_TRUE(b.Stopped());
    EXPECT_TRUE(b.s.ui.HasEntry("Keyboard testing stop.\n", colors::Blue));
    // It was "Exit", not the watchdog, that ended it.
    EXPECT_TRUE(b.s.ui.LogText(colors::Red).empty());
    EXPECT_EQ(b.p().op.outcome, Outcome::Succeeded);
    EXPECT_FALSE(b.state().Shown());
}

// Ways the JIG stops answering: each ends the test with its red line and the
// usual stop steps, leaving a usable window.
TEST(KeyboardJob, LostJigEndsTheTest) {
    struct Case {
        const char* name;
        std::function<void(KeyboardBench&)> before;  // before the start
        std::function<void(KeyboardBench&)> during;  // once the test runs
        std::string red;
    };
    const Case cases[] = {
        {"unplugged", nullptr, [](KeyboardBench& b) { b.s.jig->Serial()->Unplug(); },
         "The JIG was disconnected during the keyboard test.\n"},
        {"no scan report", nullptr, [](KeyboardBench& b) { b.kb().SetAnswering(false); },
         "The JIG did not answer: no keyboard scan report within 1.0 s.\n"},
        {"a report that never ends", nullptr,
         [](KeyboardBench& b) {
             b.kb().QueueRawAnswers({Bytes({'>', 1, 2})});
         },
         "The JIG did not answer: no keyboard scan report within 1.0 s.\n"},
        {"the beep never ends",
         [](KeyboardBench& b) {
             // Virtual wire time: the firmware's long beep costs no real time.
             b.s.jig->Serial()->SetTiming(sim::WireTiming{.enabled = true});
             b.s.jig->beepDuration = std::chrono::hours(1);
         },
         [](KeyboardBench& b) {
             b.kb().QueueRawAnswers({Bytes({'>', 1, 2, '&'})});
         },
         "The JIG did not answer: no end of the beep within 1.0 s.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A long idle limit: only the keyboard watchdog may end these waits.
        KeyboardBench b(10000);
        if (c.before) c.before(b);
        b.Start();
        b.Scans(2);
        c.during(b);
        ASSERT_TRUE(b.Stopped());
        EXPECT_EQ(b.s.ui.LogText(colors::Red), c.red);
        EXPECT_TRUE(b.s.ui.HasEntry("Keyboard testing stop.\n", colors::Blue));
        EXPECT_FALSE(b.state().Shown());
        EXPECT_TRUE(b.p().form.Enabled("CBox_Selector"));
        EXPECT_EQ(b.p().form.ItemIndex("CBox_Selector"), 0);
        EXPECT_TRUE(b.p().CurrentJob.Idle());
        EXPECT_EQ(b.s.driver.OpenCount(), 0);
        EXPECT_EQ(b.p().op.outcome, Outcome::Failed);
    }
}

TEST(KeyboardJob, MoreThanAThousandHiddenPairs) {
    KeyboardBench b;
    b.Start();
    b.Tick(SetKeyboardHideCurrent, true);
    ASSERT_EQ(b.state().HideState(), "START");
    std::vector<uint8_t> report = {'>', 1};
    report.insert(report.end(), 1000, 2);
    for (uint8_t x : Bytes({'>', 3, 4, '&'})) report.push_back(x);
    b.Reports({report});
    const auto hidden = b.state().HiddenPairs();
    EXPECT_EQ(hidden.size(), kMaxHiddenPairs);
    EXPECT_TRUE(std::all_of(hidden.begin(), hidden.end(), [](int n) { return n == 2; }));
    b.ExpectColors({{{1, 2}, colors::Black}, {{3, 4}, colors::Black}});
    // The pair beyond the thousandth was painted but not stored: it toggles.
    b.Reports({Bytes({'>', 1, 2, '>', 3, 4, '&'})});
    b.ExpectColors({{{1, 2}, colors::Black}, {{3, 4}, colors::Red}});
}

TEST(KeyboardJob, StreamLongerThanAnyReportIsDropped) {
    KeyboardBench b;
    b.Start();
    std::vector<uint8_t> stream = {'>', 1};
    stream.insert(stream.end(), 1500, 2);
    stream.push_back('&');
    b.kb().SplitReports(700, 10ms);  // longer than any report, over several reads
    b.Reports({stream});
    b.kb().NoSplit();
    b.ExpectColors({});
    EXPECT_EQ(b.s.ui.LogText(colors::Red),
              "Keyboard scan report longer than 1057 bytes: dropped.\n");
    // The test goes on with the next report.
    b.Reports({Bytes({'>', 1, 3, '&'})});
    b.ExpectColors({{{1, 3}, colors::Red}});
}

TEST(KeyboardJob, FrontEndsSeeEveryPairChangeTheClearAndTheOptions) {
    KeyboardBench b;
    b.Start();
    b.Reports({Bytes({'&'}), Bytes({'>', 1, 2, 3, '&'}), Bytes({'>', 1, 2, '&'})});
    b.Tick(SetKeyboardHideCurrent, true);
    ClearKeyboardTest(b.p());
    b.Scans(2);
    using Change = std::pair<KeyboardPair, Rgb>;
    const std::vector<Change> changes = {
        {{1, 2}, colors::Red},     {{1, 3}, colors::Red},     {{1, 2}, colors::Yellow},
        {{1, 2}, colors::SkyBlue}, {{1, 3}, colors::SkyBlue},
    };
    EXPECT_EQ(b.s.ui.KeyboardPairs(), changes);
    // "Hide current" ticked, then unticked by the clear: the window follows.
    const std::vector<KeyboardOptions> options = {{false, true}, {false, false}};
    EXPECT_EQ(b.s.ui.KeyboardOptionChanges(), options);
    EXPECT_EQ(b.s.ui.KeyboardShown(), std::vector<bool>{true});
}

TEST(KeyboardJob, ScriptedPressesOverTime) {
    KeyboardBench b;
    const auto t0 = sim::Clock::now();
    // Held far longer than any loaded run takes to scan it (a release is the
    // reports' business: ReportsColourTheirPairs).
    b.kb().Script(sim::KeyPress(6, 30, 400ms, kFarLimit), 0ms, t0);
    b.Start();
    std::this_thread::sleep_until(t0 + 400ms);
    // A request in flight at the press may predate it; the one after its
    // report does not, and its own report is handled before the third.
    b.Scans(3);
    // Each report of the held pair turns its square red, or yellow when it
    // was red: the job may paint it again while it is looked at.
    const Rgb held = b.Color(6, 30);
    EXPECT_TRUE(held == colors::Red || held == colors::Yellow) << "pair (6, 30)";
    EXPECT_GE(b.Beeps(), 1);
    b.ExpectColors({}, {{6, 30}});
}

TEST(KeyboardJob, TimerTickFromOutsideStopsTheTest) {
    KeyboardBench b;
    b.Start();
    b.Scans(2);
    ExpireKeyboardWatchdog(b.p());
    ASSERT_TRUE(b.Stopped());
    EXPECT_TRUE(b.s.ui.HasEntry("Keyboard testing stop.\n", colors::Blue));
}

TEST(KeyboardPause, WaitsForItsTickAndRestoresTheWatchdog) {
    SimProgram s;
    auto& timer = KeyboardStateOf(s.p()).timer;
    KeyboardStateOf(s.p()).TimeoutFlag.Set("ERROR");
    const auto t0 = std::chrono::steady_clock::now();
    KeyboardPause(s.p(), 30);
    EXPECT_GE(std::chrono::steady_clock::now() - t0, 30ms);
    EXPECT_TRUE(KeyboardStateOf(s.p()).TimeoutFlag.Is("OK"));
    EXPECT_FALSE(timer.Enabled());
    EXPECT_EQ(timer.Interval(), kKeyboardWatchdogMs);
}

}  // namespace
}  // namespace zjig::test
