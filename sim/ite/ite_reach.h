// How the simulated ITE controller is reached, and the ITE part of the
// simulated benches. The ITE signals are not routed through the CPLD: the
// JIG firmware holds them at the contacts of its last setup ('T' 'S' and its
// pin frames, sim/ite/ite_firmware.h).
//
// - On a motherboard (wiring "ite": INIT, AFD, SLIN, STB, KSI4, KSI5, BUSY,
//   PD0..PD7) over the keyboard cable: the firmware holds IN, DS, AS, WR, K4,
//   K5, BL and d0..d7 at the JIG contacts the cable brings those signals to.
// - On the external ITE board: the firmware holds the board's contacts
//   (and PW, RS at its supply contacts), and the board's supply is on
//   ('T' '1' then 'T' '2').
#pragma once

#include <vector>

#include "sim/wiring/bench_setup.h"

namespace zjig::sim {

class SimJig;

inline constexpr char kSimIteFamily[] = "ite";

// The reach test registered under kSimIteFamily.
bool IteReachable(const SimJig& jig);

// The ITE wiring of the demonstration motherboard, the first line of the
// example ITE list: PD0..PD7 at 1..8, BUSY 11, STB 27, AFD 28, INIT 29,
// SLIN 30, KSI4 13, KSI5 14.
SimSignalWiring IteDemoWiring();

// "motherboard-ite-8386" and "motherboard-ite-8580": the demonstration
// motherboard carrying the 0x8386 (192 KiB) or an IT8580 as its ITE chip;
// "external-ite": the external ITE board.
std::vector<SimNamedBench> IteBenches();

}  // namespace zjig::sim
