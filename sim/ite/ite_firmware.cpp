/*
 * Simulates the JIG firmware's ITE pin setup and the external ITE board's supply switch, keeping
 * one SimIteFirmware per JIG behind a mutex. SetupMode runs the 'T' 'S' sub-loop: it reads
 * three-byte pin frames into a pending map and copies them to the held pins only when the closing
 * QQ 0x51 frame arrives. The 'T' '0', '1' and '2' handlers step the supply flags. Tests read this
 * state with IteFirmwareState and inject faults with FailItePinFrame and RefuseIteSetup, and
 * IteFirmwareHolds answers for the reach test.
 */
#include "sim/ite/ite_firmware.h"

#include <mutex>

#include "sim/sim_jig.h"
#include "sim/wiring/t_commands.h"

namespace zjig::sim {

namespace {

// Per-JIG module state; every access to state goes through m, because test threads and the
// firmware handler touch it concurrently.
struct IteFirmwarePins {
    std::mutex m;
    SimIteFirmware state;
};

const SimJig::AttachmentKey kIteFirmwareKey{"ITE firmware pins"};

IteFirmwarePins& Pins(const SimJig& jig) {
    return ModuleState<IteFirmwarePins>(jig, kIteFirmwareKey);
}

// Accepts exactly the frame names listed in the header; for example "d3" passes and "d8" fails,
// because 'd' allows only '0' through '7'.
bool IsPinFrame(uint8_t a, uint8_t b) {
    switch (a) {
        case 'I': return b == 'N';
        case 'D': return b == 'S';
        case 'A': return b == 'S';
        case 'W': return b == 'R';
        case 'K': return b == '4' || b == '5';
        case 'B': return b == 'L';
        case 'd': return b >= '0' && b <= '7';
        case 'P': return b == 'W';
        case 'R': return b == 'S';
        default: return false;
    }
}

// 'T' 'S': the setup mode and its sub-loop of pin frames.
void SetupMode(SimJig& j, IteFirmwarePins& w) {
    {
        std::lock_guard lock(w.m);
        // A refused setup returns before the clear, so the pins of an earlier completed setup stay
        // held.
        if (w.state.refuseSetup) {
            j.Send({'e'});
            return;
        }
        // From here on, any ending other than QQ 0x51 leaves no pins held, because the pins are
        // committed only at that end frame.
        w.state.pinsHeld = false;
        w.state.heldPins.clear();
    }
    j.Send({'*'});
    // Repeated frames overwrite one another, so the last contact sent for a name is the one held.
    std::map<std::string, uint8_t> pending;
    for (;;) {
        const uint8_t a = j.Get(), b = j.Get(), c = j.Get();
        const std::string name{static_cast<char>(a), static_cast<char>(b)};
        std::lock_guard lock(w.m);
        // A QQ frame with a third byte other than 0x51 also ends the setup, answered '-', with
        // nothing held.
        if (a == 'Q' && b == 'Q') {
            if (c == 0x51) {
                w.state.heldPins = pending;
                w.state.pinsHeld = true;
                j.Send({'+'});
            } else {
                j.Send({'-'});
            }
            return;
        }
        if (!IsPinFrame(a, b)) {
            j.Send({'-'});
            return;
        }
        // The frame is recorded before the failFrame check, so the frame a test made fail still
        // appears in framesSeen.
        w.state.framesSeen.push_back(name + "=" + std::to_string(c));
        if (name == w.state.failFrame) {
            j.Send({'e'});
            return;
        }
        pending[name] = c;
        j.Send({'+'});
    }
}

}  // namespace

SimIteFirmware IteFirmwareState(const SimJig& jig) {
    auto& w = Pins(jig);
    std::lock_guard lock(w.m);
    return w.state;
}

void FailItePinFrame(SimJig& jig, const std::string& frameName) {
    auto& w = Pins(jig);
    std::lock_guard lock(w.m);
    w.state.failFrame = frameName;
}

void RefuseIteSetup(SimJig& jig, bool refuse) {
    auto& w = Pins(jig);
    std::lock_guard lock(w.m);
    w.state.refuseSetup = refuse;
}

// The map lookup needs an exact match: "IN" held at 29 answers true for contact 29 and false for
// 28, and contact 0 is always false.
bool IteFirmwareHolds(const SimIteFirmware& fw, const std::string& name, uint8_t contact) {
    auto it = fw.heldPins.find(name);
    return contact != 0 && it != fw.heldPins.end() && it->second == contact;
}

void InstallIteFirmwarePins(SimJig& jig) {
    IteFirmwarePins& w = Pins(jig);
    OnTCommand(jig, 'S', [&w](SimJig& j) { SetupMode(j, w); });
    OnTCommand(jig, '0', [&w](SimJig& j) {
        {
            std::lock_guard lock(w.m);
            w.state.supplyStep1 = false;
            w.state.supplyOn = false;
        }
        j.Send({'&'});
    });
    // Only the step flag changes here; 'T' '1' alone leaves the supply off.
    OnTCommand(jig, '1', [&w](SimJig& j) {
        {
            std::lock_guard lock(w.m);
            w.state.supplyStep1 = true;
        }
        j.Send({'&'});
    });
    OnTCommand(jig, '2', [&w](SimJig& j) {
        {
            std::lock_guard lock(w.m);
            // The supply comes on only if 'T' '1' came since the last 'T' '0'. 'T' '2' on its own
            // writes false.
            w.state.supplyOn = w.state.supplyStep1;
        }
        j.Send({'&'});
    });
}

}  // namespace zjig::sim
