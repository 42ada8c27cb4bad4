// Whether a simulated chip can be reached: its programming signals must be
// driven and read back at the JIG contacts that the CPLD routing, the cable
// and the board wiring (or the external board and its supply) imply. Each
// family's sim module (sim/<family>/) registers its reach test under its
// family id ("ene", "nuvoton-jtag", "nuvoton-spi", "ite") when it is
// installed; its chip model asks Reachable() before it answers. A family
// without a registered test (no board model installed) is always reachable.
#pragma once

#include <functional>
#include <string>

namespace zjig::sim {

class SimJig;

using SimReachTest = std::function<bool(const SimJig&)>;

// Installs the reach test of a family on a JIG, replacing any earlier one
// (tests replace it to cut a chip off). Any thread.
void RegisterReach(SimJig& jig, const std::string& family, SimReachTest test);

// Whether the chip of a family can be reached now; true when no test is
// registered for it. Any thread; the test runs outside the registry's lock.
bool Reachable(const SimJig& jig, const std::string& family);

}  // namespace zjig::sim
