/*
 * Stores the predictions of one pass and interpolates between them. A load calls ClearPredictions
 * once and then AppendPrediction in file order, because each entry is made continuous with the one
 * stored before it. SelectWindow then picks the entries around the next one for the interpolation.
 */
#include "satellite/prediction_table.h"

#include <algorithm>
#include <cmath>

#include "satellite/pass_time.h"

namespace altaz::satellite {

namespace {
constexpr std::size_t kInfoLength = 20;
}  // namespace

void ClearPredictions(PassTable& table) {
  table.count = 0;
  table.continuity = {};
}

Appended AppendPrediction(PassTable& table, double time_of_day, double az, double alt, const std::string& info) {
  if (!std::isfinite(time_of_day) || !std::isfinite(az) || !std::isfinite(alt)) return Appended::kNotFinite;
  const int n = table.count;
  if (n >= kPredictionTableSize) return Appended::kTableFull;

  auto& c = table.continuity;
  // After an entry at 23.9 h, a time of day of 0.1 h is stored as 24.1.
  const double time = n == 0 ? time_of_day : ContinueTime(table.entries[n].time, time_of_day);
  // Two equal times would make a divisor in InterpolateAt zero.
  for (int i = 1; i <= n; ++i)
    if (table.entries[i].time == time) return Appended::kRepeatedTime;

  // Reached only by an entry that will be stored, so a refused one leaves the continuity alone.
  // Azimuth 359 followed by 2 differs by 357: a turn is added and 362 is stored.
  double turns = c.az_turns;
  if (n > 0) {
    const double d = c.last_az_read - az;
    if (d > 180) turns += 360;
    if (d < -180) turns -= 360;
  }
  c.az_turns = turns;
  c.last_az_read = az;

  auto& e = table.entries[n + 1];
  e.time = time;
  e.az = az + turns;
  e.alt = alt;
  e.info = info.substr(0, kInfoLength);
  table.count = n + 1;
  return Appended::kStored;
}

InterpolationWindow SelectWindow(const PassTable& table, int n) {
  const int c = table.count;
  InterpolationWindow w;
  // With 10 entries, n = 4 gives 1..5, n = 6 gives 3..7 and n = 9 gives 6..10.
  if (n <= 4) {
    w.first = 1;
    w.last = kWindowSize;
  } else if (c - n <= 1) {
    w.first = c - 4;
    w.last = c;
  } else {
    w.first = n - 3;
    w.last = n + 1;
  }
  // A table shorter than a window (never left by a reader) keeps the window inside it.
  w.first = std::max(w.first, 1);
  w.last = std::min(w.last, std::max(c, 1));
  return w;
}

bool InterpolateAt(const PassTable& table, const InterpolationWindow& window, double clock, double time_offset,
                   double& alt_out, double& az_out) {
  const double t = clock - time_offset;
  double az = 0, alt = 0;
  for (int j = window.first; j <= window.last; ++j) {
    const auto& ej = table.entries[j];
    // The weight of entry j: 1 at its own time and 0 at the times of the others, so the curve
    // meets each entry of the window.
    double l = 1;
    for (int k = window.first; k <= window.last; ++k) {
      if (k == j) continue;
      const auto& ek = table.entries[k];
      l = l * (t - ek.time) / (ej.time - ek.time);
    }
    az += l * ej.az;
    alt += l * ej.alt;
  }
  if (!std::isfinite(az) || !std::isfinite(alt)) return false;
  az_out = az;
  alt_out = alt;
  return true;
}

void Interpolate(System& sys, const PassTable& table, const InterpolationWindow& window, double clock,
                 double time_offset) {
  // Altitude goes before azimuth here, the reverse of AppendPrediction.
  InterpolateAt(table, window, clock, time_offset, sys.mount.alt.target, sys.mount.az.target);
}

}  // namespace altaz::satellite
