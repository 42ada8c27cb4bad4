// Nuvoton SPI transfer benchmark: a read and a write-with-verify (erase and
// blank check included) against the simulated NPCE, with instant answers and
// with the wire timing on (921600 baud, 8N1, the simulator's USB latency per
// burst).
//
// For each run it prints:
//   transfer   the job, from the worker's start to its end mark: wall time,
//              the simulator's floor for the same traffic (USB latency per
//              burst plus 10 bit times per byte, both ways), wall/floor, and
//              the processor time of the worker thread;
//   operation  the whole button press, from the click to the end of the job
//              (opening the link with its 200 ms version read, the 'N' 'Z'
//              check, the dialog, the job): wall time and the processor time
//              of the program's two threads (window thread + worker thread).
// With instant answers the transfer's wall time is the host's own overhead.
//
// The JIG's beep after the success mark (50 ms) and the chip's erase time are
// set to 0 in every run: they are real delays of the firmware and the chip,
// not traffic, and would otherwise stand beside the floor as constants. The
// window thread and the worker run with a timer slack of 1 ns (see
// bench/transfer_harness.h; --default-slack keeps the default).
//
// Usage: nuvoton_spi_transfer [--repeat N] [--default-slack] [--external]
#include <chrono>
#include <cstdio>
#include <filesystem>

#include "app/main_form.h"
#include "bench/transfer_harness.h"
#include "chips/nuvoton_spi/nuvoton_spi.h"
#include "sim/nuvoton_spi/nuvoton_spi_reach.h"
#include "sim/nuvoton_spi/sim_nuvoton_spi.h"
#include "sim/wiring/bench_setup.h"

using namespace zjig;

namespace {

bool gExternal = false;

bench::Figures RunOnce(bool timed, bool write, const std::filesystem::path& dir) {
    bench::Rig rig(dir, timed);
    Program& p = rig.p();
    rig.ui.savePath = (dir / "read.bin").string();
    rig.ui.openPath = (dir / "image.bin").string();
    rig.MeasureJobs(NuvotonSpiFamily(), {"READ_NUVOTON_SPI", "WRITE_NUVOTON_SPI"});
    sim::NpceChip(rig.jig).SetEraseTime(std::chrono::milliseconds(0));
    CreateFormModel(p);
    // The technician's steps before a transfer: "Nuvoton SPI" with the flash
    // on the soldering cable, or the external board with "Nuvoton" chosen and
    // its settings sent.
    if (gExternal) {
        sim::SetBench(rig.jig, sim::ExternalBench(sim::kSimNuvotonSpiFamily, false));
        SelectMode(p, "External board");
        p.form.SetItemIndex("RadioGroup_EXT_BOARD", 2);
        Fire(p, Event::ExternalBoardChosen);
        Fire(p, Event::SendSettings);
        if (p.op.outcome != Outcome::Succeeded)
            return bench::NotReady(rig, "the settings were not accepted");
    } else {
        SelectMode(p, "Nuvoton SPI");
    }

    return bench::PressAndCompare(rig, write,
                                  [](sim::SimJig& jig) { return sim::NpceChip(jig).Flash(); });
}

}  // namespace

int main(int argc, char** argv) {
    const bench::Session s(argc, argv, 3, "zjig-npce-bench");
    if (!s.ok()) return 1;
    gExternal = s.args.Has("--external");
    const std::filesystem::path& dir = s.dir();
    bench::WriteImage(dir / "image.bin", 131072, 12345);

    std::printf(
        "Nuvoton SPI transfer benchmark (%s): 131072 bytes (read 256 blocks of 512; write 512 "
        "blocks of 256, verify 256 of 512), simulated JIG, beep 0 ms, erase 0 ms, timer slack %s\n",
        gExternal ? "external board" : "motherboard", bench::FineSlack() ? "1 ns" : "default");
    const bool ok =
        bench::RunTransferTable(s.args.repeat, 13, {"read", "write+verify"},
                                [&](bool wire, size_t op) { return RunOnce(wire, op == 1, dir); });
    return ok ? 0 : 1;
}
