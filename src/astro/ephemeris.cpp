#include "astro/ephemeris.h"

#include <erfa.h>
#include <erfam.h>

#include <cmath>

namespace altaz::astro {

namespace {

// eraPlan94's numbers of the planets.
int PlanetNumber(Body body) {
  switch (body) {
    case Body::kMercury: return 1;
    case Body::kVenus: return 2;
    case Body::kMars: return 4;
    case Body::kJupiter: return 5;
    case Body::kSaturn: return 6;
    case Body::kUranus: return 7;
    case Body::kNeptune: return 8;
    default: return 0;
  }
}

// The light time over `au`, days.
double LightDays(double au) { return au * ERFA_AULT / ERFA_DAYSEC; }

// p + dt * v, for a position at dt days from the one given.
void Moved(const double pv[2][3], double dt, double out[3]) {
  for (int i = 0; i < 3; ++i) out[i] = pv[0][i] + dt * pv[1][i];
}

}  // namespace

std::string_view BodyName(Body body) {
  switch (body) {
    case Body::kSun: return "Sun";
    case Body::kMoon: return "Moon";
    case Body::kMercury: return "Mercury";
    case Body::kVenus: return "Venus";
    case Body::kMars: return "Mars";
    case Body::kJupiter: return "Jupiter";
    case Body::kSaturn: return "Saturn";
    case Body::kUranus: return "Uranus";
    case Body::kNeptune: return "Neptune";
  }
  return "";
}

std::optional<BodyPlace> BodyPlaceAt(Body body, double jd_utc, double latitude, double longitude, double height_m) {
  if (!std::isfinite(jd_utc)) return std::nullopt;
  const double utc1 = std::floor(jd_utc);
  const double utc2 = jd_utc - utc1;
  double tai1, tai2, tt1, tt2;
  if (eraUtctai(utc1, utc2, &tai1, &tai2) < 0) return std::nullopt;
  eraTaitt(tai1, tai2, &tt1, &tt2);

  // Barycentric (BCRS) positions, au, and velocities, au/day; TT serves for TDB.
  double earth_h[2][3], earth_b[2][3];
  eraEpv00(tt1, tt2, earth_h, earth_b);
  double sun_b[2][3];
  eraPvmpv(earth_b, earth_h, sun_b);

  // The site's place and the sky's orientation and rotation for the moment, no refraction:
  // the IAU 2000B precession-nutation (within a milliarcsecond of 2000A, at a tenth of its
  // cost), the Earth rotation angle of UT1 = UTC, no polar motion.
  double npb[3][3];
  eraPnm00b(tt1, tt2, npb);
  double x = 0, y = 0;
  eraBpn2xy(npb, &x, &y);
  const double s = eraS00(tt1, tt2, x, y);
  const double eo = eraEors(npb, s);
  eraASTROM astrom;
  eraApco(tt1, tt2, earth_b, earth_h[0], x, y, s, eraEra00(utc1, utc2), longitude * ERFA_DD2R, latitude * ERFA_DD2R,
          height_m, 0, 0, eraSp00(tt1, tt2), 0, 0, &astrom);

  // The body where it was when the light now arriving left it: the light time from the
  // observer (astrom.eb) to where the body is now, then the body at that time before now.
  // The light time's own change over it is under a second even for Neptune.
  double where[3] = {0, 0, 0};
  double tau = 0;
  for (int round = 0; round < 2; ++round) {
    double pv[2][3];
    if (body == Body::kSun) {
      Moved(sun_b, -tau, where);
    } else if (body == Body::kMoon) {
      eraMoon98(tt1, tt2 - tau, pv);
      double earth[3];
      Moved(earth_b, -tau, earth);
      for (int i = 0; i < 3; ++i) where[i] = earth[i] + pv[0][i];
    } else {
      if (eraPlan94(tt1, tt2 - tau, PlanetNumber(body), pv) < 0) return std::nullopt;
      double sun[3];
      Moved(sun_b, -tau, sun);
      for (int i = 0; i < 3; ++i) where[i] = sun[i] + pv[0][i];
    }
    double seen[3];
    eraPmp(where, astrom.eb, seen);
    tau = LightDays(eraPm(seen));
  }

  // As seen from the barycentre: a direction and a parallax, which eraAtciq turns into
  // the direction from the observer, then deflects and aberrates.
  double r = 0, rc = 0, dc = 0;
  eraP2s(where, &rc, &dc, &r);
  const double px = ERFA_DR2AS / r;
  double ri = 0, di = 0;
  eraAtciq(eraAnp(rc), dc, 0, 0, px, 0, &astrom, &ri, &di);
  double aob, zob, hob, dob, rob;
  eraAtioq(ri, di, &astrom, &aob, &zob, &hob, &dob, &rob);
  double seen[3];
  eraPmp(where, astrom.eb, seen);
  BodyPlace place;
  place.altitude = 90 - zob * ERFA_DR2D;
  place.azimuth = eraAnp(aob) * ERFA_DR2D;
  place.ra = eraAnp(rob - eo) * ERFA_DR2D;
  place.dec = dob * ERFA_DR2D;
  place.distance = eraPm(seen);
  return place;
}

}  // namespace altaz::astro
