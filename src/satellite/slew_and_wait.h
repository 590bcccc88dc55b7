// The slew-and-wait run: catches several satellites in turn without tracking them. For
// each prediction of a .SAW file it slews the mount ahead to where the satellite will
// pass, waits there with a live clock, sounds a tone at the expected time, and moves on
// when the observer asks.
#pragma once
#include "core/system.h"
#include "satellite/pip_sounder.h"
#include "satellite/saw_file.h"

namespace altaz::satellite {

// What one slew-and-wait run works on: the table it loads and its pip sounder.
struct SlewAndWaitRun {
  SawTable table;
  PipSounder pips;
};

// Loads a .SAW file into the slew-and-wait table, slews to the first prediction still to
// come and not below alt_low_limit, and waits there; Q or any key not listed on the wait
// screen ends the run, N slews to the next prediction (one whose time has passed in the
// meantime is skipped), P switches the pip sounder and 0 the windings (switched off, they
// stay off after every later slew). Times are compared on the continuous scale of the
// table, so a list through midnight is served in order; the screens show times of day.
void RunSlewAndWait(System& sys, SlewAndWaitRun& run);

}  // namespace altaz::satellite
