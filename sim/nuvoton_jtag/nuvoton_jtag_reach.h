// How the simulated Nuvoton controller is reached over JTAG, and its part of
// the demonstration bench.
//
// Only on a motherboard (wiring "nuvoton-jtag": JENK, TCK, TMS, TDI, TDO)
// over the keyboard cable: the CPLD holds JENK at 0, drives TCK, TMS and TDI
// with their signals at the JIG contacts the cable brings them to, and reads
// TDO back.
#pragma once

#include "sim/wiring/bench_setup.h"

namespace zjig::sim {

class SimJig;

inline constexpr char kSimNuvotonJtagFamily[] = "nuvoton-jtag";

// The reach test registered under kSimNuvotonJtagFamily.
bool NuvotonJtagReachable(const SimJig& jig);

// The JTAG wiring of the demonstration motherboard, the default pinout of
// the first line of the example Nuvoton list: JENK 7, TCK 19, TMS 20, TDI 21,
// TDO 10.
SimSignalWiring NuvotonJtagDemoWiring();

}  // namespace zjig::sim
