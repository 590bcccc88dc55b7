// The one place where a geometric place in the sky becomes the place the optics are to
// point at, and back: every sky target (a catalogue object, a typed RA/Dec, a planetarium's
// goto, the bodies, a satellite from its elements) passes through SkyToMount on its way to
// the drive, and every position shown or reported as RA/Dec passes through MountToSky.
// With refraction on (sys.refraction) the optics point at the refracted altitude; with it
// off both are the identity. The pointing model (astro/pointing_model.h: MountAngles,
// TruePosition) then turns that place into the mount's own angles and back. The altitude
// limits apply to what SkyToMount gives: where the tube points. Prediction files that give
// topocentric altitudes already are not sky targets here.
#pragma once
#include "astro/coordinates.h"
#include "core/system.h"

namespace altaz::astro {

// Where the mount is to point for a geometric altitude and azimuth (degrees).
HorizontalPosition SkyToMount(const System& sys, HorizontalPosition sky);
// The geometric altitude and azimuth (degrees) the mount looks at from its own.
HorizontalPosition MountToSky(const System& sys, HorizontalPosition mount);

}  // namespace altaz::astro
