// The motor speed runs: one motor runs continuously while the observer finds its slew
// speed value (with the ramp) and its track speed value (started and stopped at once).
#pragma once
#include "core/system.h"

namespace altaz::calibration {

// + is faster and - slower by one delay unit per key; the SpaceBar reverses (through a
// ramped run at slew speed; a stop until the next key at track speed); E leaves, any
// other key returns to the choice of speed. The slew value stays within 0..32767 and
// the track value within -32768..32767, what SETUP.DAT holds.
void RunAltitudeMotor(System& sys);
void RunAzimuthMotor(System& sys);

}  // namespace altaz::calibration
