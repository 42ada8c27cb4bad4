// The driver for real JIGs on this platform, chosen once at the start: on
// Linux the tty backend (real_driver_posix.cpp); on Windows FTDI's D2XX
// library when it loads and sees devices, else the FTDI virtual COM ports
// (real_driver_win.cpp).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/ui_port.h"
#include "launch/options.h"
#include "link/ft_driver.h"

namespace zjig {

// A line the log starts with: which driver was chosen, and why another could
// not be.
struct DriverNote {
    std::string text;
    Rgb color = colors::Black;
};

std::unique_ptr<FtDriver> MakeRealDriver(const ProgramOptions& options,
                                         std::vector<DriverNote>& notes);

}  // namespace zjig
