/*
 * Keeps the program's ENE pin map in its owned state, fills it from the keys of the chosen
 * motherboard line, routes it through the CPLD and shows it in the soldering window. ParseEnePins
 * is what writes raw contact numbers into the map. The settings transfer parses, may mirror the
 * map in place, then calls RouteEne, so RouteEne must come after both. UpdateEneSolderWindow
 * parses again on each list change, so the window shows the numbers as listed. EneBoardListChanged
 * turns a malformed line into a closed window and an error box.
 */
#include "chips/ene/pins.h"

#include <string>

#include "app/controls.h"
#include "app/program.h"
#include "wiring/pin_map.h"
#include "wiring/routing.h"

namespace zjig {

namespace {
// One fixed key, so every caller of EnePins reaches the same stored map.
const Program::StateKey kEnePinsKey{"ENE pin map"};
}  // namespace

EnePinMap& EnePins(Program& p) { return OwnedState<EnePinMap>(p, kEnePinsKey); }

namespace {
bool Has(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }
}  // namespace

// Each key is looked up by name, so their order in the line does not matter. Example: "LA-8681P
// (JKB1) KSO3=18 KSI4=5 KSI7=2 KSI6=3 KSI5=6" stores KSO3=18, KSI4=5, KSI5=6, KSI6=3, KSI7=2 and
// returns 0.
int ParseEnePins(Program& p) {
    const std::string line = p.form.Text(controls::kBoardList);
    auto& pins = EnePins(p);
    struct Field {
        const char* key;
        uint8_t* value;
    };
    const Field fields[] = {{"KSO3=", &pins.KSO3},
                            {"KSI4=", &pins.KSI4},
                            {"KSI5=", &pins.KSI5},
                            {"KSI6=", &pins.KSI6},
                            {"KSI7=", &pins.KSI7}};
    // Stops at the first missing key and returns 1; fields earlier in the table keep their new
    // values.
    for (const auto& f : fields) {
        auto v = ExtractPinValue(line, f.key);
        if (!v) return 1;
        *f.value = *v;
    }
    return 0;
}

// Reads the map as stored, so after a mirroring the routed contacts are the mirrored ones.
void RouteEne(Program& p) {
    auto& r = CpldRoutingOf(p);
    const auto& pins = EnePins(p);
    RouteSignal(r, Signal::ZERO, pins.KSO3);
    RouteSignal(r, Signal::CS_ENE, pins.KSI4);
    RouteSignal(r, Signal::D_FROM_ENE, pins.KSI7);
    RouteSignal(r, Signal::D_TO_ENE, pins.KSI6);
    RouteSignal(r, Signal::CLK_ENE, pins.KSI5);
}

void UpdateEneSolderWindow(Program& p) {
    const std::string mode = p.form.Text(controls::kSelector);
    const std::string line = p.form.Text(controls::kBoardList);
    // The conditions short-circuit, so ParseEnePins runs only for an ENE mode whose line contains
    // "KS". Any failed condition hides the window.
    if (Has(mode, "ENE") && Has(line, "KS") && ParseEnePins(p) == 0 &&
        SolderingChosen(p.form.Text(controls::kCableList))) {
        // Soldered wires use no cable: the contacts are shown as listed.
        const auto& pins = EnePins(p);
        p.form.SetText("Label_MB_NAME", line);
        p.form.SetText("KSO3", "to " + std::to_string(pins.KSO3));
        p.form.SetText("KSI4", "to " + std::to_string(pins.KSI4));
        p.form.SetText("KSI5", "to " + std::to_string(pins.KSI5));
        p.form.SetText("KSI6", "to " + std::to_string(pins.KSI6));
        p.form.SetText("KSI7", "to " + std::to_string(pins.KSI7));
        p.form.SetVisible(controls::kEneSolderWindow, true);
    } else {
        p.form.SetVisible(controls::kEneSolderWindow, false);
    }
}

void EneBoardListChanged(Program& p) {
    try {
        UpdateEneSolderWindow(p);
    } catch (const MbListFormatError& e) {
        p.form.SetVisible(controls::kEneSolderWindow, false);
        p.ui.ErrorBox(e.what());
    }
}

void DefineEneSolderLabels(Program& p) {
    p.form.Define(controls::kEneSolderWindow, ControlWith("ENE point for soldering", true, false));
    auto label = [&](const char* name, const char* caption) {
        ControlState c;
        c.text = caption;
        p.form.Define(name, c);
    };
    label("KSI5", "KSI5");
    label("KSI7", "KSI7");
    label("KSI6", "KSI6");
    label("KSI4", "KSI4");
    label("KSO3", "KSO3");
    // Design-time caption, replaced with the chosen line when the window is filled.
    label("Label_MB_NAME", "LA-8681P (JKB1) KSO3=18 KSI4=5 KSI7=2 KSI6=3 KSI5=6");
}

}  // namespace zjig
