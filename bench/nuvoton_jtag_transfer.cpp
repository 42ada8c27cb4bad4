// Nuvoton JTAG transfer benchmark: the read (512 'J' 'R' blocks) and the
// erase and write (32 erase blocks with their status polls, the set-up batch,
// 512 data and commit batches) against the simulated JIG, with instant
// answers and with the wire timing on (921600 baud, 8N1, the simulator's USB
// latency per burst). Before each run the technician's steps are made:
// the mode, the example list's first line, the settings, "Check connection"
// with the example preparation script.
//
// For each run it prints:
//   transfer   the job, from the worker's start to the end mark: wall time,
//              the simulator's floor for the same traffic (USB latency per
//              burst plus 10 bit times per byte, both ways), wall/floor, and
//              the processor time of the worker thread;
//   operation  the whole button press (opening the link, the dialog, the
//              job): wall time and the processor time of the program's two
//              threads (window thread + worker thread).
// The simulated erase of a 4 KiB sector keeps the controller busy for 2 ms;
// the status polls during that time are traffic and count in the floor.
// The JIG's beep after 'I' is set to 0; the program's threads run with a
// timer slack of 1 ns (--default-slack keeps the default; see
// bench/transfer_harness.h).
//
// Usage: nuvoton_jtag_transfer [--repeat N] [--default-slack]
#include <chrono>
#include <cstdio>
#include <filesystem>

#include "app/main_form.h"
#include "bench/transfer_harness.h"
#include "chips/nuvoton_jtag/nuvoton_jtag.h"
#include "sim/nuvoton_jtag/sim_nuvoton_jtag.h"

using namespace zjig;

namespace {

bench::Figures RunOnce(bool timed, bool write, const std::filesystem::path& dir) {
    bench::Rig rig(dir, timed);
    Program& p = rig.p();
    rig.ui.savePath = (dir / "read.bin").string();
    rig.ui.openPath = (dir / "image.bin").string();
    // The read and the erase+write are measured; the script job is not.
    rig.MeasureJobs(NuvotonJtagFamily(), {"NUVOTON_JTAG_READ", "NUVOTON_JTAG_ER_WR"});
    CreateFormModel(p);
    // The technician's steps before a transfer: the mode, the board of the
    // simulated bench (the example list's first line), the settings, then
    // "Check connection" with the example script.
    for (const char* name : {"MB connection NUVOTON.txt", "NUVOTON.vss"})
        bench::CopyDataFile(name, dir);
    SelectMode(p, "Nuvoton JTAG");
    p.form.SetItemIndex("ComboBox_MB", 1);
    Fire(p, Event::BoardChosen);
    Fire(p, Event::SendSettings);
    StartCheck(p);
    p.jobs.WaitIdle(std::chrono::minutes(1));
    if (!p.form.Enabled("BitBtn_READ"))
        return bench::NotReady(rig, "the check with the script did not succeed");

    return bench::PressAndCompare(rig, write,
                                  [](sim::SimJig& jig) { return sim::NuvJtagChip(jig).Flash(); });
}

}  // namespace

int main(int argc, char** argv) {
    const bench::Session s(argc, argv, 3, "zjig-nuvjtag-bench");
    if (!s.ok()) return 1;
    const std::filesystem::path& dir = s.dir();
    bench::WriteImage(dir / "image.bin", 131072, 12345);

    std::printf(
        "Nuvoton JTAG transfer benchmark: 131072 bytes (512 blocks of 256), simulated JIG, "
        "beep 0 ms, timer slack %s\n",
        bench::FineSlack() ? "1 ns" : "default");
    const bool ok =
        bench::RunTransferTable(s.args.repeat, 13, {"read", "erase+write"},
                                [&](bool wire, size_t op) { return RunOnce(wire, op == 1, dir); });
    return ok ? 0 : 1;
}
