// Pointing the mount at a required position and returning to the menu.
#pragma once
#include "core/system.h"

namespace altaz::pointing {

// Asks for an altitude (refused below alt_low_limit) and an azimuth (taken as typed, no
// range test), each in degrees with Enter keeping the present one, then slews there.
void PointAtAltAz(System& sys);

}  // namespace altaz::pointing
