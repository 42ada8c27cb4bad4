// How the simulated ENE KB90xx is reached, and the ENE part of the simulated
// benches.
//
// - On a motherboard (wiring "ene": KSO3, KSI4, KSI5, KSI6, KSI7) over the
//   keyboard cable: the CPLD holds KSO3 at 0 and drives KSI4 (CS), KSI6 (data
//   to the chip) and KSI5 (clock) with their signals at the JIG contacts the
//   cable brings them to, and reads KSI7 (data from the chip) back.
// - On a motherboard over soldered wires: the CPLD in its reset state.
// - On the external ENE board: the board's SPI contacts routed and its
//   supply on.
#pragma once

#include <vector>

#include "sim/wiring/bench_setup.h"

namespace zjig::sim {

class SimJig;

inline constexpr char kSimEneFamily[] = "ene";

// The reach test registered under kSimEneFamily.
bool EneReachable(const SimJig& jig);

// The ENE wiring of the demonstration motherboard, the first line of the
// example ENE list: KSO3 at 18, KSI4 at 5, KSI7 at 2, KSI6 at 3, KSI5 at 6.
SimSignalWiring EneDemoWiring();

// "external-ene" and "external-ene-mirrored": the external ENE board.
std::vector<SimNamedBench> EneBenches();

}  // namespace zjig::sim
