// The positive direction of each motor: the motor runs at its track speed, the SpaceBar
// reverses it, and Enter keeps the direction then running as the axis's sign.
#pragma once
#include "core/system.h"

namespace altaz::calibration {

// Set the altitude setup's sign: the direction that moves the telescope up.
void DefineAltitudeDirection(System& sys);
// Set the azimuth setup's sign: the direction that turns it clockwise seen from above.
void DefineAzimuthDirection(System& sys);

}  // namespace altaz::calibration
