/*
 * Decides whether the Nuvoton JTAG lines reach the controller: only motherboard wiring joined by
 * the keyboard cable, with the CPLD driving the contacts of JENK, TCK, TMS and TDI from the named
 * sources and reading TDO's contact back.
 */
#include "sim/nuvoton_jtag/nuvoton_jtag_reach.h"

#include "sim/wiring/cpld_view.h"

namespace zjig::sim {

bool NuvotonJtagReachable(const SimJig& jig) {
    const Cpld cpld(jig);
    const SimBench bench = GetBench(jig);
    const SimSignalWiring* w = bench.MotherboardWiring(kSimNuvotonJtagFamily);
    if (!w || bench.join != SimJoin::KeyboardCable) return false;
    // Turns a wiring signal name into the JIG contact the bench's cable brings it to.
    auto at = [&](const char* signal) { return JigContactOf(bench, SignalContact(*w, signal)); };
    return cpld.Drives(at("JENK"), kCpldZero) && cpld.Drives(at("TCK"), kCpldOut1) &&
           cpld.Drives(at("TMS"), kCpldOut0) && cpld.Drives(at("TDI"), kCpldOut2) &&
           cpld.ReadsBack(at("TDO"));
}

SimSignalWiring NuvotonJtagDemoWiring() {
    return {{"JENK", 7}, {"TCK", 19}, {"TMS", 20}, {"TDI", 21}, {"TDO", 10}};
}

}  // namespace zjig::sim
