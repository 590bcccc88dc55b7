#include "satellite/prediction_table.h"

#include <algorithm>
#include <cmath>

#include "satellite/pass_time.h"

namespace altaz::satellite {

namespace {
constexpr std::size_t kInfoLength = 20;
}  // namespace

void ClearPredictions(System& sys) {
  sys.prediction_count = 0;
  sys.prediction_continuity = {};
}

Appended AppendPrediction(System& sys, double time_of_day, double az, double alt, const std::string& info) {
  if (!std::isfinite(time_of_day) || !std::isfinite(az) || !std::isfinite(alt)) return Appended::kNotFinite;
  const int n = sys.prediction_count;
  if (n >= kPredictionTableSize) return Appended::kTableFull;

  auto& c = sys.prediction_continuity;
  const double time = n == 0 ? time_of_day : ContinueTime(sys.prediction_table[n].time, time_of_day);
  for (int i = 1; i <= n; ++i)
    if (sys.prediction_table[i].time == time) return Appended::kRepeatedTime;

  double turns = c.az_turns;
  if (n > 0) {
    const double d = c.last_az_read - az;
    if (d > 180) turns += 360;
    if (d < -180) turns -= 360;
  }
  c.az_turns = turns;
  c.last_az_read = az;

  auto& e = sys.prediction_table[n + 1];
  e.time = time;
  e.az = az + turns;
  e.alt = alt;
  e.info = info.substr(0, kInfoLength);
  sys.prediction_count = n + 1;
  return Appended::kStored;
}

void SelectWindow(System& sys, int n) {
  const int c = sys.prediction_count;
  if (n <= 4) {
    sys.interp_first = 1;
    sys.interp_last = kWindowSize;
  } else if (c - n <= 1) {
    sys.interp_first = c - 4;
    sys.interp_last = c;
  } else {
    sys.interp_first = n - 3;
    sys.interp_last = n + 1;
  }
  // A table shorter than a window (never left by a reader) keeps the window inside it.
  sys.interp_first = std::max(sys.interp_first, 1);
  sys.interp_last = std::min(sys.interp_last, std::max(c, 1));
}

void Interpolate(System& sys, double clock) {
  const double t = clock - sys.time_offset;
  double az = 0, alt = 0;
  for (int j = sys.interp_first; j <= sys.interp_last; ++j) {
    const auto& ej = sys.prediction_table[j];
    double l = 1;
    for (int k = sys.interp_first; k <= sys.interp_last; ++k) {
      if (k == j) continue;
      const auto& ek = sys.prediction_table[k];
      l = l * (t - ek.time) / (ej.time - ek.time);
    }
    az += l * ej.az;
    alt += l * ej.alt;
  }
  if (!std::isfinite(az) || !std::isfinite(alt)) return;
  sys.mount.az.target = az;
  sys.mount.alt.target = alt;
}

}  // namespace altaz::satellite
