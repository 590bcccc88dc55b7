// Azimuths taken the short way: a wanted direction given in any turn (0..360, -180..180,
// or beyond) as the azimuth nearest to where the mount points.
#pragma once

namespace altaz::drive {

// The azimuth equal to `wanted` modulo 360 that lies within half a turn of `from`
// (the result minus `from` is in -180..+180; exactly half a turn keeps the increasing
// side). Degrees; `from` may itself lie outside 0..360. A `wanted` that is not finite
// gives `from`.
double ShortWayAzimuth(double from, double wanted);

}  // namespace altaz::drive
