/*
 * Builds the link the program talks through and keeps whatever owns it: with --simulate a demo
 * JIG, optionally given another firmware text and a simulated bench, otherwise a serial driver on
 * the --port device, which the choice owns in own_.
 */
#include "cli/driver_choice.h"

#include <mutex>

#include "sim/demo.h"
#include "sim/bench.h"
#include "link/tty_driver.h"

namespace zjig {

DriverChoice::~DriverChoice() = default;

std::unique_ptr<DriverChoice> DriverChoice::Make(const ProgramOptions& options,
                                                 std::string& error) {
    std::unique_ptr<DriverChoice> choice(new DriverChoice);
    if (options.simulate) {
        choice->demo_ = sim::MakeDemo();
        if (options.simulatedFirmware) {
            // The version text is written only while the JIG's StateMutex is held.
            std::lock_guard lock(choice->demo_->jig->StateMutex());
            choice->demo_->jig->version = *options.simulatedFirmware;
        }
        if (options.simulatedBench &&
            !sim::AttachSimBench(*choice->demo_->jig, *options.simulatedBench)) {
            error = "unknown --sim-bench " + *options.simulatedBench;
            return nullptr;
        }
        // driver_ points into demo_, so it stays valid only as long as this choice lives.
        choice->driver_ = &choice->demo_->driver;
        return choice;
    }
    choice->own_ = std::make_unique<TtyDriver>(options.port);
    choice->driver_ = choice->own_.get();
    return choice;
}

}  // namespace zjig
