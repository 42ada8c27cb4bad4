// The simulated board model: what the JIG's connector meets (the bench of
// bench_setup.h) and how the CPLD routing reaches it. Installs the contact
// levels read by 'S' 'r' (the families' reach tests read the CPLD view of
// cpld_view.h, or pins of their own firmware part, sim/<family>/).
#pragma once

#include "sim/wiring/bench_setup.h"
#include "sim/wiring/cpld_view.h"

namespace zjig::sim {

class SimJig;

// Installs the board model on a JIG; nothing is attached until SetBench().
void InstallWiringSim(SimJig& jig);

}  // namespace zjig::sim
