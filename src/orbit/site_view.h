// Where a satellite stands in the site's sky: a TEME position of the orbit model turned
// through the Greenwich sidereal time of the 1982 model (the frame's own) into earth-fixed
// axes, then seen from a site on the WGS-84 ellipsoid. Polar motion and UT1 - UTC are left
// out (UTC is taken for UT1): together they move a low satellite by well under 0.01 deg
// less than a second of time does.
#pragma once
#include <array>

namespace altaz::orbit {

struct SiteLocation {
  double latitude_deg = 0;    // geodetic, North positive, -90..90
  double longitude_deg = 0;   // East positive
  double height_m = 0;        // above the WGS-84 ellipsoid, metres
};

struct LookAngles {
  double azimuth_deg = 0;     // from North through East, 0..360
  double altitude_deg = 0;    // above the site's horizon plane (no refraction), -90..90
  double range_km = 0;        // site to satellite
};

// The site in earth-fixed axes (x to longitude 0 on the equator, z to the North pole), km.
std::array<double, 3> SiteEarthFixed(const SiteLocation& site);

// jd_utc: Julian date (UTC) of the position; teme_km: TEME position, km.
LookAngles LookFromSite(const std::array<double, 3>& teme_km, double jd_utc, const SiteLocation& site);

}  // namespace altaz::orbit
