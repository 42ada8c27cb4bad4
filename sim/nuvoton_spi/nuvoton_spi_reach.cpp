/*
 * Decides whether the simulated Nuvoton SPI flash can be reached, and lists the named bench for
 * the external Nuvoton board. An attached external board needs the matching family and its SPI
 * contacts reached through the CPLD. A motherboard needs this family's wiring, with the CPLD in
 * its reset state and no supply on.
 */
#include "sim/nuvoton_spi/nuvoton_spi_reach.h"

#include "sim/wiring/cpld_view.h"

namespace zjig::sim {

namespace {
// The external Nuvoton board's SPI contacts.
constexpr ExtSpiBoard kNuvotonBoard{11, 20, 7, 18, 10, 8};
}  // namespace

bool NuvotonSpiReachable(const SimJig& jig) {
    const Cpld cpld(jig);
    const SimBench bench = GetBench(jig);
    // The external-board test returns here, so the motherboard conditions below never apply to an
    // external board.
    if (bench.attached == SimBench::Attached::ExternalBoard)
        return bench.external.family == kSimNuvotonSpiFamily &&
               ExtSpiBoardReached(bench.external, kNuvotonBoard, cpld);
    return bench.MotherboardWiring(kSimNuvotonSpiFamily) && cpld.InResetState() && cpld.NoSupply();
}

SimSignalWiring NuvotonSpiDemoWiring() { return {}; }

std::vector<SimNamedBench> NuvotonSpiBenches() {
    return {{"external-nuvoton", [] { return ExternalBench(kSimNuvotonSpiFamily, false); }}};
}

}  // namespace zjig::sim
