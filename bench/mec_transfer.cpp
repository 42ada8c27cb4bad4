// MEC transfer benchmark: a READ of the 256 KiB flash array and a WRITE of it
// (erase, write, verify) against the simulated MEC, with instant answers and
// with the wire timing on (921600 baud, 8N1, the simulator's USB latency per
// burst).
//
// For each run it prints, for the job (from the worker's start to the end of
// its last step):
//   wall       the job's wall time;
//   floor      the simulator's floor for the same traffic (USB latency per
//              burst plus 10 bit times per byte, both ways);
//   pauses     the job's fixed pauses (100 ms between the erase and the write
//              and between the write and the verification);
//   (wall - pauses) / floor;
//   cpu        the worker thread's processor time and cpu/wall.
// The chip's page erase is set to take no time, so the erase costs one word
// write and one status read per 2048-byte page; the JIG's beep after 'I' is
// 0 ms. The program's threads run with a timer slack of 1 ns (see
// ene_transfer.cpp for why).
//
// Usage: mec_transfer [--repeat N]
#include <sys/prctl.h>
#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/main_form.h"
#include "app/program.h"
#include "bench/bench_ui.h"
#include "chips/mec/mec.h"
#include "compose/subsystems.h"
#include "sim/bench.h"
#include "sim/mec/sim_mec.h"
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

void FineTimerSlack() { prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL); }

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

struct Figures {
    double wall = 0, floor = 0, cpu = 0;
    bool ok = false;
    std::string red;
};

struct WorkerClock {
    Clock::time_point start, end;
    double cpuStart = 0, cpuEnd = 0, floorStart = 0;
};

Figures RunOnce(bool timed, bool write, const std::filesystem::path& dir) {
    sim::SimJig jig;
    sim::InstallSimModules(jig);
    jig.beepDuration = std::chrono::milliseconds(0);
    sim::MecChip(jig).SetPageEraseTime(std::chrono::microseconds(0));
    if (timed) {
        sim::WireTiming t;
        t.enabled = true;
        jig.Serial()->SetTiming(t);
    }
    jig.PowerOn();
    sim::SimDriver driver;
    driver.Plug(jig.Serial());

    bench::BenchUi ui;
    ui.savePath = (dir / "read.bin").string();
    ui.openPath = (dir / "image.bin").string();
    Program p(ui, driver, dir);
    RegisterSubsystems(p);
    WorkerClock wc;
    for (const JobRow& row : MecFamily().jobs) {
        JobBody body = row.body;
        p.jobs.Register(row.order, row.name, row.matchContains, [&wc, &jig, body](Program& q) {
            struct Stop {
                WorkerClock& wc;
                ~Stop() {
                    wc.cpuEnd = ThreadCpuSeconds();
                    wc.end = Clock::now();
                }
            } stop{wc};
            FineTimerSlack();
            wc.start = Clock::now();
            wc.cpuStart = ThreadCpuSeconds();
            wc.floorStart = jig.Serial()->FloorSeconds();
            body(q);
        });
    }
    FormCreate(p);
    std::filesystem::copy_file(std::filesystem::path(ZJIG_SOURCE_DIR) / "data" / kMecListFile,
                               dir / kMecListFile,
                               std::filesystem::copy_options::overwrite_existing);
    SelectMode(p, "MEC JTAG");
    p.form.SetItemIndex("ComboBox_MEC_CHIP", 1);  // the 256 KiB example chip
    Fire(p, Event::ComboBox_MEC_CHIPClick);
    p.form.SetItemIndex("ComboBox_MEC_flash_info", 0);

    write ? BitBtn_WRITEClick(p) : BitBtn_READClick(p);
    p.jobs.WaitIdle(std::chrono::minutes(5));

    Figures f;
    f.wall = Seconds(wc.end - wc.start);
    f.floor = jig.Serial()->FloorSeconds() - wc.floorStart;
    f.cpu = wc.cpuEnd - wc.cpuStart;
    f.ok = p.op.outcome == Outcome::Succeeded;
    f.red = ui.Red();
    std::ifstream in(dir / (write ? "image.bin" : "read.bin"), std::ios::binary);
    std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), {});
    f.ok = f.ok && file == sim::MecChip(jig).Flash();
    driver.UnplugAll();
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    int repeat = 3;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--repeat") == 0 && i + 1 < argc) repeat = std::atoi(argv[++i]);
    FineTimerSlack();
    char tmpl[] = "/tmp/zjig-mec-bench-XXXXXX";
    if (!mkdtemp(tmpl)) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::filesystem::path dir = tmpl;
    {
        std::vector<uint8_t> image(sim::kSimMecFlashSize);
        uint32_t x = 12345;
        for (auto& b : image) b = static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 24);
        std::ofstream out(dir / "image.bin", std::ios::binary);
        out.write(reinterpret_cast<const char*>(image.data()),
                  static_cast<std::streamsize>(image.size()));
    }
    std::printf("MEC transfer benchmark: 262144-byte flash array (read: 256 blocks of 1024; "
                "write: 128 page erases, 512 blocks of 512, verify 256 blocks of 1024), "
                "simulated JIG, page erase 0 ms, beep 0 ms\n");
    std::printf("%-8s %-19s | %9s %9s %9s %16s | %9s %8s\n", "answers", "job", "wall_ms",
                "floor_ms", "pauses_ms", "(wall-pause)/flr", "cpu_ms", "cpu/wall");
    bool allOk = true;
    for (bool timed : {false, true}) {
        for (bool write : {false, true}) {
            for (int r = 0; r < repeat; ++r) {
                const Figures f = RunOnce(timed, write, dir);
                allOk = allOk && f.ok;
                const double pauses = write ? 0.2 : 0.0;
                char ratio[32] = "n/a";
                if (f.floor > 0) std::snprintf(ratio, sizeof ratio, "%.4f", (f.wall - pauses) / f.floor);
                std::printf("%-8s %-19s | %9.1f %9.1f %9.1f %16s | %9.2f %8.4f%s\n",
                            timed ? "wire" : "instant",
                            write ? "erase+write+verify" : "read", f.wall * 1e3, f.floor * 1e3,
                            pauses * 1e3, ratio, f.cpu * 1e3, f.wall > 0 ? f.cpu / f.wall : 0.0,
                            f.ok ? "" : ("  FAILED " + f.red).c_str());
                std::fflush(stdout);
            }
        }
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return allOk ? 0 : 1;
}
