// The worker thread and its jobs.
//
// A window handler prepares an operation, names the job in CurrentJob and
// starts a new worker (StartJob). The worker runs the body registered under
// that name; a body either finishes (sets idle) or chains by naming the
// next job, which the same worker runs next. A chain never comes back to a
// job it has run. A body that returns having done neither, a chain to a job
// without a body and a job without a body end the operation as a failure
// (a red line, then EndJob(p, false)); a fault a body throws ends it through
// FailOperation.
#pragma once

#include <chrono>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zjig {

struct Program;

using JobBody = std::function<void(Program&)>;

class Jobs {
public:
    Jobs() = default;
    ~Jobs();
    Jobs(const Jobs&) = delete;
    Jobs& operator=(const Jobs&) = delete;

    // Adds a job to the table under its name; a name registered again gets
    // the new body.
    void Register(std::string name, JobBody body);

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
// Waits on the window thread until no worker runs (a window handler whose
// operation goes on after a job: the backup before a write); the windows keep
// being drawn meanwhile and take no input.
void WaitForJobEnd(Program& p);

}  // namespace zjig
