#include "sim/mec/mec_reach.h"

#include "sim/wiring/cpld_view.h"

namespace zjig::sim {

bool MecReachable(const SimJig& jig) {
    const Cpld cpld(jig);
    const SimBench bench = GetBench(jig);
    return bench.MotherboardWiring(kSimMecFamily) && cpld.InResetState() && cpld.NoSupply();
}

// The soldering cable's wires (TMS, TDO, TCLK, TDI and ground, as the MEC
// soldering window shows them) go to the chip directly: no contacts.
SimSignalWiring MecDemoWiring() { return {}; }

}  // namespace zjig::sim
