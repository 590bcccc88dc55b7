// The satellite tracking run: loads a pass with the reader of the format it is given,
// slews ahead to the first entry still to come and waits there; a key pressed with the
// satellite centred (or the predicted time, in auto-tracking mode) starts tracking the
// pass, interpolated at the clock corrected by the time offset, with arrow-key centring
// offsets. A stretch faster than the mount can follow makes it slew ahead and wait.
#pragma once
#include <string>
#include <vector>

#include "core/system.h"
#include "satellite/orbit_target.h"
#include "satellite/pip_sounder.h"
#include "satellite/prediction_table.h"

namespace altaz::satellite {

// What one tracking run works on: the pass it follows, the interpolation window, how late
// the satellite runs and the pip sounder.
struct TrackingRun {
  PassTable pass;
  InterpolationWindow window;
  double time_offset = 0;  // hours the satellite runs late (negative: early)
  PipSounder pips;
};

// What in the drive setup the speed check of a run cannot work with (a measured track
// speed or the fudge factor of 0 or less), told as lines that say what is missing;
// empty when all is usable.
std::vector<std::string> TrackSpeedProblems(const System& sys);

// The prediction files a run reads: SAT*.* files, TrakStar VOB*.* output (whose entries
// are shown without their extra columns) or QUICKSAT output.
enum class PredictionFormat { kSat, kVob, kQuicksat };

// Its slews always take the short way across North, whatever the cable-snag option says.
// Returns to the menu with key holding the last key read and POSITION.DAT up to date.
void TrackSatellite(System& sys, TrackingRun& run, PredictionFormat format);

// The same run (laid out as for SAT files) on a pass already in run.pass (at least five entries, sampled
// from the orbit model), with the target of every tracking pass worked out from the model
// itself at the corrected clock, to within the clock's finest reading.
void TrackOrbitPass(System& sys, TrackingRun& run, const OrbitTarget& target);

}  // namespace altaz::satellite
