// ITE transfer benchmark: a read and a write-with-verify of a generic 128 KiB
// ITE chip and of the 0x8386 with 192 KiB, against the simulated JIG, with
// instant answers and with the wire timing on (921600 baud, 8N1, the
// simulator's USB latency per burst).
//
// For each run it prints:
//   transfer   the job that moves the data ("ITE_READ", or "ITE_WRITE" with
//              its register steps, erase, chunks and verification), from its
//              start to its end mark, less the job's fixed pauses (300 ms
//              before a read; 300 + 100 + 300 + 100 ms in a write): wall time,
//              the simulator's floor for the same traffic (USB latency per
//              burst plus 10 bit times per byte, both ways), wall/floor, and
//              the processor time of the worker thread over the whole job;
//   operation  the whole button press, from the click to the end of the
//              worker pass (link opening, dialog, identification, the chain
//              of jobs with all their pauses): wall time and the processor
//              time of the program's two threads.
// The simulated chip erase is given no time (it is the chip's, not traffic),
// and the JIG's beep after 'I' is 0 ms. Timer slack as in the ENE benchmark:
// 1 ns for the program's threads unless --default-slack.
//
// Usage: ite_transfer [--repeat N] [--default-slack]
#include <sys/prctl.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "app/jobs.h"
#include "app/main_form.h"
#include "app/program.h"
#include "bench/bench_ui.h"
#include "compose/subsystems.h"
#include "chips/ite/ite.h"
#include "sim/bench.h"
#include "sim/ite/sim_ite.h"
#include "sim/sim_driver.h"
#include "sim/sim_jig.h"

using namespace zjig;
using Clock = std::chrono::steady_clock;

namespace {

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

bool gFineSlack = true;

void FineTimerSlack() {
    if (gFineSlack) prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

using BenchUi = bench::BenchUi;

struct Figures {
    double transferWall = 0, transferFloor = 0, workerCpu = 0;
    double opWall = 0, programCpu = 0, processCpu = 0;
    bool ok = false;
    std::string red;
};

struct WorkerClock {
    Clock::time_point start, end;
    double cpuStart = 0, cpuEnd = 0, floorStart = 0, floorEnd = 0;
};

Figures RunOnce(bool timed, bool write, bool big, const std::filesystem::path& dir) {
    sim::SimJig jig;
    sim::InstallSimModules(jig);
    jig.beepDuration = std::chrono::milliseconds(0);
    auto& chip = sim::IteChip(jig);
    if (big) chip.Make8386();
    chip.SetEraseTime(std::chrono::milliseconds(0));
    if (timed) {
        sim::WireTiming t;
        t.enabled = true;
        jig.Serial()->SetTiming(t);
    }
    jig.PowerOn();
    sim::SimDriver driver;
    driver.Plug(jig.Serial());

    BenchUi ui;
    ui.savePath = (dir / "read.bin").string();
    ui.openPath = (dir / (big ? "image192.bin" : "image128.bin")).string();
    Program p(ui, driver, dir);
    RegisterSubsystems(p);
    WorkerClock wc;
    auto measured = [&](void (*body)(Program&)) {
        return [&wc, &jig, body](Program& q) {
            struct Stop {
                WorkerClock& wc;
                sim::SimJig& jig;
                ~Stop() {
                    wc.cpuEnd = ThreadCpuSeconds();
                    wc.end = Clock::now();
                    wc.floorEnd = jig.Serial()->FloorSeconds();
                }
            } stop{wc, jig};
            FineTimerSlack();
            wc.start = Clock::now();
            wc.cpuStart = ThreadCpuSeconds();
            wc.floorStart = jig.Serial()->FloorSeconds();
            body(q);
        };
    };
    for (const JobRow& row : IteFamily().jobs)
        if (row.name == "ITE_READ" || row.name == "ITE_WRITE")
            p.jobs.Register(row.order, row.name, row.matchContains,
                            measured(row.name == "ITE_READ" ? IteReadJob : IteWriteJob));
    FormCreate(p);
    // The ITE mode, the example list's first line (the bench's board), a
    // 30-contact cable, the settings sent.
    std::filesystem::copy_file(std::filesystem::path(ZJIG_SOURCE_DIR) / "data" / "MB connection ITE.txt",
                               dir / "MB connection ITE.txt",
                               std::filesystem::copy_options::overwrite_existing);
    SelectMode(p, "ITE  (IT8XXX)");
    p.form.SetItemIndex("ComboBox_MB", 1);
    Fire(p, Event::ComboBox_MBClick);
    p.form.SetItemIndex("ComboBox_FFC", 6);  // "30 pin"
    Fire(p, Event::ComboBox_FFCClick);
    Fire(p, Event::BitBtn_SendSettingsClick);
    if (!p.SettingsSent) {
        std::fprintf(stderr, "the settings were not accepted:\n%s", ui.Red().c_str());
        return {};
    }

    jig.Serial()->ResetFloor();
    const double process0 = ProcessCpuSeconds();
    const double window0 = ThreadCpuSeconds();
    const auto t0 = Clock::now();
    write ? BitBtn_WRITEClick(p) : BitBtn_READClick(p);
    p.jobs.WaitIdle(std::chrono::minutes(5));
    const auto t1 = Clock::now();
    const double window1 = ThreadCpuSeconds();
    const double process1 = ProcessCpuSeconds();

    const double pauses = write ? 0.8 : 0.3;
    Figures f;
    f.opWall = Seconds(t1 - t0);
    f.transferWall = Seconds(wc.end - wc.start) - pauses;
    f.transferFloor = wc.floorEnd - wc.floorStart;
    f.workerCpu = wc.cpuEnd - wc.cpuStart;
    f.programCpu = (window1 - window0) + f.workerCpu;
    f.processCpu = process1 - process0;
    f.ok = p.op.outcome == Outcome::Succeeded;
    f.red = ui.Red();
    const auto flash = chip.Flash();
    std::ifstream in(write ? *ui.openPath : *ui.savePath, std::ios::binary);
    std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), {});
    f.ok = f.ok && file == flash;
    driver.UnplugAll();
    return f;
}

