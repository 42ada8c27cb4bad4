// ITE transfer benchmark: a read and a write-with-verify of a generic 128 KiB
// ITE chip and of the 0x8386 with 192 KiB, against the simulated JIG, with
// instant answers and with the wire timing on (921600 baud, 8N1, the
// simulator's USB latency per burst).
//
// For each run it prints:
//   transfer   the job that moves the data ("CheckConToITE_READ": the
//              identification, the read setup and the read; or
//              "CheckConToITE_WRITE": the identification and the write with
//              its register steps, erase, chunks and verification), from its
//              start to its end mark, less the job's fixed pauses (300 ms
//              before each of the three steps of a read; 300 ms before the
//              identification and 300 + 100 + 300 + 100 ms in a write): wall time,
//              the simulator's floor for the same traffic (USB latency per
//              burst plus 10 bit times per byte, both ways), wall/floor, and
//              the processor time of the worker thread over the whole job;
//   operation  the whole button press, from the click to the end of the
//              worker pass (link opening, dialog, identification, the chain
//              of jobs with all their pauses): wall time and the processor
//              time of the program's two threads.
// The simulated chip erase is given no time (it is the chip's, not traffic),
// and the JIG's beep after 'I' is 0 ms. Timer slack (bench/transfer_harness.h):
// 1 ns for the program's threads unless --default-slack.
//
// Usage: ite_transfer [--repeat N] [--default-slack]
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "app/main_form.h"
#include "bench/transfer_harness.h"
#include "chips/ite/ite.h"
#include "sim/ite/sim_ite.h"

using namespace zjig;

namespace {

bench::Figures RunOnce(bool timed, bool write, bool big, const std::filesystem::path& dir) {
    bench::Rig rig(dir, timed, [big](sim::SimJig& jig) {
        auto& chip = sim::IteChip(jig);
        if (big) chip.Make8386();
        chip.SetEraseTime(std::chrono::milliseconds(0));
    });
    Program& p = rig.p();
    rig.ui.savePath = (dir / "read.bin").string();
    rig.ui.openPath = (dir / (big ? "image192.bin" : "image128.bin")).string();
    rig.MeasureJobs(IteFamily(), {"CheckConToITE_READ", "CheckConToITE_WRITE"});
    CreateFormModel(p);
    // The ITE mode, the example list's first line (the bench's board), a
    // 30-contact cable, the settings sent.
    bench::CopyDataFile("MB connection ITE.txt", dir);
    SelectMode(p, "ITE  (IT8XXX)");
    p.form.SetItemIndex("ComboBox_MB", 1);
    Fire(p, Event::BoardChosen);
    p.form.SetItemIndex("ComboBox_FFC", 6);  // "30 pin"
    Fire(p, Event::CableChosen);
    Fire(p, Event::SendSettings);
    if (!p.SettingsSent) return bench::NotReady(rig, "the settings were not accepted");

    bench::Figures f = bench::PressAndCompare(
        rig, write, [](sim::SimJig& jig) { return sim::IteChip(jig).Flash(); });
    // The data job's floor ends with it, and its fixed pauses are taken off
    // its wall time.
    f.transferWall -= write ? 1.1 : 0.9;
    f.transferFloor = f.jobFloor;
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    const bench::Session s(argc, argv, 1, "zjig-ite-bench");
    if (!s.ok()) return 1;
    const std::filesystem::path& dir = s.dir();
    bench::WriteImage(dir / "image128.bin", 131072, 12345);
    bench::WriteImage(dir / "image192.bin", 196608, 54321);

    std::printf(
        "ITE transfer benchmark: generic chip 131072 bytes, 0x8386 196608 bytes, simulated "
        "JIG, erase 0 ms, beep 0 ms, timer slack %s\n",
        bench::FineSlack() ? "1 ns" : "default");
    const bool ok = bench::RunTransferTable(
        s.args.repeat, 19, {"128K read", "128K write+verify", "192K read", "192K write+verify"},
        [&](bool wire, size_t op) { return RunOnce(wire, op % 2 == 1, op >= 2, dir); });
    return ok ? 0 : 1;
}
