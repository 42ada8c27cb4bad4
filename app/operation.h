// One mechanism for ending an operation whose wait for the JIG failed.
//
// Every user operation (a window handler and the job it starts) records here
// what it disabled and how its failure is reported. When a wait for the JIG
// ends without an answer (JigNoAnswer) or the JIG answers out of protocol
// (JigProtocolError), FailOperation logs one red line saying what did not
// answer, drops what the JIG had sent, tries the failure mark 'O', closes the
// link and any open image file, sets CurrentJob back to idle and re-enables
// what was disabled.
#pragma once

#include <exception>
#include <functional>
#include <string>
#include <vector>

namespace zjig {

struct Program;

enum class Outcome { Unknown, Succeeded, Failed };

struct Operation {
    // How the operation ended as the log reports it: the end marks 'I' and
    // 'O' and every reported failure record it; a failure is never
    // overwritten by a later success. The command-line front end turns it
    // into its exit status.
    Outcome outcome = Outcome::Unknown;
    // The family's own red message for a lost JIG ("Lost Communication with
    // ENE or timeout! \n"); empty: a generic message naming the wait.
    std::string lostMessage;
    // Controls the operation disabled; re-enabled when it fails.
    std::vector<std::string> disabled;
    // Steps that undo what the operation switched on (the external board's
    // supply: registered by the step that switched it on). On a failure they
    // run best-effort before the failure mark, their own failures ignored; at
    // the successful end of a job (EndJob) they run before the end mark 'I'.
    std::vector<std::function<void(Program&)>> beforeFailureMark;
    // Best-effort steps after the failure mark 'O' while the link is still
    // open (for example releasing the JTAG port); each is sent even when the
    // one before it failed, and its own failure is ignored. Run by
    // FailOperation and EndJob(p, false) only.
    //
    // On a failure these steps and the failure mark form the failure tail:
    // all their waits share one short limit (WaitLimits::failureMarkMs, from
    // the first of them), so a silent JIG keeps the operation no longer than
    // that after its failure is reported.
    std::vector<std::function<void(Program&)>> afterFailureMark;
    // Steps a refused file step (dialog cancelled, file not creatable or not
    // readable) runs, best effort, before it closes the link (MEC releases its
    // JTAG port).
    std::vector<std::function<void(Program&)>> beforeFileRefusalClose;
    // Steps after the link is closed on a failure (for example closing a window).
    std::vector<std::function<void(Program&)>> afterFailure;
    // Append a timestamp line after the red line.
    bool timestampOnFailure = false;

