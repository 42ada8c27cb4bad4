/*
 * Provides temporary folders with a unique name each, the SimProgram that wires a powered
 * simulated JIG, the driver, the recording UI and the program together, and measures of the waits
 * that ran out after a fault. Construction order matters: the JIG is powered and plugged before
 * the program is created over the driver, and the limits are set before the program is composed.
 */
#include "tests/support/fixture.h"

#include <atomic>
#include <random>

#include "sim/bench.h"

namespace zjig::test {

TempDir::TempDir() {
    static std::atomic<int> counter{0};
    std::random_device rd;
    // The random number separates concurrent test processes; the counter, starting at 0, separates
    // folders within one process.
    path_ = std::filesystem::temp_directory_path() /
            ("zjig-test-" + std::to_string(rd()) + "-" + std::to_string(counter++));
    std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

void TempDir::Write(const std::string& name, const std::string& bytes) const {
    std::ofstream f(path_ / name, std::ios::binary);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void TempDir::Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
    std::ofstream f(path_ / name, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> TempDir::Read(const std::string& name) const {
    std::ifstream f(path_ / name, std::ios::binary);
    // A file that cannot be opened yields an empty vector.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

SimProgram::SimProgram(std::string version, uint32_t idleMs) {
    jig = std::make_unique<sim::SimJig>(std::move(version));
    sim::InstallSimModules(*jig);
    jig->PowerOn();
    driver.Plug(jig->Serial());
    program = std::make_unique<Program>(ui, driver, dir.Path());
    program->limits.idleMs = idleMs;
    // This 200 ms is the failure tail the fault suite adds to a family's wait limit.
    program->limits.failureMarkMs = 200;
    ComposeProgram(*program);
}

SimProgram::~SimProgram() {
    // The worker is given time to finish before the program, then the JIG, are destroyed under it.
    WaitIdle(kFarLimit);
    program.reset();
    jig.reset();
}

bool SimProgram::WaitIdle(std::chrono::milliseconds limit) { return program->jobs.WaitIdle(limit); }

uint64_t RanOutAfterTheFault(SimProgram& s, std::optional<sim::Clock::time_point> fired,
                             sim::Clock::time_point clicked) {
    // From the JIG's last answer when it came later (the rest of a block
    // already on its way, the end mark answered after the beep): a wait that
    // ran out before it, while the simulated JIG was busy or its thread came
    // late on a loaded machine, is no wait for a silent JIG.
    auto from = fired.value_or(clicked);
    // For a fault at 100 ms and a last answer at 150 ms after the click, counting starts at 150
    // ms.
    if (const auto last = s.jig->Serial()->LastAnswerAt(); last && *last > from) from = *last;
    return s.driver.RanOutMsSince(from);
}

std::string RanOutWaits(SimProgram& s, sim::Clock::time_point clicked) {
    std::string out = "waits that ran out (ms after the click: bytes, limit):\n";
    for (const auto& w : s.driver.Waits()) {
        // Only waits that ran out at or after the click are listed.
        if (!w.ranOut || w.at < clicked) continue;
        const auto at = std::chrono::duration_cast<std::chrono::milliseconds>(w.at - clicked);
        out += "  " + std::to_string(at.count()) + ": " + std::to_string(w.bytes) + ", " +
               std::to_string(w.limitMs) + "\n";
    }
    if (const auto last = s.jig->Serial()->LastAnswerAt(); last && *last >= clicked)
        out += "the JIG's last answer: " +
               std::to_string(
                   std::chrono::duration_cast<std::chrono::milliseconds>(*last - clicked).count()) +
               " ms after the click\n";
    return out;
}

std::vector<uint8_t> Bytes(std::initializer_list<int> values) {
    std::vector<uint8_t> out;
    // Each value is cut to its low byte: 256 becomes 0 and -1 becomes 255.
    for (int v : values) out.push_back(static_cast<uint8_t>(v));
    return out;
}

}  // namespace zjig::test
