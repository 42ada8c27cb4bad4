#include "app/operation.h"

#include <cstdio>
#include <exception>
#include <utility>

#include "app/backup.h"
#include "app/jobs.h"
#include "app/log.h"
#include "app/program.h"
#include "link/protocol.h"

namespace zjig {

namespace {
std::string SecondsText(uint32_t ms) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", ms / 1000.0);
    return buf;
}

// The steps after the failure mark, each on its own in the failure tail: one
// that fails does not keep the next (releasing a port) from being sent.
void RunAfterFailureMark(Program& p) {
    for (auto& step : p.op.afterFailureMark) WithFailureMarkLimit(p.limits, [&] { step(p); });
}

// The steps before the failure mark (the supply off), then the mark: each
// sent even when the one before it failed (a supply step that got no answer
// must not cost the JIG its failure mark), all within the failure tail's one
// short limit.
template <class Mark>
void SwitchOffAndMarkFailure(Program& p, Mark&& mark) {
    for (auto& step : p.op.beforeFailureMark) WithFailureMarkLimit(p.limits, [&] { step(p); });
    WithFailureMarkLimit(p.limits, std::forward<Mark>(mark));
}
}  // namespace

void BeginOperation(Program& p) {
    p.op = Operation{};
    p.limits.stopAllowed = true;
    p.limits.EndFailureTail();
}

void BeginTransfer(Program& p) { p.limits.stopAllowed = false; }

void DisableForOperation(Program& p, const std::string& control) {
    p.form.SetEnabled(control, false);
    p.op.disabled.push_back(control);
}

void RecordOutcome(Program& p, bool success) {
    if (!success)
        p.op.outcome = Outcome::Failed;
    else if (p.op.outcome == Outcome::Unknown)
        p.op.outcome = Outcome::Succeeded;
}

void SendEndMark(Program& p, bool success) {
    RecordOutcome(p, success);
    SendJigCommand(p.link, Frame::OneByteSend, success ? 'I' : 'O');
}

void FailOperation(Program& p, const std::exception& failure) {
    RecordOutcome(p, false);
    // The failure path's own waits (failure mark, supply off) run to their
    // short limit, whatever the user asks meanwhile.
    p.limits.stopAllowed = false;
    const auto* noAnswer = dynamic_cast<const JigNoAnswer*>(&failure);
    const bool gone = noAnswer && noAnswer->DeviceGone();
    const bool stopped = dynamic_cast<const OperationStopped*>(&failure) != nullptr;
    std::string detail = failure.what();

    if (stopped) {
        p.op.stopped = true;
        AppendLog(p, "The operation was stopped at the user's request.\n", colors::Red);
        AppendLog(p, " (" + detail + ")\n", colors::Black);
    } else if (!p.op.lostMessage.empty()) {
        AppendLog(p, p.op.lostMessage, colors::Red);
        AppendLog(
            p, " (" + std::string(gone ? "JIG disconnected" : "no answer") + ": " + detail + ")\n",
            colors::Black);
    } else if (noAnswer) {
        AppendLog(p,
                  gone ? "The JIG was disconnected while waiting for " + detail + ".\n"
                       : "The JIG did not answer: no " + detail + " within " +
                             SecondsText(noAnswer->LimitMs() ? noAnswer->LimitMs()
                                                             : p.limits.idleMs.load()) +
                             " s.\n",
                  colors::Red);
    } else if (dynamic_cast<const JigProtocolError*>(&failure)) {
        AppendLog(p, "Protocol error: " + detail + ".\n", colors::Red);
    } else {
        AppendLog(p, "Internal error: " + detail + ". The operation was stopped.\n", colors::Red);
    }
    if (p.op.timestampOnFailure) AppendTimestampLine(p);

    if (p.link.isOpen && !gone) {
        // What the JIG sent before (part of a block, a block too many) is no
        // answer to the frames that follow: it is dropped.
        p.link.DiscardReceived();
        // Best effort in the failure tail, one short limit for all of it:
        // the JIG may well be gone.
        SwitchOffAndMarkFailure(p, [&] { SendJigCommand(p.link, Frame::OneByteSend, 'O'); });
        RunAfterFailureMark(p);
    }
    CloseJigLink(p);
    CloseImageFile(p);
    if (stopped) RemoveCreatedImageFile(p);
    for (const auto& c : p.op.disabled) p.form.SetEnabled(c, true);
    for (auto& step : p.op.afterFailure) step(p);
    p.CurrentJob.SetIdle();
}

