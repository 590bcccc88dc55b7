// Measuring the mount's tracking speed: timed moves of each axis with the tracking step
// engine at the track speeds, then the fudge factor that satellite tracking applies.
#pragma once
#include "core/system.h"

namespace altaz::calibration {

// Positioning with the arrows and 0, the timed altitude move from the low limit to the
// zenith and azimuth move through 180 degrees, and the fudge factor; F skips to it and Q
// leaves before the moves. Each timed move starts with the recorded position at its
// reference, so neither axis makes steps the other's move does not need. A move that
// took no time, or a low limit that leaves no altitude to move through, keeps the old
// speed and says so; a fudge factor of 0 or below is asked again.
void MeasureTrackParameters(System& sys);

}  // namespace altaz::calibration
