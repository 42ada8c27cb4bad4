// The driver the options select: the simulated demo JIG, one serial device,
// or every attached FTDI device.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "launch/options.h"
#include "launch/real_driver.h"
#include "link/ft_driver.h"

namespace zjig {

struct Program;

namespace sim {
struct Demo;
class SimSerial;
}  // namespace sim

class DriverChoice {
public:
    // nullptr with a message when the choice cannot be made. simulatedTiming:
    // the simulated JIG's pace when the options do not name one.
    static std::unique_ptr<DriverChoice> Make(const ProgramOptions& options, std::string& error,
                                              SimTiming simulatedTiming = SimTiming::Instant);
    ~DriverChoice();
    FtDriver& Driver() { return *driver_; }
    // Writes the lines that say which driver was chosen (none on Linux and
    // for the simulated JIG): the first lines of the log.
    void Announce(Program& p) const;
    // The simulated JIG's device; nullptr on a real JIG.
    sim::SimSerial* SimulatedSerial() const;

private:
    DriverChoice() = default;
    std::unique_ptr<sim::Demo> demo_;
    std::unique_ptr<FtDriver> own_;
    FtDriver* driver_ = nullptr;
    std::vector<DriverNote> notes_;
};

}  // namespace zjig
