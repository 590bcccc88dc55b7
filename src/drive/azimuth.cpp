/*
 * Folds the difference between two azimuths into half a turn and adds it to the start.
 */
#include "drive/azimuth.h"

#include <cmath>

namespace altaz::drive {

double ShortWayAzimuth(double from, double wanted) {
  if (!std::isfinite(wanted) || !std::isfinite(from)) return from;
  // From 350 to 10 the difference is -340, which becomes 20 and gives 370.
  double d = std::fmod(wanted - from, 360.0);  // -360 < d < 360
  if (d > 180) d -= 360;
  if (d <= -180) d += 360;
  return from + d;
}

}  // namespace altaz::drive
