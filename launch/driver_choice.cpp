/*
 * Builds the driver the options select and keeps its owner alive beside it: with --simulate a demo
 * JIG whose driver is borrowed, otherwise a real driver held in own_ along with the notes its
 * choice produced. driver_ points into whichever was made, so Driver() is valid only while this
 * object lives.
 */
#include "launch/driver_choice.h"

#include <mutex>

#include "sim/demo.h"
#include "sim/bench.h"
#include "sim/sim_serial.h"
#include "app/log.h"
#include "launch/real_driver.h"

namespace zjig {

DriverChoice::~DriverChoice() = default;

void DriverChoice::Announce(Program& p) const {
    for (const DriverNote& note : notes_) AppendLog(p, note.text, note.color);
}

sim::SimSerial* DriverChoice::SimulatedSerial() const {
    return demo_ ? demo_->jig->Serial().get() : nullptr;
}

std::unique_ptr<DriverChoice> DriverChoice::Make(const ProgramOptions& options, std::string& error,
                                                 SimTiming simulatedTiming) {
    // The constructor is private, so make_unique cannot reach it.
    std::unique_ptr<DriverChoice> choice(new DriverChoice);
    if (options.simulate) {
        choice->demo_ = sim::MakeDemo();
        if (options.simulatedFirmware) {
            std::lock_guard lock(choice->demo_->jig->StateMutex());
            choice->demo_->jig->version = *options.simulatedFirmware;
        }
        if (options.simulatedBench &&
            !sim::AttachSimBench(*choice->demo_->jig, *options.simulatedBench)) {
            error = "unknown --sim-bench " + *options.simulatedBench;
            return nullptr;
        }
        sim::WireTiming timing;
        // --sim-timing wins over the pace the caller passes.
        timing.enabled = options.simulatedTiming.value_or(simulatedTiming) == SimTiming::Wire;
        choice->demo_->jig->Serial()->SetTiming(timing);
        choice->driver_ = &choice->demo_->driver;
        return choice;
    }
    choice->own_ = MakeRealDriver(options, choice->notes_);
    choice->driver_ = choice->own_.get();
    return choice;
}

}  // namespace zjig
