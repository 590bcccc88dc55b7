// The prediction table of a satellite pass: filling it (azimuths continuous across
// North, times continuous through midnight, no two entries at one time), the window of
// five entries around the next one, and the Lagrange interpolation through that window.
#pragma once
#include <string>

#include "core/system.h"

namespace altaz::satellite {

// Entries an interpolation window holds, and the fewest a pass must have.
inline constexpr int kWindowSize = 5;

// Empties the table and starts a new load (the continuity of azimuths and times).
void ClearPredictions(System& sys);

enum class Appended {
  kStored,        // the entry is the table's new last one
  kTableFull,     // the table already holds 100 entries: left out
  kRepeatedTime,  // an entry at the same time is in the table already: left out
  kNotFinite,     // a time or angle that is not a finite number: left out
};

// Appends an entry read from a file: time of day in hours, azimuth and altitude in
// degrees as the file gives them. The azimuth is made continuous across North with the
// entry before (compared as read: a jump of more than 180 degrees adds or takes off a
// turn that every later entry keeps); the time is made continuous through midnight. info
// is cut to 20 characters.
Appended AppendPrediction(System& sys, double time_of_day, double az, double alt, const std::string& info);

// Sets interp_first and interp_last for n, the next entry of a tracking run
// (1 <= n <= prediction_count): five entries, three before n, n and one after it, shifted
// inwards at the ends of the table.
void SelectWindow(System& sys, int n);

// Lagrange interpolation through the window at T = clock - time_offset, where clock is
// the PC clock on the table's continuous scale (hours); writes the mount's azimuth and
// altitude targets (degrees; the azimuth may leave 0..360). A result that is not a finite
// number leaves both targets as they were.
void Interpolate(System& sys, double clock);

}  // namespace altaz::satellite