namespace {

void StampAt(Program& p, Operation::EndTimestamp when) {
    if (p.op.endTimestamp == when) AppendTimestampLine(p);
}

// What the operation switched on, switched off after the end mark where the
// operation declares it (switchOffAfterMark), then the timestamp declared
// after it.
void SwitchOffAfterMark(Program& p) {
    if (p.op.switchOffAfterMark) {
        p.link.context = p.op.switchOffContext;
        for (auto& step : p.op.beforeFailureMark) step(p);
        p.op.beforeFailureMark.clear();
    }
    StampAt(p, Operation::EndTimestamp::AfterSwitchOff);
}

// The link and the image file closed, the controls enabled again, on a
// failure the afterFailure steps, and idle strictly last.
void CloseOperation(Program& p, bool success) {
    CloseJigLink(p);
    CloseImageFile(p);
    for (const auto& c : p.op.disabled) p.form.SetEnabled(c, true);
    if (!success)
        for (auto& step : p.op.afterFailure) step(p);
    p.CurrentJob.SetIdle();
}

// The end of a transfer that ran to its end, good or rejected: the supply
// off and the end mark in the order the operation declares, then closed.
void EndTransfer(Program& p, bool good) {
    p.link.context = p.op.endContext.empty() ? "end of the operation" : p.op.endContext;
    if (!p.op.switchOffAfterMark)
        for (auto& step : p.op.beforeFailureMark) step(p);
    SendEndMark(p, good);
    for (auto& step : p.op.afterEndMark) step(p);
    StampAt(p, Operation::EndTimestamp::AfterMark);
    SwitchOffAfterMark(p);
    CloseOperation(p, good);
}

}  // namespace

void EndJobWithResult(Program& p, const JobResult& result) {
    using Kind = JobResult::Kind;
    const Kind kind = result.kind();
    const bool stamped = p.op.endTimestamp != Operation::EndTimestamp::None;
    if (ReadingBackup(p)) {
        if (stamped) AppendTimestampLine(p);
        EndBackupRead(p, kind == Kind::Succeeded);
        return;
    }
    switch (kind) {
        case Kind::Succeeded:
        case Kind::Rejected:
            StampAt(p, Operation::EndTimestamp::First);
            EndTransfer(p, kind == Kind::Succeeded);
            return;
        case Kind::Abandoned:
            RecordOutcome(p, false);
            if (stamped) AppendTimestampLine(p);
            WithFailureMarkLimit(p.limits, [&] {
                if (!p.op.switchOffContext.empty()) p.link.context = p.op.switchOffContext;
                for (auto& step : p.op.beforeFailureMark) step(p);
            });
            CloseOperation(p, false);
            return;
        default:
            if (stamped) AppendTimestampLine(p);
            EndJob(p, false);
            return;
    }
}

void MarkWindowTransfer(Program& p, const JobResult& result) {
    if (!ReadingBackup(p)) SendEndMark(p, result.kind() == JobResult::Kind::Succeeded);
    auto steps = std::move(p.op.afterEndMark);
    p.op.afterEndMark.clear();
    for (auto& step : steps) step(p);
}

void EndWindowTransfer(Program& p, const JobResult& result) {
    MarkWindowTransfer(p, result);
    CloseJigLink(p);
}

void EndJob(Program& p, bool success) {
    if (ReadingBackup(p)) {
        EndBackupRead(p, success);
        return;
    }
    if (success) {
        EndTransfer(p, true);
        return;
    } else {
        RecordOutcome(p, false);
        // Whatever the JIG still sends of the failed step is not the answer
        // of the failure tail.
        p.link.DiscardReceived();
        SwitchOffAndMarkFailure(p, [&] { SendEndMark(p, false); });
        if (p.link.isOpen) RunAfterFailureMark(p);
    }
    CloseOperation(p, false);
}

JobEnd::JobEnd(Program& p) : p_(p), exceptions_(std::uncaught_exceptions()) {}

void JobEnd::End(bool success) {
    if (done_) return;
    done_ = true;
    if (!p_.CurrentJob.Idle()) EndJob(p_, success);
}

JobEnd::~JobEnd() {
    if (done_ || std::uncaught_exceptions() != exceptions_ || p_.CurrentJob.Idle()) return;
    try {
        AppendLog(p_, "Internal error: job " + p_.CurrentJob.Text() + " ended without finishing.\n",
                  colors::Red);
        EndJob(p_, false);
    } catch (const std::exception&) {
        // The failure end is best effort; the job must not stay open or named.
        CloseJigLink(p_);
        CloseImageFile(p_);
        p_.CurrentJob.SetIdle();
    }
}

}  // namespace zjig
