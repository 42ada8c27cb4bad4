// The seeds of the JIG-answer targets: every scenario run on the simulated
// JIG (its own model of the firmware, the boards and the chips), the answers
// the host read after each frame written down as answer programs
// (answer_jig.h). A read's data become the data stream; a verification's
// data that match the image become the data stream from their offset;
// runs of equal programs become one repeat.
//
//   fuzz_make_seeds OUTDIR    writes OUTDIR/jig_<family>/<scenario>.seed
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "app/main_form.h"
#include "app/program.h"
#include "cli/command.h"
#include "cli/runner.h"
#include "compose/subsystems.h"
#include "sim/bench.h"
#include "sim/sim_driver.h"
#include "sim/sim_jig.h"
#include "tests/fuzz/support/answer_jig.h"
#include "tests/fuzz/support/fuzz_files.h"
#include "tests/fuzz/support/jig_harness.h"
#include "tests/fuzz/support/quiet_ui.h"

using namespace zjig;
using namespace zjig::fuzz;
namespace fs = std::filesystem;

namespace {

// The simulated driver, with the frames written and the bytes the host read
// after each.
class Recorder : public FtDriver {
public:
    // Forwards every call to inner, which must outlive the recorder; only Write and Read add to
    // exchanges.
    explicit Recorder(FtDriver& inner) : in_(inner) {}
    // One entry per frame written, in order; each entry's answer gathers every byte read until the
    // next write.
    std::vector<Exchange> exchanges;

