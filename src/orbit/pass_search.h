// The coming passes of one satellite over a site: where it rises above and sets below an
// altitude limit, and its highest point between, found on the orbit model alone.
#pragma once
#include <vector>

#include "orbit/sgp4.h"
#include "orbit/site_view.h"

namespace altaz::orbit {

struct Pass {
  double rise_jd = 0;        // Julian date (UTC) the satellite comes above the limit
  double highest_jd = 0;     // of the highest point
  double set_jd = 0;         // it goes below the limit again
  double highest_alt_deg = 0;
  double rise_az_deg = 0;    // 0..360 from North through East
  double set_az_deg = 0;
  bool up_at_start = false;  // already above the limit when the search began: rise_jd is the start
  bool up_at_end = false;    // still above it when the search ended: set_jd is the end
};

struct PassSearch {
  std::vector<Pass> passes;          // in time order
  OrbitError error = OrbitError::kNone;  // the model failed on the way (the passes before stand)
  double error_jd = 0;               // where it failed
};

// Site's view of the satellite at a Julian date (UTC); error set when the model fails.
struct SkyPoint {
  OrbitError error = OrbitError::kNone;
  LookAngles look;
};
SkyPoint SatelliteSeen(Orbit& orbit, const SiteLocation& site, double jd_utc);

// Passes between from_jd and to_jd above low_limit_deg. Times come to within about 0.1 s.
PassSearch FindPasses(Orbit& orbit, const SiteLocation& site, double from_jd, double to_jd,
                      double low_limit_deg);

}  // namespace altaz::orbit
