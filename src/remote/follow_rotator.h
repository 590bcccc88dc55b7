// Following a rotator client: the mount goes where a satellite program (or any client
// of the network rotator protocol) asks, until Q.
#pragma once
#include "core/system.h"

namespace altaz::remote {

// Listens for clients (a few at once), answers their commands, and moves the mount to
// the newest position asked for: a far one with a slew, which a newer position re-targets
// and a stop ramps down, a near one with a tracking step from the run's reference. The
// status panels keep running; Q ends the run, leaving the windings on and POSITION.DAT up
// to date. A listener that cannot open is reported and the run returns.
void FollowRotatorClient(System& sys);

}  // namespace altaz::remote