    FtStatus CreateDeviceInfoList(uint32_t& c) override { return in_.CreateDeviceInfoList(c); }
    FtStatus Open(int i, FtHandle& h) override { return in_.Open(i, h); }
    FtStatus Close(FtHandle h) override { return in_.Close(h); }
    FtStatus ResetDevice(FtHandle h) override { return in_.ResetDevice(h); }
    FtStatus SetBaudRate(FtHandle h, uint32_t b) override { return in_.SetBaudRate(h, b); }
    FtStatus SetDataCharacteristics(FtHandle h, uint8_t a, uint8_t b, uint8_t c) override {
        return in_.SetDataCharacteristics(h, a, b, c);
    }
    FtStatus SetTimeouts(FtHandle h, uint32_t r, uint32_t w) override {
        return in_.SetTimeouts(h, r, w);
    }
    FtStatus SetLatencyTimer(FtHandle h, uint8_t ms) override { return in_.SetLatencyTimer(h, ms); }
    FtStatus GetDriverVersion(FtHandle h, uint32_t& v) override {
        return in_.GetDriverVersion(h, v);
    }
    FtStatus Write(FtHandle h, const uint8_t* d, uint32_t n, uint32_t& w) override {
        {
            std::lock_guard lock(m_);
            // The entry is recorded before the frame is forwarded, so bytes read in reply land on
            // this entry and not on the previous one.
            exchanges.push_back({std::vector<uint8_t>(d, d + n), 0, {}, {}});
        }
        return in_.Write(h, d, n, w);
    }
    FtStatus Read(FtHandle h, uint8_t* d, uint32_t n, uint32_t& got) override {
        const FtStatus st = in_.Read(h, d, n, got);
        std::lock_guard lock(m_);
        // Bytes read before the first frame have no entry to join and are dropped.
        if (!exchanges.empty())
            exchanges.back().answer.insert(exchanges.back().answer.end(), d, d + got);
        return st;
    }
    FtStatus GetStatus(FtHandle h, uint32_t& r, uint32_t& t, uint32_t& e) override {
        return in_.GetStatus(h, r, t, e);
    }
    FtStatus Purge(FtHandle h, uint32_t mask) override { return in_.Purge(h, mask); }
    FtStatus WaitForQueue(FtHandle h, uint32_t n, uint32_t ms, uint32_t& r) override {
        return in_.WaitForQueue(h, n, ms, r);
    }

private:
    FtDriver& in_;
    // Guards exchanges against Write and Read called from different threads.
    std::mutex m_;
};

// Where a block of the data stream starts, by its first eight bytes.
class StreamIndex {
public:
    StreamIndex() {
        // Maps the eight-byte key at each of the first 2^19 (524288) stream offsets to that
        // offset; emplace keeps the first, so where keys repeat the lowest offset wins.
        for (uint32_t o = 0; o < (1u << 19); ++o) at_.emplace(Key(o), o);
    }
    // A hit on the key alone is not enough: every one of the n bytes must match the stream from
    // that offset, or there is no offset. Fewer than eight bytes never match.
    std::optional<uint32_t> Find(const uint8_t* d, size_t n) const {
        if (n < 8) return std::nullopt;
        uint64_t k = 0;
        for (int i = 0; i < 8; ++i) k = k << 8 | d[i];
        const auto it = at_.find(k);
        if (it == at_.end()) return std::nullopt;
        for (size_t i = 0; i < n; ++i)
            if (d[i] != DataByte(it->second + i)) return std::nullopt;
        return it->second;
    }

private:
    static uint64_t Key(uint32_t o) {
        uint64_t k = 0;
        // The first byte goes highest, in the same order Find builds its key, so both sides agree.
        for (uint32_t i = 0; i < 8; ++i) k = k << 8 | DataByte(o + i);
        return k;
    }
    std::map<uint64_t, uint32_t> at_;
};

using Bytes = std::vector<uint8_t>;

// Appends the low 16 bits of v, low byte first; larger values lose their high bits, so callers
// keep v at most 65535.
void Word(Bytes& out, size_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

// One answer as a program.
Bytes ProgramOf(const Bytes& a, bool write, const StreamIndex& index, uint64_t& stream) {
    // An empty answer gives form 0, and one under 256 bytes gives form 1 with its bytes. A longer
    // answer is a body of n bytes coded as form 2 (one repeated byte), form 4 (a jump into the
    // stream) or form 3 (the stream at its current offset), each followed by the tail. stream is
    // the offset the next form-3 body would take.
    Bytes p;
    if (a.empty()) return {0};
    if (a.size() < 256) {
        p = {1, static_cast<uint8_t>(a.size())};
        p.insert(p.end(), a.begin(), a.end());
        return p;
    }
    // tail is the size past the last whole 256 and n is the rest, up to 65535; for example, 1000
    // bytes give an n of 768 and a tail of 232.
    const size_t tail = a.size() % 256, n = std::min<size_t>(a.size() - tail, 65535);
    const Bytes t(a.begin() + static_cast<std::ptrdiff_t>(n), a.end());
    auto withTail = [&] {
        p.push_back(static_cast<uint8_t>(t.size()));
        p.insert(p.end(), t.begin(), t.end());
        return p;
    };
    if (std::all_of(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(n),
                    [&](uint8_t b) { return b == a[0]; })) {
        p = {2};
        Word(p, n);
        p.push_back(a[0]);
        return withTail();
    }
    // Only a write's answers are searched, since their verification data may match the image; a
    // read's body stays form 3 and so becomes the stream.
    const auto at = write ? index.Find(a.data(), n) : std::nullopt;
    // A match where stream already stands needs no jump. With stream at 4096, a block found at
    // 4096 falls through to form 3. A block found at 8192 becomes form 4, with the offset written
    // as a word plus a third byte, and stream moves to 8192 + n.
    if (at && *at != stream) {
        p = {4};
        Word(p, n);
        Word(p, *at & 0xFFFF);
        p.push_back(static_cast<uint8_t>(*at >> 16));
        stream = *at + n;
        return withTail();
    }
    // The bytes themselves are not kept; the program holds only n, and stream advances by it.
    p = {3};
    Word(p, n);
    stream += n;
    return withTail();
}

Bytes Encode(size_t scenario, const Scenario& s, const std::vector<Exchange>& exchanges,
             const StreamIndex& index) {
    std::vector<Bytes> programs;
    uint64_t stream = 0;
    for (const auto& e : exchanges)
        programs.push_back(ProgramOf(e.answer, s.op == Op::Write, index, stream));
    if (s.family == JigFamily::Keyboard) {
        // The user presses "Exit" instead of the last scan's answer.
        for (size_t k = exchanges.size(); k-- > 0;)
            if (exchanges[k].frame == Bytes{'U'}) {
                programs[k] = {7, 0};
                break;
            }
    }
    // Byte 0 is the scenario's index in ScenariosOf, truncated to a byte; byte 1 is zero for the
    // JIG's end and device list.
    Bytes out = {static_cast<uint8_t>(scenario), 0};
    for (size_t k = 0; k < programs.size();) {
        // Equal neighbours, up to 65535 of them, become form 5 with the count and then the program
        // once; for example, three empty answers give 5 3 0 0.
        size_t run = 1;
        while (k + run < programs.size() && programs[k + run] == programs[k] && run < 65535) ++run;
        if (run > 1) {
            out.push_back(5);
            Word(out, run);
        }
        out.insert(out.end(), programs[k].begin(), programs[k].end());
        k += run;
    }
    return out;
}

std::vector<Exchange> RunOnSim(const Scenario& s, const std::string& bench,
                               const std::vector<std::string>& simArgs) {
    const bool update = s.family == JigFamily::FirmwareUpdate;
    // The firmware update family runs on a different simulated firmware from every other family.
    sim::SimJig jig(update ? "M328_EPM240_v19" : "M328_EPM240_v20");
    sim::InstallSimModules(jig);
    if (!sim::AttachSimBench(jig, bench)) std::fprintf(stderr, "no bench %s\n", bench.c_str());
    jig.PowerOn();
    sim::SimDriver driver;
    driver.Plug(jig.Serial());
    Recorder recorder(driver);

    const fs::path readFile = WorkFolder() / "seed-read.bin";
    auto args = ArgsOf(s, simArgs.empty() ? s.args : simArgs, readFile);
    // Bounds the keyboard test to 0.3 seconds.
    if (s.family == JigFamily::Keyboard) args.insert(args.end(), {"--seconds", "0.3"});
    cli::Command command;
    std::string error;
    if (!cli::ParseCommand(args, command, error)) {
        std::fprintf(stderr, "%s: %s\n", s.name.c_str(), error.c_str());
        // With no frames recorded, the seed is only its two header bytes.
        return {};
    }
    QuietUi ui;
    std::atomic<int> interrupts{0};
    int status = 0;
    {
        // Program lives only in this block: its jobs are waited for, and it is destroyed before
        // exchanges is read without the lock.
        Program p(ui, recorder, DataFolderOf(s));
        p.limits.idleMs = 2000;
        ComposeProgram(p);
        status = cli::RunCommand(p, ui, command, interrupts);
        p.jobs.WaitIdle(std::chrono::seconds(60));
    }
    std::fprintf(stderr, "%-40s on %-28s exit %d, %zu frames\n", s.name.c_str(), bench.c_str(),
                 status, recorder.exchanges.size());
    std::error_code ec;
    fs::remove(readFile, ec);
    return recorder.exchanges;
}

std::string FileName(std::string name) {
    // For example, "ene read mirrored" becomes "ene-read-mirrored".
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '-';
    return name;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_make_seeds OUTDIR\n");
        return 2;
    }
    const fs::path out = argv[1];
    // Built once, with 2^19 entries, and shared by every scenario's encoding.
    const StreamIndex index;
    const std::pair<const char*, JigFamily> targets[] = {
        {"jig_ene", JigFamily::Ene},
        {"jig_ite", JigFamily::Ite},
        {"jig_nuvoton_spi", JigFamily::NuvotonSpi},
        {"jig_nuvoton_jtag", JigFamily::NuvotonJtag},
        {"jig_mec", JigFamily::Mec},
        {"jig_edid", JigFamily::Edid},
        {"jig_keyboard", JigFamily::Keyboard},
        {"jig_firmware_update", JigFamily::FirmwareUpdate}};
    for (const auto& [target, family] : targets) {
        const auto scenarios = ScenariosOf(family);
        fs::create_directories(out / target);
        for (size_t k = 0; k < scenarios.size(); ++k) {
            const Scenario& s = scenarios[k];
            std::vector<std::pair<std::string, std::vector<std::string>>> runs = {
                {s.simBench, s.simArgs}};
            // The ITE chips that change the protocol: the 0x8386 (192 KB) and the IT8580.
            if (family == JigFamily::Ite && !s.external && !s.flash192 && s.op != Op::Check) {
                // These runs take an empty simArgs, so the scenario's own command runs on those
                // benches.
                runs.push_back({"motherboard-ite-8386", {}});
                runs.push_back({"motherboard-ite-8580", {}});
            }
            for (const auto& [bench, simArgs] : runs) {
                const auto exchanges = RunOnSim(s, bench, simArgs);
                const Bytes seed = Encode(k, s, exchanges, index);
                // Putting the bench in the name keeps the extra ITE runs from overwriting the
                // first seed.
                WriteFile(out / target / (FileName(s.name) + "-" + bench + ".seed"), seed);
            }
        }
    }
    return 0;
}
