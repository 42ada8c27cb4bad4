// A JIG that falls silent in the middle of a MEC read (the third block stops
// after 100 bytes), with the program's own limits: no new byte for 5 s is no
// answer, and the failure mark and the JTAG port's release after it share the
// 0.5 s failure tail. The simulated JIG has the wire timing on.
//
// For each run it prints, from the JIG's last answer to the end of the job's
// pass (the worker has closed the link and set idle):
//   wall       the time it took;
//   bound      the idle limit plus the failure tail;
//   asked      the limits of the waits that ran out after the last answer,
//              as the program asked them of the driver.
//
// Usage: silent_jig [--repeat N]
#include <chrono>
#include <cstdio>
#include <filesystem>

#include "bench/mec_rig.h"

using namespace zjig;

namespace {

bool RunOnce(const std::filesystem::path& dir) {
    bench::Rig rig(dir, true, bench::MecWithoutEraseTime());
    Program& p = rig.p();
    rig.ui.savePath = (dir / "read.bin").string();
    bench::ChooseMecExampleChip(p, dir);

    // The version text (15 bytes), the acknowledgements and the ID of the
    // check (3 + 4), the two mode writes' answers, two blocks and 100 bytes.
    auto serial = rig.jig.Serial();
    serial->StopAnsweringAfterDeviceBytes(serial->DeviceBytesSent() + 15 + 3 + 4 + 2 + 2 * 1025 +
                                          100);
    const bench::Figures f = bench::Press(rig, false);
    const auto ended = bench::Clock::now();
    const auto last = serial->LastAnswerAt();
    if (f.ok || !last) {
        std::printf("the read did not meet the silence\n");
        return false;
    }
    const double bound = (p.limits.idleMs.load() + p.limits.failureMarkMs.load()) / 1e3;
    const double wall = bench::Seconds(ended - *last);
    std::printf("%9.1f %9.1f %9llu\n", wall * 1e3, bound * 1e3,
                static_cast<unsigned long long>(rig.driver.RanOutMsSince(*last)));
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const bench::Session s(argc, argv, 1, "zjig-silent-bench");
    if (!s.ok()) return 1;
    std::printf("A JIG silent in a MEC read, from its last answer to the end of the job\n");
    std::printf("%9s %9s %9s\n", "wall_ms", "bound_ms", "asked_ms");
    bool ok = true;
    for (int i = 0; i < s.args.repeat; ++i) ok = RunOnce(s.dir()) && ok;
    return ok ? 0 : 1;
}
