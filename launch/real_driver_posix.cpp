/*
 * On Linux every real JIG goes through the tty backend, which gets the --port device when one is
 * named; notes stay empty.
 */
#include "launch/real_driver.h"

#include "link/tty_driver.h"

namespace zjig {

std::unique_ptr<FtDriver> MakeRealDriver(const ProgramOptions& options,
                                         std::vector<DriverNote>& notes) {
    return std::make_unique<TtyDriver>(options.port);
}

}  // namespace zjig
