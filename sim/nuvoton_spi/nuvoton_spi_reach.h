// How the simulated Nuvoton controller's SPI flash is reached, and the
// Nuvoton SPI part of the simulated benches.
//
// - On a motherboard that carries it (wiring "nuvoton-spi", no keyboard
//   signals): the flash's SPI wires are soldered to the JIG's soldering
//   cable, whatever joins the keyboard connector, and reached while the CPLD
//   is in its reset state with no supply switched on.
// - On the external Nuvoton board: the board's SPI contacts routed and its
//   supply on.
#pragma once

#include <vector>

#include "sim/wiring/bench_setup.h"

namespace zjig::sim {

class SimJig;

inline constexpr char kSimNuvotonSpiFamily[] = "nuvoton-spi";

// The reach test registered under kSimNuvotonSpiFamily.
bool NuvotonSpiReachable(const SimJig& jig);

// The demonstration motherboard's Nuvoton SPI flash on the soldering cable
// (no keyboard-connector signals).
SimSignalWiring NuvotonSpiDemoWiring();

// "external-nuvoton": the external Nuvoton board.
std::vector<SimNamedBench> NuvotonSpiBenches();

}  // namespace zjig::sim
