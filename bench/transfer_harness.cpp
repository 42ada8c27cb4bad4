/*
 * Times a benchmark's jobs against the simulated JIG and prints the figures. ParseArgs sets
 * globals for timer slack, record and backup, which FineTimerSlack and each Rig read later, so it
 * must run before any Rig is built. A Rig builds the simulated JIG, driver and Program.
 * MeasureJobs registers chosen family jobs wrapped by Measured, which stamps the worker's wall
 * clock, thread CPU and serial floor into rig.worker at the job's start and end. Press resets the
 * floor, starts a read or write, waits for idle and turns those stamps into Figures. RunAll and
 * RunTransferTable repeat this per answer mode and operation.
 */
#include "bench/transfer_harness.h"

#include <sys/prctl.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>

#include "app/main_form.h"
#include "compose/subsystems.h"
#include "sim/bench.h"

namespace zjig::bench {

namespace {

bool gFineSlack = true;
// --record: the program keeps its record of the operations (in the run's
// folder); --backup: WRITE reads the chip into a backup first.
bool gRecord = false;
bool gBackup = false;

// Keeps an 8-character field: "n/a" when the divisor is zero or negative, otherwise the ratio,
// e.g. 0.5 / 0.25 prints "  2.0000".
std::string Ratio(double a, double b) {
    if (b <= 0) return "     n/a";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%8.4f", a / b);
    return buf;
}

}  // namespace

// Counts only the calling thread's CPU. That is why it is read inside Measured for the worker and
// in Press for the window thread.
double ThreadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

double ProcessCpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    auto s = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec * 1e-6; };
    return s(u.ru_utime) + s(u.ru_stime);
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// PR_SET_TIMERSLACK applies only to the calling thread. It is called from ParseArgs for the main
// thread and again at the start of each measured job.
void FineTimerSlack() {
    if (gFineSlack) prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
}

bool FineSlack() { return gFineSlack; }

bool Args::Has(std::string_view flag) const {
    return std::find(flags.begin(), flags.end(), flag) != flags.end();
}

// --repeat is taken by atoi and not bounded. Unrecognized arguments are kept in flags for Has. The
// slack is applied after the loop, so --default-slack works wherever it stands.
Args ParseArgs(int argc, char** argv, int defaultRepeat) {
    Args a;
    a.repeat = defaultRepeat;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--repeat") == 0 && i + 1 < argc)
            a.repeat = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--default-slack") == 0)
            gFineSlack = false;
        else if (std::strcmp(argv[i], "--record") == 0)
            gRecord = true;
        else if (std::strcmp(argv[i], "--backup") == 0)
            gBackup = true;
        else
            a.flags.emplace_back(argv[i]);
    }
    FineTimerSlack();
    return a;
}

// mkdtemp replaces the six X's in place. On failure path_ stays empty and the destructor removes
// nothing.
TempDir::TempDir(const std::string& prefix) {
    std::string tmpl = "/tmp/" + prefix + "-XXXXXX";
    if (mkdtemp(tmpl.data()))
        path_ = tmpl;
    else
        std::perror("mkdtemp");
}

TempDir::~TempDir() {
    if (path_.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

void WriteImage(const std::filesystem::path& path, size_t size, uint32_t seed) {
    std::vector<uint8_t> image(size);
    uint32_t x = seed;
    // A linear congruential sequence keeping the top byte of each state, so the same seed always
    // gives the same image.
    for (auto& b : image) b = static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 24);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(image.data()),
              static_cast<std::streamsize>(image.size()));
}

std::vector<uint8_t> ReadFileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A missing or unreadable file yields an empty vector, which then never matches a nonempty
    // flash.
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), {});
}

void CopyDataFile(const std::string& name, const std::filesystem::path& dir) {
    std::filesystem::copy_file(std::filesystem::path(ZJIG_SOURCE_DIR) / "data" / name, dir / name,
                               std::filesystem::copy_options::overwrite_existing);
}

// The prepare hook runs after the modules are installed and the beep is silenced, but before
// PowerOn. Record and backup follow the flags parsed by ParseArgs.
Rig::Rig(const std::filesystem::path& dir, bool wire,
         const std::function<void(sim::SimJig&)>& prepare, bool silentBeep) {
    sim::InstallSimModules(jig);
    if (silentBeep) jig.beepDuration = std::chrono::milliseconds(0);
    if (prepare) prepare(jig);
    if (wire) {
        sim::WireTiming t;
        t.enabled = true;
        jig.Serial()->SetTiming(t);
    }
    jig.PowerOn();
    driver.Plug(jig.Serial());
    program_.emplace(ui, driver, dir);
    if (gRecord) program_->record.Start(dir / "record");
    program_->backup.enabled = gBackup;
    program_->backup.folder = dir / "backups";
    RegisterSubsystems(*program_);
}

Rig::~Rig() { driver.UnplugAll(); }

JobBody Rig::Measured(JobBody body) {
    // Stop's destructor takes the end stamps however the body returns. Each measured job
    // overwrites rig.worker, so Press sees the last job that ran.
    return [this, body = std::move(body)](Program& q) -> JobResult {
        struct Stop {
            Rig& rig;
            ~Stop() {
                rig.worker.cpuEnd = ThreadCpuSeconds();
                rig.worker.end = Clock::now();
                rig.worker.floorEnd = rig.jig.Serial()->FloorSeconds();
            }
        } stop{*this};
        FineTimerSlack();
        worker.start = Clock::now();
        worker.cpuStart = ThreadCpuSeconds();
        worker.floorStart = jig.Serial()->FloorSeconds();
        return body(q);
    };
}

