// Which driver reaches real JIGs on Windows: FTDI's D2XX library when it
// loads and sees devices, else the COM ports of FTDI's virtual COM port
// driver; a port named with --port is always used as a COM port. The decision
// is made once at the start from what was found, and its lines open the log.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zjig {

enum class Backend { D2xx, Com };

// What was found at the start.
struct BackendFacts {
    std::string namedPort;  // --port; empty without
    bool libraryLoaded = false;
    std::string libraryProblem;  // why it did not load
    uint32_t listStatus = 0;     // FT_CreateDeviceInfoList's status
    uint32_t d2xxDevices = 0;
};

struct BackendLine {
    std::string text;
    bool warning = false;  // red: something to install
};

struct BackendDecision {
    Backend backend = Backend::Com;
    // The first says which driver is used.
    std::vector<BackendLine> lines;
};

BackendDecision ChooseBackend(const BackendFacts& facts);

}  // namespace zjig
