// Tracking a fixed object while the sky turns: a typed RA/Dec, a listed object, or the
// RA/Dec at which the mount points now.
#pragma once
#include "core/system.h"
#include "pointing/catalogues.h"

namespace altaz::pointing {

// The RA/Dec screen, a slew to the position and the centred tracking run on it.
void TrackRADec(System& sys);
// The object lists, a slew to the chosen object and the centred tracking run on it.
void TrackListedObject(System& sys, const Catalogues& catalogues);
// A run without offsets on the RA/Dec the mount points at when it starts; any key ends it.
void TrackCurrentPosition(System& sys);

}  // namespace altaz::pointing
