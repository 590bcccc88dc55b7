// Serving a planetarium program: the mount becomes a GoTo mount for clients of the LX200
// protocol (KStars through INDI, Stellarium, SkySafari), until Q.
#pragma once
#include "core/system.h"

namespace altaz::remote {

// Listens for up to four clients and does what they ask: a goto slews to the target and
// then tracks it as the sky turns, a sync makes the target the mount's position, manual
// motion moves an axis at the chosen rate, a stop ends every motion. The status panels
// keep running; Q ends the run, leaving the windings on and POSITION.DAT up to date. A
// listener that cannot open is reported and the run returns.
void ServePlanetarium(System& sys);

}  // namespace altaz::remote
