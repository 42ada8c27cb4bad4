// The worker thread: table order, chaining, the handler guard, and the one
// mechanism that ends an operation whose JIG stopped answering.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "chips/ene/ene.h"
#include "chips/edid/edid.h"
#include "app/image_files.h"
#include "app/jobs.h"
#include "app/log.h"
#include "app/operation.h"
#include "link/protocol.h"
#include "tests/support/fixture.h"

namespace zjig::test {
namespace {

using namespace std::chrono_literals;

// Gathers everything one job run needs: a temporary directory, a UI that records log entries, a
// simulated driver and a simulated JIG, and a Program wired to them. `ran` lists the bodies in the
// order they ran. Bodies run on the worker thread while the test reads from its own thread, so
// every access to `ran` goes through `m`.
struct JobBench {
    TempDir dir;
    RecordingUi ui;
    sim::SimDriver driver;
    std::unique_ptr<sim::SimJig> jig = std::make_unique<sim::SimJig>();
    // Declared after `dir`, `ui` and `driver` because members are built in declaration order. The
    // Program must receive references to members that already exist.
    Program p{ui, driver, dir.Path()};
    std::mutex m;
    // Filled through Record and read through Ran. Both take `m`.
    std::vector<std::string> ran;

    // The JIG is powered on and its serial port plugged into the driver before any test opens a
    // link. The limits are cut so failures end quickly. With a 300 ms idle limit, the silent-JIG
    // test expects a red line saying "within 0.3 s". The 100 ms failure-mark limit caps that
    // test's total run-out time at 300 + 100 ms.
    JobBench() {
        jig->PowerOn();
        driver.Plug(jig->Serial());
        p.limits.idleMs = 300;
        p.limits.failureMarkMs = 100;
    }
    void Record(const std::string& what) {
        std::lock_guard lock(m);
        ran.push_back(what);
    }
    // Returns a copy taken under the lock, so the caller can compare it even while the worker
    // might still append.
    std::vector<std::string> Ran() {
        std::lock_guard lock(m);
        return ran;
    }
};

// Three bodies are registered, but only the named one may run. Each body ends its own operation by
// setting the job idle. Two StartJob calls giving ThreadsStarted() == 2 shows that every start
// gets a new worker thread.
TEST(ReadThread, RunsTheBodyOfTheNamedJobAndEnds) {
    JobBench b;
    for (const char* name : {"READ_ENE", "WRITE_ENE", "FWUPDATE"})
        b.p.jobs.Register(name, [&b, n = std::string(name)](Program& p) {
            b.Record(n);
            p.CurrentJob.SetIdle();
        });
    StartJob(b.p, "WRITE_ENE");
    // ASSERT rather than EXPECT. If the worker never reports idle, the test stops here instead of
    // reading state a running body may still change.
    ASSERT_TRUE(b.p.jobs.WaitIdle(kFarLimit));
    EXPECT_EQ(b.Ran(), std::vector<std::string>{"WRITE_ENE"});
    EXPECT_TRUE(b.p.CurrentJob.Idle());
    // A second job gets a fresh thread.
    StartJob(b.p, "READ_ENE");
    ASSERT_TRUE(b.p.jobs.WaitIdle(kFarLimit));
    EXPECT_EQ(b.Ran(), (std::vector<std::string>{"WRITE_ENE", "READ_ENE"}));
    EXPECT_EQ(b.p.jobs.ThreadsStarted(), 2);
}

// Chained jobs run one after another on the same worker. A chain that returns to a job that
// already ran is cut off with a red report.
TEST(ReadThread, RunsTheChainInOneWorkerAndStopsAChainThatComesBack) {
    JobBench b;
    // A chain to no next job ends the operation: idle.
    auto chain = [&b](const char* me, const char* next) {
        return [&b, me, next](Program& p) {
            b.Record(me);
            if (next)
                p.CurrentJob.Set(next);
            else
                p.CurrentJob.SetIdle();
        };
    };
    // One body shared by two table entries that branches on the current job's text. Starting from
    // "CheckConToITE_READ" it continues to ITE_INIT, giving the trace check, init, read. Starting
    // from "CheckConToITE_only" it stops after the check.
    auto identify = [&b](Program& p) {
        b.Record("check:" + p.CurrentJob.Text());
        if (p.CurrentJob.Is("CheckConToITE_READ"))
            p.CurrentJob.Set("ITE_INIT");
        else
            p.CurrentJob.SetIdle();
    };
    b.p.jobs.Register("CheckConToITE_READ", identify);
    b.p.jobs.Register("CheckConToITE_only", identify);
    b.p.jobs.Register("ITE_INIT", chain("init", "ITE_READ"));
    b.p.jobs.Register("ITE_READ", chain("read", nullptr));
    b.p.jobs.Register("LOOP_A", chain("a", "LOOP_B"));
    b.p.jobs.Register("LOOP_B", chain("b", "LOOP_A"));

    StartJob(b.p, "CheckConToITE_READ");
    ASSERT_TRUE(b.p.jobs.WaitIdle(kFarLimit));
    EXPECT_EQ(b.Ran(), (std::vector<std::string>{"check:CheckConToITE_READ", "init", "read"}));
    // The three-step chain started one thread, so chaining happens inside the worker rather than
    // through new starts.
    EXPECT_EQ(b.p.jobs.ThreadsStarted(), 1);

    b.ran.clear();
    StartJob(b.p, "CheckConToITE_only");
    ASSERT_TRUE(b.p.jobs.WaitIdle(kFarLimit));
    EXPECT_EQ(b.Ran(), std::vector<std::string>{"check:CheckConToITE_only"});

    // A job that chains back to one that has run would run forever: the
    // chain is stopped with a report, and the window is usable again.
    b.ran.clear();
    // LOOP_A runs and names LOOP_B, and LOOP_B runs and names LOOP_A again. The trace is "a", "b",
    // and the red line names LOOP_A, the job that would have repeated. The job must be idle
    // afterwards.
    StartJob(b.p, "LOOP_A");
    ASSERT_TRUE(b.p.jobs.WaitIdle(kFarLimit));
    EXPECT_EQ(b.Ran(), (std::vector<std::string>{"a", "b"}));
    EXPECT_NE(b.ui.LogText(colors::Red).find("Internal error: no job follows LOOP_A.\n"),
              std::string::npos)
        << b.ui.LogText(colors::Red);
    EXPECT_TRUE(b.p.CurrentJob.Idle());
}

// MEC_READ has no registered body. The expected result is a red "No job named" line and an idle
// job, not a worker that waits or loops.
TEST(ReadThread, AJobWithoutABodyEndsWithAReportInsteadOfSpinning) {
    JobBench b;
    StartJob(b.p, "MEC_READ");
    ASSERT_TRUE(b.p.jobs.WaitIdle(kFarLimit));
    EXPECT_TRUE(b.p.CurrentJob.Idle());
    EXPECT_TRUE(b.ui.HasEntry("No job named MEC_READ.\n", colors::Red));
}

// The exception's message ("block index 600") is embedded in the expected red line. The
// operation's side effects are undone: the link is closed and the control disabled for the
// operation is enabled again.
TEST(ReadThread, AFaultInABodyEndsTheJobInsteadOfTheProgram) {
    JobBench b;
    b.p.jobs.Register("READ_ENE",
                      [](Program&) -> void { throw std::out_of_range("block index 600"); });
    ASSERT_TRUE(OpenJigLink(b.p, false));
    // BeginOperation and DisableForOperation set up the state that the failure path is expected to
    // undo.
    BeginOperation(b.p);
    DisableForOperation(b.p, "CBox_Selector");
    StartJob(b.p, "READ_ENE");
    ASSERT_TRUE(b.p.jobs.WaitIdle(kFarLimit));
    EXPECT_TRUE(b.ui.HasEntry("Internal error: block index 600. The operation was stopped.\n",
                              colors::Red));
    EXPECT_TRUE(b.p.CurrentJob.Idle());
    EXPECT_FALSE(b.p.link.isOpen);
    EXPECT_TRUE(b.p.form.Enabled("CBox_Selector"));
}

// The body neither sets the job idle nor names another job. It must run exactly once and leave the
// job idle.
TEST(ReadThread, ABodyThatForgetsToFinishIsStopped) {
    JobBench b;
    b.p.jobs.Register("READ_ENE", [&b](Program&) { b.Record("once"); });
    StartJob(b.p, "READ_ENE");
    ASSERT_TRUE(b.p.jobs.WaitIdle(kFarLimit));
    EXPECT_EQ(b.Ran(), std::vector<std::string>{"once"});
    EXPECT_TRUE(b.p.CurrentJob.Idle());
}

// A body that neither ends its operation nor chains forward, a chain to a
// job without a body and a job without a body: the operation the window
// handler prepared ends as a failed job ends (the supply off, the failure
// mark, the link closed, the controls enabled again, idle), not with the
// link closed under controls that stay disabled.
struct LeftOpenCase {
    // Used only as the case's name in test output.
    const char* name;
    // The job name given to StartJob.
    const char* start;
    // The exact red log entry the case must produce.
    const char* redLine;
};

// Lets gtest print a failing case by its name instead of dumping the struct's bytes.
void PrintTo(const LeftOpenCase& c, std::ostream* os) { *os << c.name; }

class ReadThreadLeftOpen : public ::testing::TestWithParam<LeftOpenCase> {};

// The JIG answers 'p' to 'P'. The operation's before-failure-mark step sends 'P'. The expected
// host bytes are therefore 'P' followed by 'O', the mark the result cases below pair with
// failures.
TEST_P(ReadThreadLeftOpen, EndsTheOperationAsAFailure) {
    const LeftOpenCase& c = GetParam();
    JobBench b;
    b.jig->OnCommand('P', [](sim::SimJig& j) { j.Send({'p'}); });  // the supply off
    b.p.jobs.Register("FORGETS", [&b](Program&) { b.Record("once"); });
    b.p.jobs.Register("CHAINS_NOWHERE", [](Program& p) { p.CurrentJob.Set("NO_SUCH_JOB"); });
    ASSERT_TRUE(OpenJigLink(b.p, false));
    // Cleared after the link is opened, so only bytes sent while the operation ends are compared
    // with {'P', 'O'}.
    b.jig->Serial()->ClearHostWrittenLog();
    BeginOperation(b.p);
    DisableForOperation(b.p, "CBox_Selector");
    b.p.op.beforeFailureMark.push_back(
        [](Program& q) { SendJigCommand(q.link, Frame::OneByteSend, 'P'); });

    StartJob(b.p, c.start);
    ASSERT_TRUE(b.p.jobs.WaitIdle(kFarLimit));
    EXPECT_TRUE(b.ui.HasEntry(c.redLine, colors::Red)) << b.ui.LogText();
    EXPECT_EQ(b.jig->Serial()->HostWrittenLog(), (std::vector<uint8_t>{'P', 'O'}));
    EXPECT_EQ(b.p.op.outcome, Outcome::Failed);
    EXPECT_FALSE(b.p.link.isOpen);
    EXPECT_TRUE(b.p.form.Enabled("CBox_Selector"));
    EXPECT_TRUE(b.p.CurrentJob.Idle());
    // FORGETS records once. CHAINS_NOWHERE and NO_SUCH_JOB record nothing. So at most one entry
    // shows that no body was retried.
    EXPECT_LE(b.Ran().size(), 1u);  // a body is not run again
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadThreadLeftOpen,
    ::testing::Values(LeftOpenCase{"BodyReturnsWithItsOwnName", "FORGETS",
                                   "Internal error: job FORGETS ended without finishing.\n"},
                      LeftOpenCase{"ChainToAJobWithoutABody", "CHAINS_NOWHERE",
                                   "Internal error: no job follows NO_SUCH_JOB.\n"},
                      LeftOpenCase{"JobWithoutABody", "NO_SUCH_JOB",
                                   "No job named NO_SUCH_JOB.\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// A job's result ends its operation in the order the operation declares:
// the supply off ('P', logging "off" once sent), the end mark, the timestamp
// line ("T") and the steps after a good mark ("after"), each log line shown
// with the number of bytes on the wire when it was logged.
struct ResultEndCase {
    // Becomes the test's name suffix through the instantiation's name generator.
    const char* name;
    JobResult result;
    Operation::EndTimestamp stamp;
    bool switchOffAfterMark;
    bool stepAfterMark;
    // Expected log lines in order, each as "label@bytes". The byte count is how many bytes the
    // host had written when the line was logged. "T" stands for the timestamp line.
    std::vector<std::string> trace;
    // The expected host bytes, as characters, from the start of the operation to its end.
    const char* wire;
    Outcome outcome;
};

void PrintTo(const ResultEndCase& c, std::ostream* os) { *os << c.name; }

class JobResultEnd : public ::testing::TestWithParam<ResultEndCase> {};

TEST_P(JobResultEnd, RunsTheDeclaredEnd) {
    const ResultEndCase& c = GetParam();
    JobBench b;
    b.jig->OnCommand('P', [](sim::SimJig& j) { j.Send({'p'}); });
    std::mutex m;
    std::vector<std::string> trace;
    // Each appended line is tagged with the host-written byte count at that moment. Any text other
    // than "body", "off" or "after" is taken to be the timestamp line and recorded as "T". The
    // hook may run on the worker thread, so `trace` is guarded by the local mutex.
    b.ui.OnAppend([&](const std::string& text) {
        const size_t sent = b.jig->Serial()->HostWrittenLog().size();
        const bool known = text == "body\n" || text == "off\n" || text == "after\n";
        std::lock_guard lock(m);
        trace.push_back((known ? text.substr(0, text.size() - 1) : "T") + "@" +
                        std::to_string(sent));
    });
    // Captures the case by reference. GetParam's object lives for the whole test, and the worker
    // finishes before the test returns because of WaitIdle.
    b.p.jobs.Register("END_JOB", [&c](Program& p) {
        AppendLog(p, "body\n", colors::Black);
        return c.result;
    });
    ASSERT_TRUE(OpenJigLink(b.p, false));
    b.jig->Serial()->ClearHostWrittenLog();
    BeginOperation(b.p);
    DisableForOperation(b.p, "CBox_Selector");
    b.p.op.endTimestamp = c.stamp;
    b.p.op.switchOffAfterMark = c.switchOffAfterMark;
    // The traces show this step also runs in succeeded and rejected cases. In
    // "SucceededSwitchesOffBeforeTheMark" it logs "off@1" before the good mark 'I' goes out,
    // giving the wire "PI".
    b.p.op.beforeFailureMark.push_back([](Program& q) {
        SendJigCommand(q.link, Frame::OneByteSend, 'P');
        AppendLog(q, "off\n", colors::Black);
    });
    if (c.stepAfterMark)
        b.p.op.afterEndMark.push_back([](Program& q) { AppendLog(q, "after\n", colors::Black); });

    StartJob(b.p, "END_JOB");
    ASSERT_TRUE(b.p.jobs.WaitIdle(kFarLimit));
    {
        std::lock_guard lock(m);
        EXPECT_EQ(trace, c.trace);
    }
    const auto wire = b.jig->Serial()->HostWrittenLog();
    EXPECT_EQ(std::string(wire.begin(), wire.end()), c.wire);
    EXPECT_EQ(b.p.op.outcome, c.outcome);
    EXPECT_FALSE(b.p.link.isOpen);
    EXPECT_TRUE(b.p.form.Enabled("CBox_Selector"));
    EXPECT_TRUE(b.p.CurrentJob.Idle());
}

using Stamp = Operation::EndTimestamp;
// Worked cases. "RejectedMarksThenStampsThenSwitchesOff" sends 'O' first, so the timestamp is
// logged at 1 byte and "off" at 2, giving the wire "OP".
// "FailedWithALaterTimestampStillStampsFirst" still gives T@0 and "PO": a failure stamps first and
// switches off before its mark, whatever the operation asked for. "AbandonedSendsNoMark" leaves
// only 'P' on the wire.
INSTANTIATE_TEST_SUITE_P(
    Cases, JobResultEnd,
    ::testing::Values(ResultEndCase{"SucceededSwitchesOffBeforeTheMark",
                                    JobResult::Succeeded(),
                                    Stamp::None,
                                    false,
                                    false,
                                    {"body@0", "off@1"},
                                    "PI",
                                    Outcome::Succeeded},
                      ResultEndCase{"TimestampFirst",
                                    JobResult::Succeeded(),
                                    Stamp::First,
                                    false,
                                    false,
                                    {"body@0", "T@0", "off@1"},
                                    "PI",
                                    Outcome::Succeeded},
                      ResultEndCase{"FailedTakesTheFailureTailAfterTheTimestamp",
                                    JobResult::Failed(),
                                    Stamp::First,
                                    false,
                                    false,
                                    {"body@0", "T@0", "off@1"},
                                    "PO",
                                    Outcome::Failed},
                      ResultEndCase{"FailedWithALaterTimestampStillStampsFirst",
                                    JobResult::Failed(),
                                    Stamp::AfterMark,
                                    true,
                                    false,
                                    {"body@0", "T@0", "off@1"},
                                    "PO",
                                    Outcome::Failed},
                      ResultEndCase{"RejectedMarksThenStampsThenSwitchesOff",
                                    JobResult::Rejected(),
                                    Stamp::AfterMark,
                                    true,
                                    false,
                                    {"body@0", "T@1", "off@2"},
                                    "OP",
                                    Outcome::Failed},
                      ResultEndCase{"SucceededSwitchesOffAfterTheMarkThenStamps",
                                    JobResult::Succeeded(),
                                    Stamp::AfterSwitchOff,
                                    true,
                                    false,
                                    {"body@0", "off@2", "T@2"},
                                    "IP",
                                    Outcome::Succeeded},
                      ResultEndCase{"StepsAfterAGoodMark",
                                    JobResult::Succeeded(),
                                    Stamp::None,
                                    false,
                                    true,
                                    {"body@0", "off@1", "after@2"},
                                    "PI",
                                    Outcome::Succeeded},
                      ResultEndCase{"RejectedRunsTheStepsAfterItsMarkToo",
                                    JobResult::Rejected(),
                                    Stamp::None,
                                    false,
                                    true,
                                    {"body@0", "off@1", "after@2"},
                                    "PO",
                                    Outcome::Failed},
                      ResultEndCase{"FailedSkipsTheStepsAfterAGoodMark",
                                    JobResult::Failed(),
                                    Stamp::None,
                                    false,
                                    true,
                                    {"body@0", "off@1"},
                                    "PO",
                                    Outcome::Failed},
                      ResultEndCase{"AbandonedSendsNoMark",
                                    JobResult::Abandoned(),
                                    Stamp::AfterMark,
                                    true,
                                    false,
                                    {"body@0", "T@0", "off@1"},
                                    "P",
                                    Outcome::Failed}),
    [](const auto& info) { return std::string(info.param.name); });

// A chain named by results runs in one worker and ends with the last result.
TEST(ReadThread, ResultsChainToTheNextJob) {
    // A body that returns Next("SECOND") chains without setting the job itself. SECOND sees its
    // own name as the current job. The operation's outcome comes from SECOND's result, and one
    // thread runs both bodies.
    JobBench b;
    b.p.jobs.Register("FIRST", [&b](Program&) {
        b.Record("first");
        return JobResult::Next("SECOND");
    });
    b.p.jobs.Register("SECOND", [&b](Program& p) {
        b.Record("second:" + p.CurrentJob.Text());
        return JobResult::Succeeded();
    });
    ASSERT_TRUE(OpenJigLink(b.p, false));
    BeginOperation(b.p);
    StartJob(b.p, "FIRST");
    ASSERT_TRUE(b.p.jobs.WaitIdle(kFarLimit));
    EXPECT_EQ(b.Ran(), (std::vector<std::string>{"first", "second:SECOND"}));
    EXPECT_EQ(b.p.op.outcome, Outcome::Succeeded);
    EXPECT_FALSE(b.p.link.isOpen);
    EXPECT_TRUE(b.p.CurrentJob.Idle());
    EXPECT_EQ(b.p.jobs.ThreadsStarted(), 1);
}

// A job that waits for blocks from the JIG, as the transfer jobs do.
void RegisterWaitingJob(JobBench& b, std::atomic<int>& blocks) {
    // The loop has no exit. The body ends only if SendJigCommand does not return normally, which
    // is how these tests see a lost or silent JIG end the job. The context names the block in
    // flight, so the failure text can say which block was waiting. `blocks` is counted only after
    // a command returned.
    b.p.jobs.Register("READ_ENE", [&blocks](Program& p) {
        for (int n = 0;; ++n) {
            p.link.context = "block " + std::to_string(n);
            SendJigCommand(p.link, Frame::OneByteSend, '?');
            ++blocks;
        }
    });
}

// Each '?' is answered by one 'G' byte, and the port unplugs after 10 more device bytes. So 10
// commands return, `blocks` is 10, and the log mentions "block 10", the one left waiting. A 5000
// ms idle limit together with RanOutMsSince == 0 shows that the disconnect was noticed without any
// wait running out. The driver handle and the image file must both be closed afterwards.
TEST(FailOperation, AnUnpluggedJigEndsTheJobWithinTheLimit) {
    JobBench b;
    b.jig->OnCommand('?', [](sim::SimJig& j) { j.Send({'G'}); });
    std::atomic<int> blocks{0};
    RegisterWaitingJob(b, blocks);
    b.p.limits.idleMs = 5000;  // a gone device must not wait for the limit at all

    ASSERT_TRUE(OpenJigLink(b.p, false));
    b.dir.Write("partial.bin", "");
    b.ui.AnswerSave((b.dir / "out.bin").string());
    // Opens a save file through the UI's prepared answer. The failure must close it, leaving
    // ImageFile at -1.
    ASSERT_TRUE(ChooseSaveFile(b.p, "ENE_", ".bin", kEneFilter));
    BeginOperation(b.p);
    DisableForOperation(b.p, "CBox_Selector");
    // The only red text expected is this message, unchanged.
    b.p.op.lostMessage = "Lost Communication with ENE or timeout! \n";

    b.jig->Serial()->UnplugAfterDeviceBytes(b.jig->Serial()->DeviceBytesSent() + 10);
    const auto start = sim::Clock::now();
    StartJob(b.p, "READ_ENE");
    ASSERT_TRUE(b.p.jobs.WaitIdle(kFarLimit));
    // The worker did not wait for a gone JIG: no wait ran to its limit.
    EXPECT_EQ(b.driver.RanOutMsSince(start), 0u);

    EXPECT_EQ(blocks, 10);
    EXPECT_TRUE(b.p.CurrentJob.Idle());
    EXPECT_FALSE(b.p.link.isOpen);
    EXPECT_EQ(b.driver.OpenCount(), 0);
    EXPECT_EQ(b.p.files.ImageFile, -1);
    EXPECT_TRUE(b.p.form.Enabled("CBox_Selector"));
    EXPECT_EQ(b.p.op.outcome, Outcome::Failed);
    auto red = b.ui.LogText(colors::Red);
    EXPECT_EQ(red, "Lost Communication with ENE or timeout! \n");
    EXPECT_TRUE(b.ui.Contains("JIG disconnected"));
    EXPECT_TRUE(b.ui.Contains("block 10"));
}

// The JIG answers three '?' and then stays silent while still plugged in. The job must end no
// sooner than the 300 ms idle limit. Total run-out time must be at most 300 ms for the silent wait
// plus 100 ms for the failure mark's wait. The red line names "block 3", the fourth command,
// counted from 0.
TEST(FailOperation, ASilentJigEndsTheJobAfterTheIdleLimitAndGetsTheFailureMark) {
    JobBench b;
    int answered = 0;
    b.jig->OnCommand('?', [&answered](sim::SimJig& j) {
        if (answered++ < 3) j.Send({'G'});  // then silence, the JIG stays plugged in
    });
    std::atomic<int> blocks{0};
    RegisterWaitingJob(b, blocks);
    ASSERT_TRUE(OpenJigLink(b.p, false));
    BeginOperation(b.p);
    std::atomic<int> supplyOff{0};
    // Counts the before-failure-mark step. It must run exactly once.
    b.p.op.beforeFailureMark.push_back([&](Program&) { ++supplyOff; });

    const auto start = sim::Clock::now();
    StartJob(b.p, "READ_ENE");
    ASSERT_TRUE(b.p.jobs.WaitIdle(kFarLimit));
    EXPECT_GE(sim::Clock::now() - start, 300ms - 1ms);  // the limit, to the millisecond
    // Then no more than the failure mark's short limit, counted in the limits
    // of the waits that ran out rather than on a clock a loaded machine slows.
    EXPECT_LE(b.driver.RanOutMsSince(start), 300u + 100u);

    EXPECT_EQ(blocks, 3);
    EXPECT_EQ(supplyOff, 1);
    EXPECT_EQ(b.ui.LogText(colors::Red),
              "The JIG did not answer: no answer to '?' (block 3) within 0.3 s.\n");
    // The last thing the host sent is the failure mark.
    auto sent = b.jig->Serial()->HostWrittenLog();
    ASSERT_FALSE(sent.empty());
    // 'O' is the failure mark, and nothing is sent after it.
    EXPECT_EQ(sent.back(), 'O');
    EXPECT_TRUE(b.p.CurrentJob.Idle());
    EXPECT_FALSE(b.p.link.isOpen);
}

// The same failure mechanism applies outside the worker. A guarded call that gets no answer
// returns false, and the operation is undone as a failed job would be: the control is enabled
// again, the link closed and the job idle.
TEST(FailOperation, GuardsWindowHandlersToo) {
    JobBench b;
    b.jig->OnCommand('?', [](sim::SimJig&) {});  // never answers
    ASSERT_TRUE(OpenJigLink(b.p, false));
    BeginOperation(b.p);
    DisableForOperation(b.p, "BitBtn_READ");
    bool returned = RunGuarded(b.p, [&] { SendJigCommand(b.p.link, Frame::OneByteSend, '?'); });
    EXPECT_FALSE(returned);
    EXPECT_TRUE(b.p.form.Enabled("BitBtn_READ"));
    EXPECT_FALSE(b.p.link.isOpen);
    EXPECT_TRUE(b.p.CurrentJob.Idle());
}

// Once a failure is recorded, a later success does not change the outcome back. The first success
// after BeginOperation moves Unknown to Succeeded.
TEST(Outcome, AFailureSticks) {
    JobBench b;
    BeginOperation(b.p);
    EXPECT_EQ(b.p.op.outcome, Outcome::Unknown);
    RecordOutcome(b.p, true);
    EXPECT_EQ(b.p.op.outcome, Outcome::Succeeded);
    RecordOutcome(b.p, false);
    RecordOutcome(b.p, true);
    EXPECT_EQ(b.p.op.outcome, Outcome::Failed);
}

// The worker and the test thread each log 500 lines at the same time. Lines from the two threads
// may interleave in any way. Each thread's own lines must appear in order with their own colour,
// and none may be lost.
TEST(Log, EachThreadKeepsItsOrderAndColours) {
    JobBench b;
    b.p.jobs.Register("READ_ENE", [](Program& p) {
        for (int i = 0; i < 500; ++i) AppendLog(p, "w" + std::to_string(i) + "\n", colors::Blue);
        p.CurrentJob.SetIdle();
    });
    StartJob(b.p, "READ_ENE");
    for (int i = 0; i < 500; ++i) AppendLog(b.p, "g" + std::to_string(i) + "\n", colors::Red);
    ASSERT_TRUE(b.p.jobs.WaitIdle(kFarLimit));
    int nextW = 0, nextG = 0;
    for (const auto& e : b.ui.Entries()) {
        if (e.text[0] == 'w') {
            EXPECT_EQ(e.text, "w" + std::to_string(nextW++) + "\n");
            EXPECT_EQ(e.color, colors::Blue);
        } else {
            EXPECT_EQ(e.text, "g" + std::to_string(nextG++) + "\n");
            EXPECT_EQ(e.color, colors::Red);
        }
    }
    EXPECT_EQ(nextW, 500);
    EXPECT_EQ(nextG, 500);
}

// Percent is derived from progress and maximum. 256 of 512 gives 50. 511 of 512 gives 99, which
// shows rounding down. 600 of 512 clamps to 100. Negative progress gives 0. A zero or negative
// maximum gives 0 instead of dividing.
TEST(Gauge, ClampsItsPercentage) {
    struct Case {
        int maximum, progress, percent;
    };
    for (auto c : {Case{512, 0, 0}, Case{512, 256, 50}, Case{512, 511, 99}, Case{512, 600, 100},
                   Case{512, -3, 0}, Case{0, 0, 0}, Case{0, 1, 0}, Case{-1, 5, 0}}) {
        GaugeState g;
        g.maximum = c.maximum;
        g.progress = c.progress;
        EXPECT_EQ(g.Percent(), c.percent) << c.maximum << " " << c.progress;
    }
    JobBench b;
    b.p.gauge.SetMaximum(0);
    b.p.gauge.SetProgress(0);
    // AddOne still advances progress to 1 when the maximum is 0, while the percentage stays 0.
    b.p.gauge.AddOne();
    EXPECT_EQ(b.p.gauge.Get().progress, 1);
    EXPECT_EQ(b.p.gauge.Get().Percent(), 0);  // a maximum of 0 keeps the bar empty
}

// Produces exactly one black entry that ends with a newline and contains a space. TimestampText(0)
// must return some text even for a zero argument.
TEST(Log, TimestampLineIsBlackAndEndsTheLine) {
    JobBench b;
    AppendTimestampLine(b.p);
    auto entries = b.ui.Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].color, colors::Black);
    ASSERT_GE(entries[0].text.size(), 3u);
    EXPECT_EQ(entries[0].text.back(), '\n');
    EXPECT_NE(entries[0].text.find(' '), std::string::npos);
    EXPECT_EQ(TimestampText(0).empty(), false);
}

}  // namespace
}  // namespace zjig::test
