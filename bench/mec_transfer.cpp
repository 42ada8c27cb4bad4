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
// bench/transfer_harness.h for why).
//
// Usage: mec_transfer [--repeat N] [--default-slack]
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "bench/mec_rig.h"

using namespace zjig;

namespace {

bench::Figures RunOnce(bool timed, bool write, const std::filesystem::path& dir) {
    bench::Rig rig(dir, timed, bench::MecWithoutEraseTime());
    Program& p = rig.p();
    rig.ui.savePath = (dir / "read.bin").string();
    rig.ui.openPath = (dir / "image.bin").string();
    rig.MeasureJobs(MecFamily());
    bench::ChooseMecExampleChip(p, dir);

    return bench::PressAndCompare(rig, write,
                                  [](sim::SimJig& jig) { return sim::MecChip(jig).Flash(); });
}

}  // namespace

int main(int argc, char** argv) {
    const bench::Session s(argc, argv, 3, "zjig-mec-bench");
    if (!s.ok()) return 1;
    const std::filesystem::path& dir = s.dir();
    bench::WriteImage(dir / "image.bin", sim::kSimMecFlashSize, 12345);
    std::printf(
        "MEC transfer benchmark: 262144-byte flash array (read: 256 blocks of 1024; "
        "write: 128 page erases, 512 blocks of 512, verify 256 blocks of 1024), "
        "simulated JIG, page erase 0 ms, beep 0 ms\n");
    std::printf("%-8s %-19s | %9s %9s %9s %16s | %9s %8s\n", "answers", "job", "wall_ms",
                "floor_ms", "pauses_ms", "(wall-pause)/flr", "cpu_ms", "cpu/wall");
    const bool ok = bench::RunAll(
        s.args.repeat, {"read", "erase+write+verify"},
        [&](bool wire, size_t op) { return RunOnce(wire, op == 1, dir); },
        [](bool wire, const std::string& job, const bench::Figures& f) {
            // The job's fixed pauses: 100 ms after the erase and after the write.
            const double pauses = job == "read" ? 0.0 : 0.2;
            const double wall = f.transferWall, floor = f.transferFloor, cpu = f.workerCpu;
            char ratio[32] = "n/a";
            if (floor > 0) std::snprintf(ratio, sizeof ratio, "%.4f", (wall - pauses) / floor);
            std::printf("%-8s %-19s | %9.1f %9.1f %9.1f %16s | %9.2f %8.4f%s\n",
                        wire ? "wire" : "instant", job.c_str(), wall * 1e3, floor * 1e3,
                        pauses * 1e3, ratio, cpu * 1e3, wall > 0 ? cpu / wall : 0.0,
                        f.ok ? "" : ("  FAILED " + f.red).c_str());
        });
    return ok ? 0 : 1;
}
