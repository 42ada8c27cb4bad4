// Measures the keyboard test on the simulated JIG with wire timing: the scan
// rate on an idle keyboard and the processor time it costs, the processor
// time while the JIG is silent, and how long "Exit", an unplugged JIG and a
// silent JIG take to end the test.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <thread>

#include "bench/bench_ui.h"
#include "app/main_form.h"
#include "app/program.h"
#include "compose/subsystems.h"
#include "keyboard/keyboard_test.h"
#include "sim/bench.h"
#include "sim/keyboard/sim_keyboard.h"
#include "sim/sim_driver.h"
#include "sim/sim_jig.h"

using namespace zjig;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

using QuietUi = bench::BenchUi;

// Adds user and system time of the whole process, all threads included, so a difference between
// two calls is the CPU spent over that wall interval.
double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Builds one simulated bench: a JIG with wire timing on, powered and plugged into the simulated
// driver, then a composed Program. The timing is set before PowerOn and the driver is plugged
// before the Program is built on it.
struct Bench {
    Bench() {
        jig = std::make_unique<sim::SimJig>();
        sim::InstallSimModules(*jig);
        jig->Serial()->SetTiming(sim::WireTiming{.enabled = true});
        jig->PowerOn();
        driver.Plug(jig->Serial());
        program = std::make_unique<Program>(ui, driver, std::filesystem::temp_directory_path());
        ComposeProgram(*program);
        kb().Reset();
    }
    ~Bench() {
        // Asks the keyboard test to stop and waits up to 100 ms, at most 100 times (about 10 s in
        // all). The Program is released before the JIG it reaches through the driver.
        for (int i = 0; i < 100 && !program->jobs.WaitIdle(100ms); ++i) StopKeyboardTest(*program);
        program.reset();
        jig.reset();
    }
    sim::SimKeyboard& kb() { return sim::Keyboard(*jig); }
    void Start() {
        // Counts the scans before choosing the mode and waits up to 2 s for one more, so a
        // measurement starts with the test already scanning.
        const auto before = kb().Scans();
        SelectMode(*program, "Keyboard test");
        kb().WaitForScans(before + 1, 2s);
    }
    // Time from `act` to the end of the job.
    template <class F>
    double TimeToEnd(F act) {
        const auto t0 = Clock::now();
        act();
        // Waits at most 10 s, so a test that does not end reads as about 10000 ms.
        program->jobs.WaitIdle(10s);
        return Ms(Clock::now() - t0);
    }

    QuietUi ui;
    sim::SimDriver driver;
    std::unique_ptr<sim::SimJig> jig;
    std::unique_ptr<Program> program;
};

}  // namespace

int main() {
    {
        Bench b;
        b.Start();
        const auto scans0 = b.kb().Scans();
        const double cpu0 = CpuSeconds();
        const auto t0 = Clock::now();
        std::this_thread::sleep_for(2s);
        // Wall time in seconds, so scans / wall is reports per second and cpu / wall a share of
        // one core; 0.04 s of CPU over 2.0 s prints 2.0%.
        const double wall = Ms(Clock::now() - t0) / 1000;
        const double cpu = CpuSeconds() - cpu0;
        const auto scans = b.kb().Scans() - scans0;
        std::printf("idle keyboard: %.0f scan reports/s, process CPU %.1f%% of one core\n",
                    scans / wall, 100 * cpu / wall);
        std::printf("Exit on an idle keyboard ends the test in %.1f ms\n",
                    b.TimeToEnd([&] { StopKeyboardTest(*b.program); }));
    }
    {
        Bench b;
        // No scan delay and the key at (3, 9) held closed. The buzzer is turned off and 200 ms are
        // left to settle before counting reports over 2 s.
        b.kb().SetScanTime(std::chrono::microseconds(0));
        b.kb().ClosePermanently(3, 9);
        b.Start();
        SetKeyboardBuzzerOff(*b.program, true);
        std::this_thread::sleep_for(200ms);
        const auto scans0 = b.kb().Scans();
        std::this_thread::sleep_for(2s);
        std::printf("key held, buzzer off: %.1f reports/s (one 100 ms pause per change)\n",
                    (b.kb().Scans() - scans0) / 2.0);
    }
    {
        Bench b;
        b.kb().SetAnswering(false);
        b.Start();
        // The first 100 ms of the silent test are left out, so starting the test is not counted in
        // the 500 ms CPU sample.
        std::this_thread::sleep_for(100ms);
        const double cpu0 = CpuSeconds();
        std::this_thread::sleep_for(500ms);
        std::printf("silent JIG: process CPU %.1f%% of one core while waiting\n",
                    100 * (CpuSeconds() - cpu0) / 0.5);
        std::printf("Exit while no report comes ends the test in %.1f ms\n",
                    b.TimeToEnd([&] { StopKeyboardTest(*b.program); }));
    }
    {
        Bench b;
        b.Start();
        std::this_thread::sleep_for(200ms);
        std::printf("unplugged JIG ends the test in %.1f ms\n",
                    b.TimeToEnd([&] { b.jig->Serial()->Unplug(); }));
    }
    {
        Bench b;
        b.Start();
        std::this_thread::sleep_for(200ms);
        // Silence starts after the test is running, and the time to end is printed beside the
        // watchdog limit it should be near.
        std::printf("silent JIG ends the test in %.1f ms (watchdog %u ms)\n",
                    b.TimeToEnd([&] { b.kb().SetAnswering(false); }), kKeyboardWatchdogMs);
    }
    return 0;
}
