// What every prediction reader promises about the table it leaves: within its 100
// entries, finite numbers, info of at most 20 characters, no two entries at one time,
// times continuous through midnight, and an interpolation that gives each entry back at
// its own time.
#pragma once
#include <algorithm>
#include <cmath>

#include "fuzz_support.h"
#include "satellite/prediction_table.h"

namespace altaz::fuzz {

inline void RequirePredictionTable(System& sys) {
  const int c = sys.prediction_count;
  Require(c >= 0 && c <= kPredictionTableSize, "count within the table");
  for (int i = 1; i <= c; ++i) {
    const auto& e = sys.prediction_table[i];
    Require(std::isfinite(e.time) && std::isfinite(e.alt) && std::isfinite(e.az), "finite numbers");
    Require(e.info.size() <= 20, "info of at most 20 characters");
    for (int k = 1; k < i; ++k) Require(sys.prediction_table[k].time != e.time, "no two entries at one time");
    if (i > 1) Require(e.time >= sys.prediction_table[i - 1].time - 12, "times continuous through midnight");
  }
  if (c < satellite::kWindowSize) return;
  sys.time_offset = 0;
  for (int n = 1; n <= c; ++n) {
    satellite::SelectWindow(sys, n);
    Require(sys.interp_first >= 1 && sys.interp_last <= c && sys.interp_last - sys.interp_first == 4, "window");
    const auto& e = sys.prediction_table[n];
    satellite::Interpolate(sys, e.time);
    if (n < sys.interp_first || n > sys.interp_last) continue;
    const double tolerance = 1e-6 * (1 + std::max(std::fabs(e.az), std::fabs(e.alt)));
    Require(std::fabs(sys.mount.az.target - e.az) <= tolerance && std::fabs(sys.mount.alt.target - e.alt) <= tolerance,
            "the interpolation passes through its entries");
  }
}

}  // namespace altaz::fuzz
