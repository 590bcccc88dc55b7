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

inline void RequirePredictionTable(System& sys, const satellite::PassTable& table) {
  const int c = table.count;
  Require(c >= 0 && c <= satellite::kPredictionTableSize, "count within the table");
  for (int i = 1; i <= c; ++i) {
    const auto& e = table.entries[i];
    Require(std::isfinite(e.time) && std::isfinite(e.alt) && std::isfinite(e.az), "finite numbers");
    Require(e.info.size() <= 20, "info of at most 20 characters");
    for (int k = 1; k < i; ++k) Require(table.entries[k].time != e.time, "no two entries at one time");
    if (i > 1) Require(e.time >= table.entries[i - 1].time - 12, "times continuous through midnight");
  }
  if (c < satellite::kWindowSize) return;
  for (int n = 1; n <= c; ++n) {
    const satellite::InterpolationWindow w = satellite::SelectWindow(table, n);
    Require(w.first >= 1 && w.last <= c && w.last - w.first == 4, "window");
    const auto& e = table.entries[n];
    satellite::Interpolate(sys, table, w, e.time, 0);
    if (n < w.first || n > w.last) continue;
    const double tolerance = 1e-6 * (1 + std::max(std::fabs(e.az), std::fabs(e.alt)));
    Require(std::fabs(sys.mount.az.target - e.az) <= tolerance && std::fabs(sys.mount.alt.target - e.alt) <= tolerance,
            "the interpolation passes through its entries");
  }
}

}  // namespace altaz::fuzz
