// What the simulated JIG carries: one table of sim modules (the JIG's own
// parts and one line per simulated chip family), each installing its command
// handlers and chip model, its reach test and its part of the benches; the
// default bench the demonstration uses (boards, cable, chip contents matching
// the example lists in data/); and the one list of named benches.
//
// Adding a simulated family, in sim/<family>/:
// - its chip model: Install<Family>Sim(SimJig&) installs its command handlers
//   (SimJig::OnCommand, or OnTCommand for 'T' frames); its state lives in an
//   object reached with ModuleState<T>(jig, key) under a key private to its
//   .cpp, and tests reach it only through functions its header declares;
//   before it answers it asks Reachable(jig, "<family id>");
// - its reach test bool(const SimJig&), built from GetBench(), the bench's
//   MotherboardWiring("<family id>"), JigContactOf(), ExtContact() and the
//   CPLD view (cpld_view.h) or a firmware part of its own (the ITE pins the
//   firmware holds, sim/ite/ite_firmware.h);
// - its demonstration wiring (the signals of the first line of its example
//   list in data/) and its named benches, if any;
// then one line in the table of bench.cpp.
#pragma once

#include <string>
#include <vector>

#include "sim/reach.h"
#include "sim/wiring/bench_setup.h"

namespace zjig::sim {

class SimJig;

// One line of the table. Every field but id may be null.
struct SimModule {
    // The family id its reach test and its wiring are keyed by ("ene",
    // "nuvoton-jtag"); for the JIG's own parts, a name of the part.
    const char* id;
    // Installs its command handlers and chip model.
    void (*install)(SimJig&);
    // Its reach test, registered under id (RegisterReach) once the board
    // model is installed.
    bool (*reachable)(const SimJig&);
    // Its chip's wiring on the demonstration motherboard (DefaultBench()).
    SimSignalWiring (*demoWiring)();
    // Its named benches (SimBenches()).
    std::vector<SimNamedBench> (*benches)();
};

// The table, in installation order.
const std::vector<SimModule>& SimModules();

// Installs every module of the table on a JIG, registers their reach tests
// and attaches the default bench.
void InstallSimModules(SimJig& jig);

// The demonstration bench: the motherboard "LA-8681P (JKB1)" on a
// 30-contact straight cable carrying every family's demonstration wiring
// (the first lines of the example lists in data/).
SimBench DefaultBench();

// Every bench --sim-bench can name, in the order the usage lists them; the
// first, "motherboard", is the default bench.
const std::vector<SimNamedBench>& SimBenches();
// The named bench of a name; nullptr for a name not in SimBenches().
const SimNamedBench* FindSimBench(const std::string& name);
// Attaches the bench of a name to a JIG and prepares its chips for it; false
// (nothing changed) for a name not in SimBenches().
bool AttachSimBench(SimJig& jig, const std::string& name);

}  // namespace zjig::sim
