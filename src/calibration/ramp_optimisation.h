// Tuning one motor's ramp: the observer types a ramp length and start/stop factor and
// watches a short test slew with them, in the other direction each time.
#pragma once
#include "core/system.h"

namespace altaz::calibration {

// Values below 1 (or beyond what SETUP.DAT holds) are refused and asked again. Each test
// slew is 8 ramp lengths long; Q or q during it goes straight into its ramp-down. Enter
// at the choice ends the procedure.
void OptimiseAltitudeRamp(System& sys);
void OptimiseAzimuthRamp(System& sys);

}  // namespace altaz::calibration
