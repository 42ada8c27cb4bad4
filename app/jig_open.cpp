/*
 * Opens the JIG link through OpenJig, turns its result into log lines, and decides whether a JIG
 * is handed to the firmware update. OpenJigLink sets JigVersion to "NONE" before the search and to
 * the result's version text after it. OpenJigLinkChecked reads that shared value to tell a JIG
 * running other firmware from a device that never answered. CloseJigLink only closes the link.
 */
#include "app/jig_open.h"

#include <cstdio>
#include <fstream>
#include <string>

#include "app/log.h"
#include "app/program.h"
#include "link/jig_link.h"

namespace zjig {

namespace {

// The hook is optional: with no startFirmwareUpdate set, a JIG that needs an update is only
// closed.
void StartFirmwareUpdate(Program& p) {
    if (p.startFirmwareUpdate) p.startFirmwareUpdate(p);
}

}  // namespace

bool OpenJigLink(Program& p, bool verbose) {
    p.JigVersion.Set("NONE");
    const JigOpenResult r = OpenJig(p.link, p.driver, p.limits);
    p.JigVersion.Set(r.versionText);

    if (r.outcome == JigOpenResult::Outcome::DeviceListFailed) {
        if (verbose) AppendLog(p, "FT_CreateDeviceInfoList not FT_OK\n", colors::Red);
        return false;
    }
    if (r.outcome == JigOpenResult::Outcome::NoDevice) {
        if (verbose) {
            AppendLog(p, "Not found FTDI device \n", colors::Red);
            if (!r.listProblem.text.empty())
                AppendLog(p, " (" + r.listProblem.text + ")\n", colors::Black);
        }
        return false;
    }
    // Open and port-setting failures are logged for every attempt, even when quiet; only an
    // answered device's versions depend on verbose.
    for (const JigOpenAttempt& a : r.attempts) {
        if (a.openFailed) {
            AppendLog(p, "FT_Open не FT_OK \n", colors::Red);
            if (!a.problem.text.empty()) AppendLog(p, " (" + a.problem.text + ")\n", colors::Black);
            if (a.problem.permission) AppendLog(p, kJigAccessHint, colors::Black);
            continue;
        }
        if (a.settingsFailed) AppendLog(p, "FTDI port settings not FT_OK!", colors::Red);
        if (!a.answered || !verbose) continue;
        char hex[16];
        // "%04X" pads to at least four hex digits, so driver version 0x21 prints as "0021".
        std::snprintf(hex, sizeof hex, "%04X", a.driverVersion);
        AppendLog(p, "FTDI driver version ", colors::Blue);
        AppendLog(p, std::string(hex) + "\n", colors::Blue);
        AppendLog(p, "Version FW JIG ", colors::Blue);
        AppendLog(p, a.version + "\n", colors::Fuchsia);
    }
    if (r.Opened()) return true;
    if (verbose) AppendLog(p, "FTDI found, programmer not respond !\n", colors::Red);
    return false;
}

bool OpenJigLinkChecked(Program& p) {
    const bool opened = OpenJigLink(p, true);
    const std::string version = p.JigVersion.Get();
    if (opened && version == kExpectedFirmwareVersion) return true;
    if (opened) {
        CloseJigLink(p);
        StartFirmwareUpdate(p);
        return false;
    }
    // Not opened: the marker file UPDATE.txt in the data folder is checked only when the search
    // left JigVersion other than "NONE". Its presence alone starts the update; its content is not
    // read.
    if (version == "NONE") return false;
    std::ifstream marker(p.DataFile("UPDATE.txt"));
    if (marker.is_open()) {
        marker.close();
        StartFirmwareUpdate(p);
    }
    return false;
}

void CloseJigLink(Program& p) { p.link.Close(); }

}  // namespace zjig