    // ---- how a job's end (its JobResult, app/jobs.h) runs for the family ----
    // Where that end logs a timestamp line: none; first (ENE); after the end
    // mark or after the supply off (Nuvoton SPI's read and write). Any but
    // none: a failure tail's end and the end of a backup read log it first.
    enum class EndTimestamp { None, First, AfterMark, AfterSwitchOff };
    EndTimestamp endTimestamp = EndTimestamp::None;
    // The end of a job that ran to its end switches off (the
    // beforeFailureMark steps) after its end mark instead of before it, with
    // the link's context set to switchOffContext (Nuvoton SPI).
    bool switchOffAfterMark = false;
    std::string switchOffContext;
    // The link's context while the end mark of a job that ran to its end is
    // sent ("end of the read"); empty: "end of the operation".
    std::string endContext;
    // Steps right after that end mark, before the link is closed: the
    // family's lines that follow the mark and the state it leaves (Nuvoton
    // JTAG: the request to switch the supply off, the done state).
    std::vector<std::function<void(Program&)>> afterEndMark;
    // Steps right after a connection check's end mark, which the engine
    // sends (the supply the check switched on, switched off again).
    std::vector<std::function<void(Program&)>> afterCheckMark;
    // The operation ended because the user asked it to stop (OperationStopped).
    bool stopped = false;
};

// Starts a new operation record (window thread, before any job starts). A
// stop the user asks for is obeyed from here until the worker is started
// (WaitLimits::stopAllowed).
void BeginOperation(Program& p);
// The operation starts moving data into the chip or the file (the worker
// takes it over, or a window operation starts writing): from here a stop the
// user asks for no longer breaks it off.
void BeginTransfer(Program& p);
// Disables a control and records it for re-enabling on failure.
void DisableForOperation(Program& p, const std::string& control);
// Records how the operation went; Failed sticks.
void RecordOutcome(Program& p, bool success);
// Sends the end mark with "OneByteSend": 'I' (0x49) on success, 'O' (0x4F)
// on failure; the acknowledgement is not examined. Records the outcome.
void SendEndMark(Program& p, bool success);
// Ends the current operation after a failed wait, a protocol error or a stop
// the user asked for. A stopped operation also removes the image file its
// file step created: nothing was written into it yet.
void FailOperation(Program& p, const std::exception& failure);

// The one end of a job (or of a window operation that ends itself), after
// the family has logged its own lines, in this order:
//   success: the beforeFailureMark steps (supply off) and the end mark 'I'
//     with the idle limit (a failure there throws and ends the operation
//     through FailOperation);
//   failure: outcome Failed, then best-effort in the failure tail (one
//     short limit for all of it): the beforeFailureMark steps and the end
//     mark 'O', then each of the afterFailureMark steps while the link is
//     still open;
//   then the link and the image file closed, the controls recorded by
//   DisableForOperation enabled again, on failure the afterFailure steps, and
//   CurrentJob idle strictly last.
// A read that is the backup step of a write (ReadingBackup) does not end the
// operation here: EndBackupRead hands the chip back to the write.
void EndJob(Program& p, bool success);

// True while the read running now is the backup step of a write (app/backup.h).
// Its end (EndJob, or EndBackupRead where the family ends its read itself)
// then sends no end mark, logs no instruction, changes no control and leaves
// the link open for the write.
bool ReadingBackup(Program& p);
// The end of a read that is the backup step of a write (worker or window
// thread), after the family has logged its lines: the image sink closed,
// whether the read saved its image recorded for the backup step, and
// CurrentJob idle last (the worker ends; the write goes on from the window
// thread).
void EndBackupRead(Program& p, bool saved);
class JobResult;
// The one end of an operation whose job reported how it went (Succeeded,
// Failed, Rejected, Abandoned; app/jobs.h), after the family's own lines, in
// the order the operation declares (endTimestamp, switchOffAfterMark):
//   a read that is a backup's: the timestamp, then EndBackupRead;
//   Succeeded, Rejected: the timestamp first where declared, the supply off
//     and the end mark ('I', 'O') in the declared order, the timestamp after
//     the mark or the supply off where declared, then the link and the
//     image file closed, the controls enabled again, idle last;
//   Abandoned: outcome Failed, the timestamp, the supply off best effort, no
//     end mark, then closed as above;
//   Failed: the timestamp, then EndJob(p, false): the failure tail.
void EndJobWithResult(Program& p, const JobResult& result);
// The end mark of a transfer that runs on the window thread with no job
// (EDID's read and write), Succeeded or Rejected: 'I' or 'O' in the link's
// context as the transfer left it (none for a read that is a backup's),
// then the afterEndMark steps (a rejected transfer's red line), each once.
// The link stays open.
void MarkWindowTransfer(Program& p, const JobResult& result);
// The end of such a write: its mark (MarkWindowTransfer), then the link
// closed.
void EndWindowTransfer(Program& p, const JobResult& result);

// The end of a job body as a scope, made at the start of the body. End(success)
// ends the operation through EndJob, once; HandOn() records that the body
// hands the operation on without ending it (it named the next job). A body
// that leaves otherwise, its job still named in CurrentJob, has ended nothing:
// the scope logs a red line naming the job and ends the operation as a
// failure (EndJob(p, false): the supply off, the failure mark, the link and
// the image file closed, the controls enabled again, idle last).
// An operation that has ended already (CurrentJob idle: the family's own
// end, the end of a backup read, the failure path) is not ended again, and a
// body that leaves by an exception is left to the dispatcher, which ends the
// operation through FailOperation with that failure's own red line.
class JobEnd {
public:
    explicit JobEnd(Program& p);
    ~JobEnd();
    JobEnd(const JobEnd&) = delete;
    JobEnd& operator=(const JobEnd&) = delete;

    void End(bool success);
    void HandOn() { done_ = true; }

private:
    Program& p_;
    int exceptions_;
    bool done_ = false;
};

// Runs f; a JigNoAnswer, JigProtocolError or OperationStopped it throws ends
// the operation through FailOperation. Returns true when f returned normally.
template <class F>
bool RunGuarded(Program& p, F&& f);

}  // namespace zjig

#include "link/waits.h"

namespace zjig {
template <class F>
bool RunGuarded(Program& p, F&& f) {
    try {
        f();
        return true;
    } catch (const JigNoAnswer& e) {
        FailOperation(p, e);
    } catch (const JigProtocolError& e) {
        FailOperation(p, e);
    } catch (const OperationStopped& e) {
        FailOperation(p, e);
    }
    return false;
}
}  // namespace zjig
