/*
 * One shared LinkClock with the steady-clock defaults, made on first use.
 */
#include "link/clock.h"

namespace zjig {

LinkClock& SteadyClock() {
    static LinkClock clock;
    return clock;
}

}  // namespace zjig
