// How the simulated MEC is reached: soldered to the JIG's soldering cable
// (the motherboard carries wiring "mec"), which the CPLD passes straight
// through only in its reset state with no supply switched, as the MEC mode
// leaves it; whatever joins the keyboard connector.
#pragma once

#include "sim/wiring/bench_setup.h"

namespace zjig::sim {

class SimJig;

inline constexpr char kSimMecFamily[] = "mec";

// The reach test registered under kSimMecFamily.
bool MecReachable(const SimJig& jig);

// The demonstration motherboard carries a MEC on the soldering cable.
SimSignalWiring MecDemoWiring();

}  // namespace zjig::sim
