// Where the Sun, the Moon and the planets stand in the site's sky: ERFA's ephemerides
// (eraEpv00 for the Earth and the Sun, eraMoon98, eraPlan94) corrected for light time,
// then carried by ERFA's own astrometry (light deflection, annual and diurnal aberration,
// precession-nutation, the Earth's rotation) to the topocentric apparent place of date.
// The observer's position on the WGS-84 ellipsoid enters as a parallax, which for the Moon
// is up to about a degree. UT1 is taken equal to UTC and polar motion left out: together
// under a second of time of the sky's turn. No refraction: the altitude is the geometric one.
#pragma once
#include <optional>
#include <string_view>

namespace altaz::astro {

enum class Body { kSun, kMoon, kMercury, kVenus, kMars, kJupiter, kSaturn, kUranus, kNeptune };

// The bodies in the order they are listed.
inline constexpr Body kBodies[] = {Body::kSun,     Body::kMoon,   Body::kMercury, Body::kVenus, Body::kMars,
                                   Body::kJupiter, Body::kSaturn, Body::kUranus,  Body::kNeptune};

// "Sun", "Moon", "Mercury", ...
std::string_view BodyName(Body body);

struct BodyPlace {
  double altitude;  // deg, -90..+90, geometric (unrefracted)
  double azimuth;   // deg, 0..360 from North through East
  double ra;        // deg, 0..360, apparent topocentric right ascension of date
  double dec;       // deg, -90..+90, apparent topocentric declination of date
  double distance;  // au, from the observer
};

// The body's place at `jd_utc` (Julian date, UTC) for a site at `latitude` and `longitude`
// (degrees, geodetic, North and East positive), `height_m` metres above the ellipsoid.
// Nothing for a date ERFA cannot work with.
std::optional<BodyPlace> BodyPlaceAt(Body body, double jd_utc, double latitude, double longitude, double height_m);

}  // namespace altaz::astro
