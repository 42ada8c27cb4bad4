/*
 * Builds the simulated JIG's table of modules and the benches derived from it. InstallSimModules
 * walks the table in order: it installs each module's handlers, registers each reach test under
 * the module's id, and then attaches the default bench. DefaultBench starts from the demonstration
 * motherboard and adds each module's demonstration wiring under its id. SimBenches builds the list
 * of named benches once, and FindSimBench and AttachSimBench look names up in that list. A bench's
 * builder runs again at each attach, so every attach gets a fresh bench value.
 */
#include "sim/bench.h"

#include "sim/edid/sim_edid.h"
#include "sim/ene/ene_reach.h"
#include "sim/ene/sim_ene.h"
#include "sim/ite/ite_reach.h"
#include "sim/ite/sim_ite.h"
#include "sim/keyboard/sim_keyboard.h"
#include "sim/maintenance/bootloader.h"
#include "sim/mec/mec_reach.h"
#include "sim/mec/sim_mec.h"
#include "sim/nuvoton_jtag/nuvoton_jtag_reach.h"
#include "sim/nuvoton_jtag/sim_nuvoton_jtag.h"
#include "sim/nuvoton_spi/nuvoton_spi_reach.h"
#include "sim/nuvoton_spi/sim_nuvoton_spi.h"
#include "sim/sim_jig.h"
#include "sim/wiring/board_model.h"

namespace zjig::sim {

// The static table is built on the first call and then shared. Its row order sets both the order
// of installation and where each module's benches appear in SimBenches().
const std::vector<SimModule>& SimModules() {
    // clang-format off
    static const std::vector<SimModule> modules = {
        // id               install             reach test            demo wiring            benches
        {"bootloader",      InstallBootloader,  nullptr,              nullptr,               nullptr},
        {kSimEdidModule,    InstallSimEdid,     EdidPanelAttached,    nullptr,               nullptr},
        {"board model",     InstallWiringSim,   nullptr,              nullptr,               nullptr},
        {"keyboard",        InstallKeyboardSim, nullptr,              nullptr,               nullptr},
        {kSimEneFamily,         InstallEneSim,  EneReachable,         EneDemoWiring,         EneBenches},
        {kSimNuvotonJtagFamily, InstallNuvotonJtagSim, NuvotonJtagReachable, NuvotonJtagDemoWiring, nullptr},
        {kSimIteFamily,         InstallIteSim,  IteReachable,         IteDemoWiring,         IteBenches},
        {kSimNuvotonSpiFamily,  InstallNuvotonSpiSim, NuvotonSpiReachable,  NuvotonSpiDemoWiring,  NuvotonSpiBenches},
        {kSimMecFamily,         InstallMecSim,  MecReachable,         MecDemoWiring,         nullptr},
    };
    // clang-format on
    return modules;
}

void InstallSimModules(SimJig& jig) {
    // A row with a null field skips that step. The id used here must be the same string the chip's
    // handler passes to Reachable, for example kSimEneFamily, "ene".
    for (const SimModule& m : SimModules()) {
        if (m.install) m.install(jig);
        if (m.reachable) RegisterReach(jig, m.id, m.reachable);
    }
    // The default bench is attached only after every module is installed and every reach test is
    // registered.
    SetBench(jig, DefaultBench());
}

SimBench DefaultBench() {
    SimBench b = DemoMotherboardBench();
    for (const SimModule& m : SimModules())
        if (m.demoWiring) b.board.wiring[m.id] = m.demoWiring();
    return b;
}

const std::vector<SimNamedBench>& SimBenches() {
    // The lambda runs once, on the first call. The static gives every later call the same vector,
    // and pointers into it stay valid.
    static const std::vector<SimNamedBench> benches = [] {
        std::vector<SimNamedBench> list = {
            {"motherboard", DefaultBench,
             "default: the example ENE board on a straight 30-contact cable"},
            {"motherboard-mirrored-cable",
             [] {
                 // Each variant rebuilds DefaultBench() and changes one field, so the variants
                 // always carry the current demonstration wiring.
                 SimBench b = DefaultBench();
                 b.cableMirrored = true;
                 return b;
             }},
            {"motherboard-soldered",
             [] {
                 SimBench b = DefaultBench();
                 b.join = SimJoin::SolderedWires;
                 return b;
             }},
        };
        // Module benches go after the three motherboard benches, in table order. For example,
        // ENE's "external-ene", "external-ene-mirrored" and "motherboard-loose-contact" follow
        // "motherboard-soldered". "nothing" stays last.
        for (const SimModule& m : SimModules())
            if (m.benches)
                for (const SimNamedBench& b : m.benches()) list.push_back(b);
        // The default wiring with nothing attached and no EDID panel. EdidPanelAttached therefore
        // gives false, and the 'E' handler answers as for a disconnected panel.
        list.push_back({"nothing", [] {
                            SimBench b = DefaultBench();
                            b.attached = SimBench::Attached::Nothing;
                            b.edidPanel = false;
                            return b;
                        }});
        return list;
    }();
    return benches;
}

// This is a linear search, so on a duplicate name the first entry wins. The pointer it returns
// points into the static list.
const SimNamedBench* FindSimBench(const std::string& name) {
    for (const SimNamedBench& b : SimBenches())
        if (name == b.name) return &b;
    return nullptr;
}

bool AttachSimBench(SimJig& jig, const std::string& name) {
    const SimNamedBench* b = FindSimBench(name);
    // An unknown name returns here, before SetBench, so the JIG's bench is left as it was.
    if (!b) return false;
    SetBench(jig, b->build());
    // prepare runs after the bench is set, because it changes chip state rather than the bench.
    // For example, motherboard-loose-contact turns on the ENE chip's loose-data fault.
    if (b->prepare) b->prepare(jig);
    return true;
}

}  // namespace zjig::sim
