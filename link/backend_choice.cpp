/*
 * Picks the link driver from facts gathered at startup and returns the log lines that explain the
 * choice, naming the driver first.
 */
#include "link/backend_choice.h"

#include "link/d2xx_driver.h"

namespace zjig {

BackendDecision ChooseBackend(const BackendFacts& f) {
    BackendDecision d;
    // A --port name wins whatever D2XX offers.
    if (!f.namedPort.empty()) {
        d.backend = Backend::Com;
        d.lines.push_back({"Driver: COM port " + f.namedPort + " (--port)\n", false});
        return d;
    }
    // D2XX needs all three: the library loaded, the device list built, and at least one device.
    // Two devices log "2 devices", one logs "1 device".
    if (f.libraryLoaded && f.listStatus == d2xx::FT_OK && f.d2xxDevices > 0) {
        d.backend = Backend::D2xx;
        d.lines.push_back({"Driver: FTDI D2XX library (ftd2xx.dll), " +
                               std::to_string(f.d2xxDevices) +
                               (f.d2xxDevices == 1 ? " device\n" : " devices\n"),
                           false});
        return d;
    }
    d.backend = Backend::Com;
    d.lines.push_back({"Driver: COM ports (FTDI virtual COM port driver)\n", false});
    // Only a missing library is marked as a warning; the other two reasons are plain notes.
    if (!f.libraryLoaded) {
        d.lines.push_back({"No D2XX library (" + f.libraryProblem +
                               "): install FTDI's CDM driver package (ftdichip.com, Drivers, "
                               "D2XX) to reach the JIG through D2XX.\n",
                           true});
    } else if (f.listStatus != d2xx::FT_OK) {
        d.lines.push_back(
            {"ftd2xx.dll: FT_CreateDeviceInfoList " + D2xxStatusName(f.listStatus) + "\n", false});
    } else {
        d.lines.push_back({"ftd2xx.dll sees no device.\n", false});
    }
    return d;
}

}  // namespace zjig