void Rig::MeasureJobs(const Family& family, std::initializer_list<std::string_view> names) {
    for (const JobRow& row : family.jobs) {
        // An empty name list measures every job of the family.
        if (names.size() != 0 && std::find(names.begin(), names.end(), row.name) == names.end())
            continue;
        p().jobs.Register(row.name, Measured(row.body));
    }
}

Figures Press(Rig& rig, bool write) {
    Program& p = rig.p();
    // The floor restarts at each press. transferFloor runs from the job's start to the end of the
    // press, jobFloor only to the job's end, and pressFloor covers the whole press.
    rig.jig.Serial()->ResetFloor();
    const double process0 = ProcessCpuSeconds();
    const double window0 = ThreadCpuSeconds();
    const auto t0 = Clock::now();
    write ? StartWrite(p) : StartRead(p);
    p.jobs.WaitIdle(std::chrono::minutes(5));
    const auto t1 = Clock::now();
    const double window1 = ThreadCpuSeconds();
    const double process1 = ProcessCpuSeconds();
    const double floor = rig.jig.Serial()->FloorSeconds();

    const WorkerClock& wc = rig.worker;
    Figures f;
    f.opWall = Seconds(t1 - t0);
    f.transferWall = Seconds(wc.end - wc.start);
    f.transferFloor = floor - wc.floorStart;
    f.jobFloor = wc.floorEnd - wc.floorStart;
    f.pressFloor = floor;
    f.workerCpu = wc.cpuEnd - wc.cpuStart;
    // programCpu is the window thread's CPU over the press plus the worker's over the measured
    // job. Other threads appear only in processCpu.
    f.programCpu = (window1 - window0) + f.workerCpu;
    f.processCpu = process1 - process0;
    f.ok = p.op.outcome == Outcome::Succeeded;
    f.red = rig.ui.Red();
    return f;
}

// Makes 500 timed waits of 1 ms on a condition variable nobody signals and records how late each
// wakes, in µs. The median is element 250 and p90 is element 450 of the sorted list.
void PrintTimerOversleep() {
    std::mutex m;
    std::condition_variable cv;
    std::vector<double> late;
    for (int i = 0; i < 500; ++i) {
        std::unique_lock lock(m);
        const auto at = Clock::now() + std::chrono::milliseconds(1);
        cv.wait_until(lock, at);
        late.push_back(std::chrono::duration<double, std::micro>(Clock::now() - at).count());
    }
    std::sort(late.begin(), late.end());
    double sum = 0;
    for (double x : late) sum += x;
    std::printf("timer oversleep of a 1 ms wait here: median %.1f us, mean %.1f us, p90 %.1f us\n",
                late[late.size() / 2], sum / static_cast<double>(late.size()),
                late[late.size() * 9 / 10]);
}

Figures PressAndCompare(Rig& rig, bool write,
                        const std::function<std::vector<uint8_t>(sim::SimJig&)>& flash) {
    Figures f = Press(rig, write);
    const std::optional<std::string>& file = write ? rig.ui.openPath : rig.ui.savePath;
    // A write is checked by comparing the opened image with the simulated flash, a read by
    // comparing the saved file. A missing path counts as failure.
    f.ok = f.ok && file && ReadFileBytes(*file) == flash(rig.jig);
    return f;
}

Figures NotReady(Rig& rig, const char* what) {
    std::fprintf(stderr, "%s:\n%s", what, rig.ui.Red().c_str());
    return {};
}

// Runs every instant run first, then every wire run. A failure does not stop later runs, and each
// row is flushed as soon as it is printed.
bool RunAll(int repeat, const std::vector<std::string>& operations, const RunOne& run,
            const PrintOne& print) {
    bool allOk = true;
    for (bool wire : {false, true}) {
        for (size_t op = 0; op < operations.size(); ++op) {
            for (int r = 0; r < repeat; ++r) {
                const Figures f = run(wire, op);
                allOk = allOk && f.ok;
                print(wire, operations[op], f);
                std::fflush(stdout);
            }
        }
    }
    return allOk;
}

bool RunTransferTable(int repeat, int opWidth, const std::vector<std::string>& operations,
                      const RunOne& run) {
    PrintTimerOversleep();
    PrintHeader(opWidth);
    return RunAll(repeat, operations, run,
                  [opWidth](bool wire, const std::string& operation, const Figures& f) {
                      PrintRow(wire, operation, opWidth, f);
                  });
}

void PrintHeader(int opWidth) {
    std::printf("%-8s %-*s | %-40s | %-28s | %s\n", "answers", opWidth, "operation",
                "transfer: wall_ms floor_ms wall/floor", "worker cpu_ms cpu/wall",
                "whole press: wall_ms prog_cpu_ms cpu/wall (process cpu_ms)");
}

void PrintRow(bool wire, const std::string& operation, int opWidth, const Figures& f) {
    std::printf(
        "%-8s %-*s | %9.1f %8.1f %s           | %9.2f %8.4f       | %9.1f %8.2f %8.4f (%8.1f)%s\n",
        wire ? "wire" : "instant", opWidth, operation.c_str(), f.transferWall * 1e3,
        f.transferFloor * 1e3, Ratio(f.transferWall, f.transferFloor).c_str(), f.workerCpu * 1e3,
        f.transferWall > 0 ? f.workerCpu / f.transferWall : 0.0, f.opWall * 1e3, f.programCpu * 1e3,
        f.opWall > 0 ? f.programCpu / f.opWall : 0.0, f.processCpu * 1e3,
        f.ok ? "" : ("  FAILED " + f.red).c_str());
    std::fflush(stdout);
}

}  // namespace zjig::bench
