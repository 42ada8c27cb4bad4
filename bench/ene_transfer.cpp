// ENE transfer benchmark: an ENE read and an ENE write-with-verify against
// the simulated JIG, with instant answers and with the wire timing on
// (921600 baud, 8N1, the simulator's USB latency per burst).
//
// For each run it prints:
//   transfer   the job, from the worker's start (with 'K' 'R' / 'K' 'W') to the
//              end mark: wall time, the simulator's floor for the same traffic
//              (USB latency per burst plus 10 bit times per byte, both ways),
//              wall/floor, and the processor time of the worker thread;
//   operation  the whole button press, from the click to the end of the job
//              (opening the link with its 200 ms version read, the 'K' 'V'
//              check, the dialog, the job): wall time and the processor time of
//              the program's two threads (window thread + worker thread).
// How processor time is counted and why the program's threads run with a
// timer slack of 1 ns: bench/transfer_harness.h.
//
// The JIG's beep after the success mark 'I' (50 ms) is set to 0 in every run:
// it is a real delay of the firmware, not traffic, and would otherwise stand
// beside the floor as a constant. A read hands two timed answers per block to
// the host, a write-with-verify three per block in all (see the timer
// oversleep line).
//
// Usage: ene_transfer [--repeat N] [--default-slack]
#include <cstdio>
#include <filesystem>

#include "app/main_form.h"
#include "bench/transfer_harness.h"
#include "chips/ene/ene.h"
#include "sim/ene/sim_ene.h"

using namespace zjig;

namespace {

bench::Figures RunOnce(bool timed, bool write, const std::filesystem::path& dir) {
    bench::Rig rig(dir, timed);
    Program& p = rig.p();
    rig.ui.savePath = (dir / "read.bin").string();
    rig.ui.openPath = (dir / "image.bin").string();
    rig.MeasureJobs(EneFamily(), {"READ_ENE", "WRITE_ENE"});
    CreateFormModel(p);
    // The technician's steps before a transfer: the ENE mode, the board of
    // the simulated bench (the example list's first line), a 30-contact
    // cable, and the settings sent to the JIG.
    bench::CopyDataFile("MB connection ENE.txt", dir);
    SelectMode(p, "ENE  (KB90XX)");
    p.form.SetItemIndex("ComboBox_MB", 1);
    Fire(p, Event::BoardChosen);
    p.form.SetItemIndex("ComboBox_FFC", 6);  // "30 pin"
    Fire(p, Event::CableChosen);
    Fire(p, Event::SendSettings);
    if (!p.SettingsSent) return bench::NotReady(rig, "the settings were not accepted");

    return bench::PressAndCompare(rig, write,
                                  [](sim::SimJig& jig) { return sim::EneChip(jig).Flash(); });
}

}  // namespace

int main(int argc, char** argv) {
    const bench::Session s(argc, argv, 3, "zjig-ene-bench");
    if (!s.ok()) return 1;
    const std::filesystem::path& dir = s.dir();
    bench::WriteImage(dir / "image.bin", 131072, 12345);

    std::printf(
        "ENE transfer benchmark: 131072 bytes (512 blocks of 256), simulated JIG, beep 0 ms, "
        "timer slack %s\n",
        bench::FineSlack() ? "1 ns" : "default");
    const bool ok =
        bench::RunTransferTable(s.args.repeat, 13, {"read", "write+verify"},
                                [&](bool wire, size_t op) { return RunOnce(wire, op == 1, dir); });
    return ok ? 0 : 1;
}
