/*
 * Chooses between FTDI's D2XX library and the virtual COM ports: the facts gathered here go to
 * ChooseBackend, whose lines become the log's first notes, warnings in red. With --port the
 * library is never loaded.
 */
#include "launch/real_driver.h"

#include "link/backend_choice.h"
#include "link/com_driver.h"
#include "link/com_ports_win.h"
#include "link/d2xx_driver.h"
#include "link/d2xx_library_win.h"

namespace zjig {

std::unique_ptr<FtDriver> MakeRealDriver(const ProgramOptions& options,
                                         std::vector<DriverNote>& notes) {
    BackendFacts facts;
    std::unique_ptr<D2xxApi> library;
    if (options.port) {
        facts.namedPort = *options.port;
    } else {
        library = LoadD2xxLibrary(facts.libraryProblem);
        facts.libraryLoaded = library != nullptr;
        if (library) facts.listStatus = library->CreateDeviceInfoList(facts.d2xxDevices);
    }
    const BackendDecision decision = ChooseBackend(facts);
    for (const BackendLine& line : decision.lines)
        notes.push_back({line.text, line.warning ? colors::Red : colors::Black});
    // The loaded library moves into the D2XX driver; any other decision gives the COM driver, with
    // the named port or none.
    if (decision.backend == Backend::D2xx) return std::make_unique<D2xxDriver>(std::move(library));
    return std::make_unique<ComDriver>(MakeWindowsComApi(), options.port);
}

}  // namespace zjig
