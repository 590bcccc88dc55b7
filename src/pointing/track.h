// Tracking a fixed object while the sky turns: a typed RA/Dec, a listed object, or the
// RA/Dec at which the mount points now.
#pragma once
#include <functional>
#include <string>

#include "astro/coordinates.h"
#include "core/system.h"
#include "pointing/catalogues.h"

namespace altaz::pointing {

// The RA/Dec screen, a slew to the position and the centred tracking run on it.
void TrackRADec(System& sys);
// The object lists, a slew to the chosen object and the centred tracking run on it.
void TrackListedObject(System& sys, const Catalogues& catalogues);
// The key line of the centred runs' screens.
inline constexpr const char* kCentrePrompt = "Press  Arrow Keys to Centre - Q to Abort.";

// Where a tracked target stands now: the altitude and azimuth (degrees) the tube is to
// point at, for the moment of a clock pass it makes itself.
using PlaceNow = std::function<astro::HorizontalPosition(System&)>;

// The centred tracking run from the mount's position after the slew to the target: each
// pass takes the target's place now from `place_now`, adds the centring offsets of the
// arrow keys and makes one tracking step. Q or q ends the run at once; the target sinking
// below alt_low_limit ends it with the end screen.
void CentredTracking(System& sys, const PlaceNow& place_now);
// The slew to the target in sys.sky, then the centred run's screen from row `top` (its
// busy line, the key line, the panels; RA/Dec too where `show_ra_dec`) and the run.
void SlewThenTrackCentred(System& sys, int top, const std::string& busy_line, bool show_ra_dec,
                          const PlaceNow& place_now);

// A run without offsets on the RA/Dec the mount points at when it starts; any key ends it.
void TrackCurrentPosition(System& sys);

}  // namespace altaz::pointing