// How late a 1 ms timed wait of this thread wakes on this machine (the
// simulator hands each timed answer to the host through such a wait; a read
// has two per block, a write-with-verify three per block in all).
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

std::string Ratio(double a, double b) {
    if (b <= 0) return "     n/a";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%8.4f", a / b);
    return buf;
}


void WriteImage(const std::filesystem::path& path, size_t size, uint32_t x) {
    std::vector<uint8_t> image(size);
    for (auto& b : image) b = static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 24);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
}

}  // namespace

int main(int argc, char** argv) {
    int repeat = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--repeat") == 0 && i + 1 < argc) repeat = std::atoi(argv[++i]);
        if (std::strcmp(argv[i], "--default-slack") == 0) gFineSlack = false;
    }
    FineTimerSlack();
    char tmpl[] = "/tmp/zjig-ite-bench-XXXXXX";
    if (!mkdtemp(tmpl)) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::filesystem::path dir = tmpl;
    WriteImage(dir / "image128.bin", 131072, 12345);
    WriteImage(dir / "image192.bin", 196608, 54321);

    std::printf("ITE transfer benchmark: generic chip 131072 bytes, 0x8386 196608 bytes, simulated "
                "JIG, erase 0 ms, beep 0 ms, timer slack %s\n",
                gFineSlack ? "1 ns" : "default");
    PrintTimerOversleep();
    std::printf("%-8s %-19s | %-40s | %-28s | %s\n", "answers", "operation",
                "transfer: wall_ms floor_ms wall/floor", "worker cpu_ms cpu/wall",
                "whole press: wall_ms prog_cpu_ms cpu/wall (process cpu_ms)");
    bool allOk = true;
    for (bool timed : {false, true}) {
        for (bool big : {false, true}) {
            for (bool write : {false, true}) {
                for (int r = 0; r < repeat; ++r) {
                    Figures f = RunOnce(timed, write, big, dir);
                    allOk = allOk && f.ok;
                    const std::string op =
                        std::string(big ? "192K " : "128K ") + (write ? "write+verify" : "read");
                    std::printf("%-8s %-19s | %9.1f %8.1f %s           | %9.2f %8.4f       | %9.1f %8.2f %8.4f (%8.1f)%s\n",
                                timed ? "wire" : "instant", op.c_str(), f.transferWall * 1e3,
                                f.transferFloor * 1e3, Ratio(f.transferWall, f.transferFloor).c_str(),
                                f.workerCpu * 1e3,
                                f.transferWall > 0 ? f.workerCpu / f.transferWall : 0.0,
                                f.opWall * 1e3, f.programCpu * 1e3,
                                f.opWall > 0 ? f.programCpu / f.opWall : 0.0, f.processCpu * 1e3,
                                f.ok ? "" : ("  FAILED " + f.red).c_str());
                    std::fflush(stdout);
                }
            }
        }
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return allOk ? 0 : 1;
}
