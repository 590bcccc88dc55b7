// The tracking step engine: one call per new target of a tracking run moves both motors
// at the track speeds, without ramps, from the last target to the new one.
#pragma once
#include "core/system.h"
#include "drive/port_output.h"

namespace altaz::drive {

// Before the first call of a run the caller calls StartTrackingRun; before each call it
// sets the two targets (degrees). Steps are
// counted from the reference, signed (positive up and clockwise), so that rounding to
// whole steps does not add up over a run. Afterwards alt and az are the counted position,
// the reference plus the steps done times the step angle (within half a step of the
// target, and exactly where the motors are), the windings are on and slew_mode is false. Reads no keys and writes nothing on the screen;
// `during_steps`, if given, is done inside each step's delay (see DuringDelay).
void TrackStep(System& sys, const DuringDelay& during_steps = {});

// The start of a tracking run: each axis's reference becomes its position now and its
// steps-done count 0, so that the run's steps are counted from here.
void StartTrackingRun(MountState& mount);

// TrackStep to the target for a way that may be long (the first step of a run after a
// slew that Q cut short): made in pieces of at most kCatchUpPieceSteps steps on either
// axis, with the slew's abort test before each. False when Q or q stopped it; alt and az
// are then where the mount stopped.
inline constexpr int kCatchUpPieceSteps = 25;
bool CatchUpTrackStep(System& sys);

}  // namespace altaz::drive
