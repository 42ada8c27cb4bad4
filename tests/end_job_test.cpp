// The one end of a job: end mark, supply off, steps after the failure mark
// while the link is open, controls back, and idle strictly last.
#include <gtest/gtest.h>

#include <fcntl.h>

#include <atomic>
#include <functional>
#include <mutex>

#include "app/image_files.h"
#include "app/log.h"
#include "app/open_file.h"
#include "app/operation.h"
#include "link/protocol.h"
#include "tests/support/fixture.h"

namespace zjig::test {
namespace {

struct EndBench {
    TempDir dir;
    RecordingUi ui;
    sim::SimDriver driver;
    std::unique_ptr<sim::SimJig> jig = std::make_unique<sim::SimJig>();
    Program p{ui, driver, dir.Path()};
    // What the program's state was when the afterFailure step ran.
    bool linkOpenAtLastStep = true, selectorEnabledAtLastStep = false, idleAtLastStep = true;
    int lastStepRuns = 0;

    EndBench() {
        jig->PowerOn();
        driver.Plug(jig->Serial());
        p.limits.idleMs = 300;
        p.limits.failureMarkMs = 100;
        // 'P': the supply switched off; 'Z': the JTAG port released.
        jig->OnCommand('P', [](sim::SimJig& j) { j.Send({'p'}); });
        jig->OnCommand('Z', [](sim::SimJig& j) { j.Send({'z'}); });
    }
    // An operation as a job leaves it: link open, the selector disabled,
    // the image file open, the supply on and a port to release on failure.
    void Begin() {
        ASSERT_TRUE(OpenJigLink(p, false));
        jig->Serial()->ClearHostWrittenLog();
        BeginOperation(p);
        DisableForOperation(p, "CBox_Selector");
        p.CurrentJob.Set("READ_ENE");
        std::string why;
        bool created = false;
        p.files.ImageFile = OpenLocked((dir.Path() / "image.bin").string(), true, why, created);
        ASSERT_GE(p.files.ImageFile, 0);
        p.op.beforeFailureMark.push_back(
            [](Program& q) { SendJigCommand(q.link, Frame::OneByteSend, 'P'); });
        p.op.afterFailureMark.push_back(
            [](Program& q) { SendJigCommand(q.link, Frame::OneByteSend, 'Z'); });
        p.op.afterFailure.push_back([this](Program& q) {
            ++lastStepRuns;
            linkOpenAtLastStep = q.link.isOpen;
            selectorEnabledAtLastStep = q.form.Enabled("CBox_Selector");
            idleAtLastStep = q.CurrentJob.Idle();
        });
    }
    std::vector<uint8_t> Wire() const { return jig->Serial()->HostWrittenLog(); }
    void ExpectEnded() {
        EXPECT_FALSE(p.link.isOpen);
        EXPECT_EQ(p.files.ImageFile, -1);
        EXPECT_TRUE(p.form.Enabled("CBox_Selector"));
        EXPECT_TRUE(p.CurrentJob.Idle());
    }
};

TEST(EndJob, SuccessSwitchesOffThenSendsTheEndMark) {
    EndBench b;
    b.Begin();
    EndJob(b.p, true);
    EXPECT_EQ(b.Wire(), (std::vector<uint8_t>{'P', 'I'}));
    EXPECT_EQ(b.p.op.outcome, Outcome::Succeeded);
    EXPECT_EQ(b.lastStepRuns, 0);
    b.ExpectEnded();
}

TEST(EndJob, FailureMarksThenReleasesWhileTheLinkIsOpenAndEndsWithNone) {
    EndBench b;
    b.Begin();
    EndJob(b.p, false);
    EXPECT_EQ(b.Wire(), (std::vector<uint8_t>{'P', 'O', 'Z'}));
    EXPECT_EQ(b.p.op.outcome, Outcome::Failed);
    EXPECT_EQ(b.lastStepRuns, 1);
    EXPECT_FALSE(b.linkOpenAtLastStep);
    EXPECT_TRUE(b.selectorEnabledAtLastStep);
    EXPECT_FALSE(b.idleAtLastStep);  // idle comes after everything else
    b.ExpectEnded();
}

TEST(EndJob, AFailedStepAfterTheMarkDoesNotKeepTheNextOneFromRunning) {
    EndBench b;
    b.Begin();
    b.jig->OnCommand('Y', [](sim::SimJig&) {});  // never answered
    b.p.op.afterFailureMark.insert(b.p.op.afterFailureMark.begin(), [](Program& q) {
        SendJigCommand(q.link, Frame::OneByteSend, 'Y');
    });
    EndJob(b.p, false);
    EXPECT_EQ(b.Wire(), (std::vector<uint8_t>{'P', 'O', 'Y', 'Z'}));
    EXPECT_EQ(b.p.limits.idleMs.load(), 300u);  // the short limit was temporary
    b.ExpectEnded();
}

// The supply step before the mark gets no answer (or a byte out of step):
// the failure mark is sent all the same, then the steps after it.
TEST(EndJob, AFailedStepBeforeTheMarkDoesNotCostTheFailureMark) {
    for (const bool failOperation : {false, true}) {
        SCOPED_TRACE(failOperation ? "FailOperation" : "EndJob(false)");
        EndBench b;
        b.Begin();
        b.jig->OnCommand('P', [](sim::SimJig&) {});  // never answered
        if (failOperation)
            FailOperation(b.p, JigProtocolError("a test's failure"));
        else
            EndJob(b.p, false);
        EXPECT_EQ(b.Wire(), (std::vector<uint8_t>{'P', 'O', 'Z'}));
        EXPECT_EQ(b.p.op.outcome, Outcome::Failed);
        b.ExpectEnded();
    }
}

// The scope a job body ends through: the operation ends exactly once,
// whichever way the body leaves.
struct ScopeCase {
    const char* name;
    std::function<void(Program&, JobEnd&)> body;
    std::vector<uint8_t> wire;
    bool ended;
    const char* redLine;  // nullptr: no red line
};

void PrintTo(const ScopeCase& c, std::ostream* os) { *os << c.name; }

class JobEndScope : public ::testing::TestWithParam<ScopeCase> {};

TEST_P(JobEndScope, EndsTheOperationOnce) {
    const ScopeCase& c = GetParam();
    EndBench b;
    b.Begin();
    RunGuarded(b.p, [&] {
        JobEnd end(b.p);
        c.body(b.p, end);
    });
    EXPECT_EQ(b.Wire(), c.wire);
    EXPECT_EQ(b.ui.LogText(colors::Red), c.redLine ? c.redLine : "");
    if (c.ended) {
        b.ExpectEnded();
        EXPECT_EQ(b.lastStepRuns, c.wire.back() == 'I' ? 0 : 1);
    } else {
        EXPECT_TRUE(b.p.link.isOpen);
        EXPECT_TRUE(b.p.CurrentJob.Is("NEXT_JOB"));
        EXPECT_FALSE(b.p.form.Enabled("CBox_Selector"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Exits, JobEndScope,
    ::testing::Values(ScopeCase{"LeavesWithoutEnding",
                                [](Program&, JobEnd&) {},
                                {'P', 'O', 'Z'},
                                true,
                                "Internal error: job READ_ENE ended without finishing.\n"},
                      ScopeCase{"EndsTwice",
                                [](Program&, JobEnd& end) {
                                    end.End(true);
                                    end.End(false);
                                },
                                {'P', 'I'},
                                true,
                                nullptr},
                      ScopeCase{"EndedByTheFamily",
                                [](Program& p, JobEnd&) { EndJob(p, false); },
                                {'P', 'O', 'Z'},
                                true,
                                nullptr},
                      ScopeCase{"EndedByTheFamilyThenEnds",
                                [](Program& p, JobEnd& end) {
                                    EndJob(p, false);
                                    end.End(false);
                                },
                                {'P', 'O', 'Z'},
                                true,
                                nullptr},
                      ScopeCase{
                          "LeftByAFailure",
                          [](Program&, JobEnd&) { throw JigProtocolError("a test's failure"); },
                          {'P', 'O', 'Z'},
                          true,
                          "Protocol error: a test's failure.\n"},
                      ScopeCase{"HandsOn",
                                [](Program& p, JobEnd& end) {
                                    p.CurrentJob.Set("NEXT_JOB");
                                    end.HandOn();
                                },
                                {},
                                false,
                                nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FailOperation, RunsTheStepsAfterTheFailureMarkBeforeClosingTheLink) {
    EndBench b;
    b.Begin();
    b.jig->OnCommand('?', [](sim::SimJig&) {});  // never answered
    const bool returned =
        RunGuarded(b.p, [&] { SendJigCommand(b.p.link, Frame::OneByteSend, '?'); });
    EXPECT_FALSE(returned);
    EXPECT_EQ(b.Wire(), (std::vector<uint8_t>{'?', 'P', 'O', 'Z'}));
    EXPECT_EQ(b.lastStepRuns, 1);
    EXPECT_FALSE(b.idleAtLastStep);
    b.ExpectEnded();
}

TEST(FailOperation, AJigOutOfStepIsRefusedAndStillGetsTheWholeFailureTail) {
    EndBench b;
    b.Begin();
    // One byte too many: the second 'G' is there before the next frame goes
    // out, so it cannot be that frame's answer.
    b.jig->OnCommand('?', [](sim::SimJig& j) { j.Send({'G', 'G'}); });
    const bool returned = RunGuarded(b.p, [&] {
        SendJigCommand(b.p.link, Frame::OneByteSend, '?');
        SendJigCommand(b.p.link, Frame::OneByteSend, '?');
    });
    EXPECT_FALSE(returned);
    EXPECT_NE(b.ui.LogText().find("Protocol error: 1 byte from the JIG came before it was asked "
                                  "for the answer to '?'"),
              std::string::npos)
        << b.ui.LogText();
    // What it sent is discarded: the supply is switched off, the mark sent
    // and the port released all the same.
    EXPECT_EQ(b.Wire(), (std::vector<uint8_t>{'?', '?', 'P', 'O', 'Z'}));
    b.ExpectEnded();
}

}  // namespace
}  // namespace zjig::test
