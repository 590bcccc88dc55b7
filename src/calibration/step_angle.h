// Measuring a motor's step angle: the motor runs the mount through a known angle while
// the steps are counted, and + and - bring it onto the end mark one step at a time.
#pragma once
#include "core/system.h"

namespace altaz::calibration {

// An angle of 0 (or text that is not a number) returns at once. The step angle is the
// typed angle over the final count, made positive; a count of 0 keeps the old value
// and says so.
void DetermineAltitudeStepAngle(System& sys);
void DetermineAzimuthStepAngle(System& sys);

}  // namespace altaz::calibration
