#include "app/jobs.h"

#include <algorithm>
#include <optional>
#include <set>
#include <stdexcept>

#include "app/log.h"
#include "app/operation.h"
#include "app/program.h"

namespace zjig {

Jobs::~Jobs() {
    if (thread_.joinable()) thread_.join();
}

void Jobs::Register(std::string name, JobBody body) {
    std::lock_guard lock(m_);
    bodies_[std::move(name)] = std::move(body);
}

void Jobs::StartThread(Program& p) {
    std::unique_lock lock(m_);
    // The previous worker has set idle before anything new could start;
    // it may still be returning from its last step.
    idle_.wait(lock, [&] { return !running_; });
    if (thread_.joinable()) thread_.join();
    running_ = true;
    ++started_;
    // From here the worker owns the chip and the file.
    BeginTransfer(p);
    thread_ = std::thread([this, &p] { ReadThread(p); });
}

bool Jobs::Running() const {
    std::lock_guard lock(m_);
    return running_;
}

bool Jobs::WaitIdle(std::chrono::milliseconds limit) {
    std::unique_lock lock(m_);
    return idle_.wait_for(lock, limit, [&] { return !running_; });
}

int Jobs::ThreadsStarted() const {
    std::lock_guard lock(m_);
    return started_;
}

void Jobs::ReadThread(Program& p) {
    std::map<std::string, JobBody> bodies;
    {
        std::lock_guard lock(m_);
        bodies = bodies_;
    }
    // Runs the named job, then the one it chains to, and so on; a body's
    // result ends the operation or names the next job (a body without a
    // result does either itself). A job runs at most once in a chain.
    std::optional<std::string> job = p.CurrentJob.Get();
    std::set<std::string> ran;
    bool ranAny = false;
    while (job) {
        const auto row = bodies.find(*job);
        if (row == bodies.end() || !ran.insert(*job).second) break;
        ranAny = true;
        const std::string before = *job;
        try {
            RunGuarded(p, [&] {
                // Every body ends the operation or chains forward; one that
                // returns with its own job still named has done neither (and
                // would run again forever): the scope ends the operation as
                // a failure.
                JobEnd end(p);
                const JobResult result = row->second(p);
                switch (result.kind()) {
                    case JobResult::Kind::Own:
                        if (!p.CurrentJob.Is(before)) end.HandOn();
                        break;
                    case JobResult::Kind::Next:
                        end.HandOn();
                        p.CurrentJob.Set(result.next());
                        break;
                    case JobResult::Kind::HandedOn: end.HandOn(); break;
                    default:
                        end.HandOn();
                        EndJobWithResult(p, result);
                        break;
                }
            });
        } catch (const std::exception& e) {
            // A fault in a job body must not take the program down with it:
            // the job ends like any failed operation.
            FailOperation(p, e);
        }
        job = p.CurrentJob.Get();
    }
    if (job) {
        // The operation the window handler prepared ends as a failure.
        AppendLog(p,
                  std::string(ranAny ? "Internal error: no job follows " : "No job named ") + *job +
                      ".\n",
                  colors::Red);
        EndJob(p, false);
    }
    std::lock_guard lock(m_);
    running_ = false;
    idle_.notify_all();
}

void StartJob(Program& p, const std::string& name) {
    p.CurrentJob.Set(name);
    p.jobs.StartThread(p);
}

void LaunchJob(Program& p, const std::string& name, const std::function<void()>& start) {
    p.CurrentJob.Set(name);
    start();
    p.jobs.StartThread(p);
}

void WaitForJobEnd(Program& p) {
    // The handler's operation goes on after the wait: until then a request to
    // close the window is refused, also once the job has set idle.
    struct Waiting {
        std::atomic<bool>& flag;
        explicit Waiting(std::atomic<bool>& f) : flag(f) { flag = true; }
        ~Waiting() { flag = false; }
    } waiting(p.jobs.handlerWaiting_);
    p.ui.WaitForWorker([&](std::chrono::milliseconds limit) { return p.jobs.WaitIdle(limit); });
}

}  // namespace zjig
