/*
 * Finds azimuth, altitude and range by rotating the satellite into earth-fixed axes, subtracting
 * the site's own vector there and projecting the difference onto the site's east, north and up
 * directions.
 */
#include "orbit/site_view.h"

#include <cmath>

#include "orbit/sgp4.h"

namespace altaz::orbit {

namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr double kDegToRad = kPi / 180.0;
constexpr double kWgs84A = 6378.137;                // equatorial radius, km
constexpr double kWgs84F = 1.0 / 298.257223563;     // flattening
constexpr double kWgs84E2 = kWgs84F * (2.0 - kWgs84F);
}  // namespace

std::array<double, 3> SiteEarthFixed(const SiteLocation& site) {
  const double phi = site.latitude_deg * kDegToRad;
  const double lambda = site.longitude_deg * kDegToRad;
  const double h = site.height_m / 1000.0;
  const double sinphi = std::sin(phi);
  // Distance along the ellipsoid's normal to the polar axis: 6378.137 km at the equator, about
  // 6399.594 at a pole, where the factor 1 - e2 brings z to 6356.752.
  const double n = kWgs84A / std::sqrt(1.0 - kWgs84E2 * sinphi * sinphi);
  return {(n + h) * std::cos(phi) * std::cos(lambda), (n + h) * std::cos(phi) * std::sin(lambda),
          (n * (1.0 - kWgs84E2) + h) * sinphi};
}

LookAngles LookFromSite(const std::array<double, 3>& teme, double jd_utc, const SiteLocation& site) {
  const double gmst = Orbit::Gmst1982(jd_utc);
  const double cg = std::cos(gmst), sg = std::sin(gmst);
  // The axes turn east by gmst, so the coordinates turn by -gmst.
  const std::array<double, 3> fixed = {cg * teme[0] + sg * teme[1], -sg * teme[0] + cg * teme[1], teme[2]};
  const auto s = SiteEarthFixed(site);
  const double dx = fixed[0] - s[0], dy = fixed[1] - s[1], dz = fixed[2] - s[2];

  const double phi = site.latitude_deg * kDegToRad;
  const double lambda = site.longitude_deg * kDegToRad;
  const double sp = std::sin(phi), cp = std::cos(phi), sl = std::sin(lambda), cl = std::cos(lambda);
  const double east = -sl * dx + cl * dy;
  const double north = -sp * cl * dx - sp * sl * dy + cp * dz;
  const double up = cp * cl * dx + cp * sl * dy + sp * dz;

  LookAngles look;
  look.range_km = std::sqrt(dx * dx + dy * dy + dz * dz);
  // The root is never negative, which keeps the angle within -90..90, even straight overhead.
  look.altitude_deg = std::atan2(up, std::sqrt(east * east + north * north)) / kDegToRad;
  double az = std::atan2(east, north) / kDegToRad;
  // Due west comes out as -90 and becomes 270.
  if (az < 0) az += 360.0;
  // A tiny negative angle plus 360 can round to exactly 360, which folds to 0.
  if (az >= 360.0) az -= 360.0;
  look.azimuth_deg = az;
  return look;
}

}  // namespace altaz::orbit
