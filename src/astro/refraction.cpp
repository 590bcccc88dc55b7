#include "astro/refraction.h"

#include <erfa.h>
#include <erfam.h>

#include <algorithm>
#include <cmath>

namespace altaz::astro {

namespace {

constexpr double kModelsMeet = 15;      // deg: ERFA's model above, Saemundsson's below
constexpr double kLowestFormula = -1;   // deg: the formula's lowest altitude
constexpr double kNoneBelow = -5;       // deg: from the lowest formula's value down to none here

// Degrees to add to the geometric altitude h (degrees). Below the horizon no light comes
// through, so only the few degrees just under it (where a target may rise into view) keep
// some: the refraction fades to none between kLowestFormula and kNoneBelow, and the
// refracted altitude still rises with the geometric one, so the reverse stays unique.
double Refraction(double h, double pressure_hpa, double temperature_c) {
  if (pressure_hpa <= 0 || h <= kNoneBelow) return 0;
  if (h < kModelsMeet) {
    const double at = std::max(h, kLowestFormula);
    const double arcmin = 1.02 / std::tan((at + 10.3 / (at + 5.11)) * ERFA_DD2R);
    const double fade = h < kLowestFormula ? (h - kNoneBelow) / (kLowestFormula - kNoneBelow) : 1;
    return fade * arcmin / 60 * (pressure_hpa / 1010) * (283 / (273 + temperature_c));
  }
  double a = 0, b = 0;
  eraRefco(pressure_hpa, temperature_c, 0, 0.55, &a, &b);
  // The observed zenith distance z solves z + A tan z + B tan^3 z = the geometric one;
  // a few rounds from the geometric one settle it far within a microdegree.
  const double z0 = (90 - h) * ERFA_DD2R;
  double z = z0;
  for (int round = 0; round < 4; ++round) {
    const double t = std::tan(z);
    z = z0 - (a * t + b * t * t * t);
  }
  return (z0 - z) * ERFA_DR2D;
}

}  // namespace

double RefractedAltitude(double altitude, double pressure_hpa, double temperature_c) {
  return altitude + Refraction(altitude, pressure_hpa, temperature_c);
}

double UnrefractedAltitude(double altitude, double pressure_hpa, double temperature_c) {
  // h + R(h) = altitude, with R slowly varying: fixed-point rounds converge fast.
  double h = altitude;
  for (int round = 0; round < 20; ++round) {
    const double next = altitude - Refraction(h, pressure_hpa, temperature_c);
    if (std::fabs(next - h) < 1e-12) return next;
    h = next;
  }
  return h;
}

}  // namespace altaz::astro
