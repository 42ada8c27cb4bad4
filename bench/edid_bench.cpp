// Times EDID READ and WRITE from the main window on the simulated JIG with
// wire timing (921600 baud, USB turnaround) and the panel's bus times, and
// compares them with the least time their traffic needs on the wire. The
// JIG's beep after 'I' keeps its own length here: it is part of the time the
// technician waits.
//
//   ./build/bin/edid_bench [rounds]
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "app/main_form.h"
#include "bench/transfer_harness.h"

using namespace zjig;

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
    const bench::TempDir tmp("zjig-edid-bench");
    if (!tmp.ok()) return 1;
    const std::filesystem::path& dir = tmp.path();

    bench::Rig rig(dir, true, {}, false);
    Program& p = rig.p();
    rig.ui.savePath = rig.ui.openPath = (dir / "edid.bin").string();
    CreateFormModel(p);
    SelectMode(p, "EDID (LCD)");

    int failures = 0;
    for (bool write : {false, true}) {
        double total = 0, floor = 0;
        for (int i = 0; i < rounds; ++i) {
            const bench::Figures f = bench::Press(rig, write);
            total += f.opWall;
            floor += f.pressFloor;
            failures += !f.ok;
        }
        std::printf("%-5s  %d rounds  mean %.3f s  wire floor %.3f s\n", write ? "WRITE" : "READ",
                    rounds, total / rounds, floor / rounds);
    }
    std::printf("failed operations: %d, red lines: %d\n", failures, rig.ui.RedLines());
    return failures == 0 ? 0 : 1;
}
