// The prediction table of a satellite pass: filling it (azimuths continuous across
// North, times continuous through midnight, no two entries at one time), the window of
// five entries around the next one, and the Lagrange interpolation through that window.
#pragma once
#include <array>
#include <string>

#include "core/system.h"

namespace altaz::satellite {

// One prediction of a satellite pass.
struct PredictionEntry {
  double time = 0;                // hours on the table's continuous scale: the time of day
                                  // from the file, plus 24 for each midnight since the first
  double alt = 0;                 // deg
  double az = 0;                  // deg, continuous across North: may leave 0..360
  std::string info;               // up to 20 characters of extra columns from the file
};

inline constexpr int kPredictionTableSize = 100;

// What one load carries from entry to entry: the azimuth continuity across North.
struct PredictionContinuity {
  double last_az_read = 0;        // deg, the previous entry's azimuth as the file gave it
  double az_turns = 0;            // deg, the multiple of 360 added to the azimuths read
};

// The pass a tracking run follows, as one load left it.
struct PassTable {
  int count = 0;  // entries in use
  std::array<PredictionEntry, kPredictionTableSize + 1> entries{};  // index 1..100
  PredictionContinuity continuity;
  std::string file_name;  // the file the pass was read from (or the satellite's name)
  std::string title;      // names the pass on the tracking screens, up to 40 characters
};

// The entries an interpolation goes through: first..last.
struct InterpolationWindow {
  int first = 1;
  int last = 5;
};

// Entries an interpolation window holds, and the fewest a pass must have.
inline constexpr int kWindowSize = 5;

// Empties the table and starts a new load (the continuity of azimuths and times).
void ClearPredictions(PassTable& table);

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
Appended AppendPrediction(PassTable& table, double time_of_day, double az, double alt, const std::string& info);

// The window for n, the next entry of a tracking run (1 <= n <= count): five entries,
// three before n, n and one after it, shifted inwards at the ends of the table.
InterpolationWindow SelectWindow(const PassTable& table, int n);

// Lagrange interpolation through the window at T = clock - time_offset, where clock is
// the PC clock on the table's continuous scale (hours); writes the mount's azimuth and
// altitude targets (degrees; the azimuth may leave 0..360). A result that is not a finite
// number leaves both targets as they were.
void Interpolate(System& sys, const PassTable& table, const InterpolationWindow& window, double clock,
                 double time_offset);
// The same into alt and az; false (and both as they were) for a result that is not finite.
bool InterpolateAt(const PassTable& table, const InterpolationWindow& window, double clock, double time_offset,
                   double& alt, double& az);

}  // namespace altaz::satellite
