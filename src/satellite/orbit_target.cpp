/*
 * Turns a table time into a Julian date, 36 hours being a day and a half after table zero, and
 * returns look angles only when the model reports no error and both angles are finite.
 */
#include "satellite/orbit_target.h"

#include <cmath>

namespace altaz::satellite {

std::optional<orbit::LookAngles> OrbitTarget::At(double table_hours) const {
  if (orbit == nullptr || !std::isfinite(table_hours)) return std::nullopt;
  const auto seen = orbit::SatelliteSeen(*orbit, site, jd_at_table_zero + table_hours / 24.0);
  if (seen.error != orbit::OrbitError::kNone) return std::nullopt;
  if (!std::isfinite(seen.look.azimuth_deg) || !std::isfinite(seen.look.altitude_deg)) return std::nullopt;
  return seen.look;
}

}  // namespace altaz::satellite
