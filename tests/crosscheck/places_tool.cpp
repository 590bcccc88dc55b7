// The program's own places of the bodies and its refraction, one line of numbers for each
// line asked on stdin, for ephem_crosscheck.py to set beside an independent theory:
//   place BODY JD_UTC LATITUDE LONGITUDE HEIGHT_M   ->  altitude azimuth ra dec (degrees)
//   refract ALTITUDE PRESSURE_HPA TEMPERATURE_C     ->  refracted altitude (degrees)
// BODY is the body's number in the program's list, 0 (the Sun) to 8 (Neptune).
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>

#include "astro/ephemeris.h"
#include "astro/refraction.h"

int main() {
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream in(line);
    std::string what;
    in >> what;
    if (what == "place") {
      int body = 0;
      double jd = 0, lat = 0, lon = 0, h = 0;
      in >> body >> jd >> lat >> lon >> h;
      if (!in || body < 0 || body > 8) return 2;
      const auto p = altaz::astro::BodyPlaceAt(altaz::astro::kBodies[body], jd, lat, lon, h);
      if (!p) return 3;
      std::printf("%.7f %.7f %.7f %.7f\n", p->altitude, p->azimuth, p->ra, p->dec);
    } else if (what == "refract") {
      double alt = 0, pressure = 0, temperature = 0;
      in >> alt >> pressure >> temperature;
      if (!in) return 2;
      std::printf("%.9f\n", altaz::astro::RefractedAltitude(alt, pressure, temperature));
    } else {
      return 2;
    }
    std::fflush(stdout);
  }
  return 0;
}
