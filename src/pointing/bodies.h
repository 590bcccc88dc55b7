// Tracking the Sun, the Moon or a planet: the bodies listed with their altitude and
// azimuth now, the chosen one slewed to and tracked at its place worked out afresh at
// every pass (pointing/track.h's centred run, with the keys and offsets of a listed
// object's run).
#pragma once
#include "core/system.h"

namespace altaz::pointing {

// The menu item: the list, the Sun's warning (N moves nothing), the refusal of a body
// below alt_low_limit, the slew and the centred run.
void TrackBody(System& sys);

}  // namespace altaz::pointing
