// Telling the program where the mount points, when it was moved while the program did
// not count: from the setting circles, or by centring a catalogued object.
#pragma once
#include "core/system.h"
#include "pointing/catalogues.h"

namespace altaz::pointing {

// The positioning keys, then the typed circle readings (degrees; the altitude refused
// below alt_low_limit, the azimuth taken as typed) become alt and az. Esc leaves the
// position as it was.
void InitialiseFromCircles(System& sys);
// The positioning keys, then an object from the lists: its altitude and azimuth now
// become alt and az; an object at or below the limit is refused and the lists come back.
void InitialiseFromObject(System& sys, const Catalogues& catalogues);

}  // namespace altaz::pointing
