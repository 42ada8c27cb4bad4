// The worker thread and its jobs.
//
// A window handler prepares an operation and starts its job (LaunchJob, or
// StartJob for a job with no start frame). The worker runs the body
// registered under that name. A family's body returns a JobResult: the
// engine ends the operation (Succeeded, Failed: EndJobWithResult), names and
// runs the next job of a chain in the same worker (Next), or leaves the
// operation to the step it was handed to (HandedOn). A body registered
// without a result (the keyboard test, the firmware update) ends its
// operation or names the next job itself. A chain never comes back to a job
// it has run. A body that returns having done none of these, a chain to a
// job without a body and a job without a body end the operation as a
// failure (a red line, then EndJob(p, false)); a fault a body throws ends it
// through FailOperation.
#pragma once

#include <chrono>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace zjig {

struct Program;

// How a job body ended, for the engine to act on.
class JobResult {
public:
    enum class Kind {
        // The transfer ran to its end and its result is good: the end mark 'I'.
        Succeeded,
        // A failure the JIG reported or a stream out of protocol, the red
        // line logged: the failure tail (the supply off and the failure mark
        // 'O' best effort, within one short limit).
        Failed,
        // The transfer ran to its end, yet the chip's answer is not good (a
        // status byte, a verification difference): the end of a good
        // transfer in its order, with the failure mark 'O'.
        Rejected,
        // The JIG has left the protocol's loop: no end mark follows; the
        // supply off best effort.
        Abandoned,
        Next,      // the engine names the next job and runs it
        HandedOn,  // the operation goes on elsewhere (a backup read's write)
        Own,       // a body without a result: it ended or chained itself
    };
    static JobResult Succeeded() { return JobResult(Kind::Succeeded); }
    static JobResult Failed() { return JobResult(Kind::Failed); }
    static JobResult Rejected() { return JobResult(Kind::Rejected); }
    static JobResult Abandoned() { return JobResult(Kind::Abandoned); }
    // Succeeded or Failed.
    static JobResult Ended(bool success) { return success ? Succeeded() : Failed(); }
    // Succeeded or Rejected.
    static JobResult Verdict(bool good) { return good ? Succeeded() : Rejected(); }
    static JobResult Next(std::string job) { return JobResult(Kind::Next, std::move(job)); }
    static JobResult HandedOn() { return JobResult(Kind::HandedOn); }
    static JobResult Own() { return JobResult(Kind::Own); }

    Kind kind() const { return kind_; }
    // The job a Next result names.
    const std::string& next() const { return next_; }

private:
    explicit JobResult(Kind kind, std::string next = {}) : kind_(kind), next_(std::move(next)) {}
    Kind kind_;
    std::string next_;
};

using JobBody = std::function<JobResult(Program&)>;

// A body without a result (it ends its operation or names the next job
// itself) as a JobBody.
template <class F>
requires std::is_void_v<std::invoke_result_t<F&, Program&>> JobBody OwnEndBody(F body) {
    return [body = std::move(body)](Program& p) mutable {
        body(p);
        return JobResult::Own();
    };
}

class Jobs {
public:
    Jobs() = default;
    ~Jobs();
    Jobs(const Jobs&) = delete;
    Jobs& operator=(const Jobs&) = delete;

    // Adds a job to the table under its name; a name registered again gets
    // the new body.
    void Register(std::string name, JobBody body);
    // A body that ends its operation or names the next job itself.
    template <class F>
    requires std::is_void_v<std::invoke_result_t<F&, Program&>>
    void Register(std::string name, F body) {
        Register(std::move(name), OwnEndBody(std::move(body)));
    }

    // Starts a fresh worker thread that runs the dispatcher. CurrentJob must
    // already name the job (StartJob does both).
    void StartThread(Program& p);
    // True while a worker thread runs (from its start to its last step).
    bool Running() const;
    // Waits until no worker runs; false when the time passed first.
    bool WaitIdle(std::chrono::milliseconds limit);
    // Number of worker threads started so far.
    int ThreadsStarted() const;
    // True while the window thread waits in WaitForJobEnd for a job of the
    // operation it goes on with (a backup read before the write, an
    // identification before the write's job): between those jobs CurrentJob
    // is idle for a moment, yet the operation has not ended.
    bool HandlerWaiting() const { return handlerWaiting_.load(); }

private:
    void ReadThread(Program& p);

    std::map<std::string, JobBody> bodies_;
    mutable std::mutex m_;
    std::condition_variable idle_;
    bool running_ = false;
    int started_ = 0;
    std::thread thread_;
    std::atomic<bool> handlerWaiting_{false};
    friend void WaitForJobEnd(Program& p);
};

// Sets CurrentJob to name and starts a worker thread for it.
void StartJob(Program& p, const std::string& name);
// Starts a job with its start (window thread, link open): CurrentJob names
// the job, `start` logs the job's first lines and sends what starts it on
// the JIG (the stream command), then the worker starts and owns the link.
// The frame goes out before the worker starts, so that a worker failing at
// once never sends its failure mark ahead of it (the driver keeps the first
// block until the worker reads it).
void LaunchJob(Program& p, const std::string& name, const std::function<void()>& start);
// Waits on the window thread until no worker runs (a window handler whose
// operation goes on after a job: the backup before a write); the windows keep
// being drawn meanwhile and take no input.
void WaitForJobEnd(Program& p);

}  // namespace zjig
