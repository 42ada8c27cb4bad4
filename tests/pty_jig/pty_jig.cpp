// zjig-pty-jig: the simulated JIG of --simulate behind a pseudo-terminal
// (sim::PtyBridge), as a process of its own, for the checks that run a
// program in another process against it: the Windows program under wine opens
// it as a COM port (a dosdevices/comN link to the pseudo-terminal), the Linux
// program with --port. Never shipped.
//
//   zjig-pty-jig SETTINGS LINK
// SETTINGS: what the JIG carries and what goes wrong, separated by ';' (empty
// for the default):
//   bench=NAME     the bench on the JIG (the names of --sim-bench)
//   firmware=TEXT  the firmware the JIG runs (as --sim-firmware)
//   timing=wire    the JIG answers at the real wire's pace (default instant)
//   fault=F        unplug-after:N (gone once it has sent N bytes),
//                  unplug-after-host:N (gone once the host has written N
//                  bytes), silent (never answers), silent-after:N
// A JIG that is gone hangs the pseudo-terminal up, as the kernel does with a
// USB serial port whose adapter is pulled.
// LINK: made a symbolic link to the pseudo-terminal (an older link of that
// name is replaced) once the bridge runs; the link's appearance is the sign
// that the JIG is ready. The link is removed at the end.
// Runs until SIGTERM, SIGINT or SIGHUP (SIGTERM too when its parent ends); exits 2 on a setting it
// does not know, 1 when no pseudo-terminal can be had.
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <sstream>
#include <string>

#include "sim/bench.h"
#include "sim/pty_bridge.h"
#include "sim/sim_jig.h"

namespace {

using namespace zjig;

bool ApplyFault(sim::SimSerial& serial, const std::string& fault) {
    if (fault.empty()) return true;
    if (fault == "silent") {
        serial.StopAnswering();
        return true;
    }
    const auto colon = fault.find(':');
    if (colon == std::string::npos || colon + 1 == fault.size()) return false;
    const std::string kind = fault.substr(0, colon);
    char* end = nullptr;
    const unsigned long long n = std::strtoull(fault.c_str() + colon + 1, &end, 10);
    if (*end != '\0') return false;
    if (kind == "unplug-after")
        serial.UnplugAfterDeviceBytes(n);
    else if (kind == "unplug-after-host")
        serial.UnplugAfterHostBytes(n);
    else if (kind == "silent-after")
        serial.StopAnsweringAfterDeviceBytes(n);
    else
        return false;
    return true;
}

int Refuse(const std::string& why) {
    std::fprintf(stderr, "zjig-pty-jig: %s\n", why.c_str());
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: zjig-pty-jig SETTINGS LINK\n");
        return 2;
    }
    std::string bench, firmware, timing, fault;
    std::stringstream settings(argv[1]);
    std::string item;
    while (std::getline(settings, item, ';')) {
        if (item.empty()) continue;
        const auto eq = item.find('=');
        const std::string key = item.substr(0, eq);
        const std::string value = eq == std::string::npos ? "" : item.substr(eq + 1);
        if (key == "bench")
            bench = value;
        else if (key == "firmware")
            firmware = value;
        else if (key == "timing" && (value == "wire" || value == "instant"))
            timing = value;
        else if (key == "fault")
            fault = value;
        else
            return Refuse("unknown setting " + item);
    }
    const std::string link = argv[2];

    // The bridge's threads inherit the mask: the signals that end the run
    // reach only the sigwait below.
    sigset_t ending;
    sigemptyset(&ending);
    sigaddset(&ending, SIGTERM);
    sigaddset(&ending, SIGINT);
    sigaddset(&ending, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &ending, nullptr);
    // A check that is itself stopped takes its JIGs with it.
    prctl(PR_SET_PDEATHSIG, SIGTERM);

    sim::SimJig jig;
    sim::InstallSimModules(jig);
    if (!firmware.empty()) jig.version = firmware;
    if (!bench.empty() && !sim::AttachSimBench(jig, bench)) return Refuse("unknown bench " + bench);
    sim::WireTiming wire;
    wire.enabled = timing == "wire";
    jig.Serial()->SetTiming(wire);
    if (!ApplyFault(*jig.Serial(), fault)) return Refuse("unknown fault " + fault);
    jig.PowerOn();

    std::unique_ptr<sim::PtyBridge> bridge;
    try {
        bridge = std::make_unique<sim::PtyBridge>(jig.Serial());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zjig-pty-jig: %s\n", e.what());
        return 1;
    }
    unlink(link.c_str());
    if (symlink(bridge->SlavePath().c_str(), link.c_str()) != 0) {
        std::perror(("zjig-pty-jig: " + link).c_str());
        return 1;
    }
    std::printf("%s\n", bridge->SlavePath().c_str());
    std::fflush(stdout);

    int signal = 0;
    sigwait(&ending, &signal);
    unlink(link.c_str());
    bridge.reset();
    // The JIG's firmware thread ends with the JIG.
    return 0;
}
