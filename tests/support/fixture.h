// A program on a simulated JIG, with a recording user interface and a
// temporary folder for data and image files.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/main_form.h"
#include "app/program.h"
#include "compose/subsystems.h"
#include "sim/sim_driver.h"
#include "sim/sim_jig.h"
#include "tests/support/recording_ui.h"

namespace zjig::test {

// The limit of a test's own wait for something to happen (a job's end, a
// scan, a window): far above any run on a loaded machine, so that it is
// reached only when the awaited thing never happens.
inline constexpr std::chrono::seconds kFarLimit{90};

// A fresh temporary folder, removed at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::filesystem::path& Path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
    void Write(const std::string& name, const std::string& bytes) const;
    void Write(const std::string& name, const std::vector<uint8_t>& bytes) const;
    std::vector<uint8_t> Read(const std::string& name) const;

private:
    std::filesystem::path path_;
};

struct SimProgram {
    // A JIG with the given firmware version on the simulated USB, a program
    // whose data folder is a temporary folder, all subsystems registered and
    // the main window created. Waits are limited to idleMs.
    explicit SimProgram(std::string version = "M328_EPM240_v20", uint32_t idleMs = 1000);
    ~SimProgram();

    // Waits for the worker to finish; false after the limit.
    bool WaitIdle(std::chrono::milliseconds limit = kFarLimit);

    TempDir dir;
    RecordingUi ui;
    sim::SimDriver driver;
    std::unique_ptr<sim::SimJig> jig;
    std::unique_ptr<Program> program;
    Program& p() { return *program; }
};

std::vector<uint8_t> Bytes(std::initializer_list<int> values);

// The sum of the limits of the waits that ran out (sim::SimDriver::Waits)
// after an injected fault acted (after `clicked` where none did), or after
// the JIG's last answer when that came later: what the program waited for a
// JIG that had fallen silent.
uint64_t RanOutAfterTheFault(SimProgram& s, std::optional<sim::Clock::time_point> fired,
                             sim::Clock::time_point clicked);
// The waits that ran out from `clicked` on, one a line (when asked for, in ms
// after `clicked`; bytes; limit), for the message of a failed count.
std::string RanOutWaits(SimProgram& s, sim::Clock::time_point clicked);

}  // namespace zjig::test
