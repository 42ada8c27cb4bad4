// The harness the transfer benchmarks share: a simulated JIG (its modules
// installed, the beep after the success mark 'I' set to 0, optionally the
// wire timing of 921600 baud, 8N1 and the simulator's USB latency per burst),
// the program on it, the family's job bodies wrapped so that the worker
// measures its own clock and processor time, one button press measured from
// the click to the end of the worker pass, and the table the benchmarks print.
//
// What a benchmark keeps for itself: the steps a technician takes before the
// press, which of its family's jobs are measured, the images, the check of the
// simulated flash and its title line.
//
// Processor times are per thread (CLOCK_THREAD_CPUTIME_ID): the window thread
// measured around the click and the wait for the end, the worker thread
// measured inside the job body. The simulator's firmware thread runs in the
// same process and is not counted; the process total (getrusage, which
// includes it) is printed for comparison.
//
// The simulator hands a timed byte to the host when the byte's arrival time
// has passed, through a timed wait; Linux lets such a wait oversleep by the
// thread's timer slack (50 us by default), about a tenth of the shortest
// exchange. A real driver wakes on the USB transfer's completion instead, so
// the program's two threads run with a timer slack of 1 ns
// (--default-slack keeps the default).
//
// --record runs the program with its record of the operations on (written to
// the run's folder) and --backup with the backup before every write, so that
// their cost shows against a run without them.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/family.h"
#include "app/jobs.h"
#include "app/program.h"
#include "bench/bench_ui.h"
#include "sim/sim_driver.h"
#include "sim/sim_jig.h"

namespace zjig::bench {

using Clock = std::chrono::steady_clock;

double ThreadCpuSeconds();
double ProcessCpuSeconds();
double Seconds(Clock::duration d);

// Sets the calling thread's timer slack to 1 ns unless --default-slack was
// given (ParseArgs sets it for the main thread, Measured for the worker).
void FineTimerSlack();
bool FineSlack();

// The command line every transfer benchmark takes: --repeat N,
// --default-slack, and the benchmark's own flags (Has). It sets the calling
// thread's timer slack.
struct Args {
    int repeat = 1;
    std::vector<std::string> flags;
    bool Has(std::string_view flag) const;
};
Args ParseArgs(int argc, char** argv, int defaultRepeat);

// A directory /tmp/<prefix>-XXXXXX, removed with everything in it at the end.
class TempDir {
public:
    explicit TempDir(const std::string& prefix);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    bool ok() const { return !path_.empty(); }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// What a benchmark's main starts with: its command line and its directory.
struct Session {
    Session(int argc, char** argv, int defaultRepeat, const std::string& tmpPrefix)
        : args(ParseArgs(argc, argv, defaultRepeat)), tmp(tmpPrefix) {}
    Args args;
    TempDir tmp;
    bool ok() const { return tmp.ok(); }
    const std::filesystem::path& dir() const { return tmp.path(); }
};

// A pseudo-random image of `size` bytes from the seed.
void WriteImage(const std::filesystem::path& path, size_t size, uint32_t seed);
std::vector<uint8_t> ReadFileBytes(const std::filesystem::path& path);
// Copies an example file of the source tree's data/ folder into dir.
void CopyDataFile(const std::string& name, const std::filesystem::path& dir);

// What the worker measures about itself inside a measured job body (the last
// measured job that ran).
struct WorkerClock {
    Clock::time_point start, end;
    double cpuStart = 0, cpuEnd = 0, floorStart = 0, floorEnd = 0;
};

// The simulated JIG, the driver it is plugged into, the user interface and
// the program with every subsystem registered (its data folder dir). With
// `wire` the wire timing is on; `prepare` is called on the simulated JIG
// before it is powered (the chip's model, its erase time); with `silentBeep`
// the JIG's beep after 'I' is set to 0 ms.
class Rig {
public:
    Rig(const std::filesystem::path& dir, bool wire,
        const std::function<void(sim::SimJig&)>& prepare = {}, bool silentBeep = true);
    ~Rig();
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;

    Program& p() { return *program_; }

    // The body wrapped in the worker's measurement.
    JobBody Measured(JobBody body);
    // Registers the family's job rows named in `names` (all rows when empty)
    // with their bodies wrapped in the measurement.
    void MeasureJobs(const Family& family, std::initializer_list<std::string_view> names = {});

    sim::SimJig jig;
    sim::SimDriver driver;
    BenchUi ui;
    WorkerClock worker;

private:
    std::optional<Program> program_;
};

struct Figures {
    double transferWall = 0;   // the measured job, start to end
    double transferFloor = 0;  // the wire's floor from the job's start to the end of the press
    double jobFloor = 0;       // the wire's floor from the job's start to its end
    double pressFloor = 0;     // the wire's floor of the whole press
    double workerCpu = 0;      // the worker's processor time inside the job
    double opWall = 0;         // the whole press, from the click to the end of the worker pass
    double programCpu = 0;     // window thread around the press + worker inside the job
    double processCpu = 0;     // the whole process over the press
    bool ok = false;           // the operation succeeded (and the benchmark's own check)
    std::string red;           // the red lines of the log
};

// Clicks READ or WRITE, waits for the worker pass to end (at most 5 minutes)
// and returns the figures.
Figures Press(Rig& rig, bool write);

// The runs of a benchmark: every operation with instant answers, then every
// operation with the wire timing on, `repeat` times each; `run` makes one
// (wire, index into operations) and `print` prints its row. True when every
// run succeeded.
using RunOne = std::function<Figures(bool wire, size_t operation)>;
using PrintOne = std::function<void(bool wire, const std::string& operation, const Figures&)>;
bool RunAll(int repeat, const std::vector<std::string>& operations, const RunOne& run,
            const PrintOne& print);

// RunAll with the transfer table: the timer oversleep line, the header and a
// PrintRow per run (opWidth wide enough for the longest operation).
bool RunTransferTable(int repeat, int opWidth, const std::vector<std::string>& operations,
                      const RunOne& run);

// Press, then the check that the file the operation wrote (a read) or wrote
// from (a write) holds what the simulated flash holds afterwards.
Figures PressAndCompare(Rig& rig, bool write,
                        const std::function<std::vector<uint8_t>(sim::SimJig&)>& flash);

// The figures of a run that could not reach the press: `what` and the red
// lines on stderr, ok false.
Figures NotReady(Rig& rig, const char* what);

// How late a 1 ms timed wait of this thread wakes on this machine (the
// simulator hands each timed answer to the host through such a wait).
void PrintTimerOversleep();

// The table of the transfer benchmarks: transfer wall/floor, worker cpu/wall,
// whole press wall, program cpu/wall, process cpu. opWidth is the width of
// the operation column.
void PrintHeader(int opWidth);
void PrintRow(bool wire, const std::string& operation, int opWidth, const Figures& f);

}  // namespace zjig::bench
