// Refraction: the refracted altitude rises with the geometric one and adds less the higher
// it is, the two models meet at 15 degrees, the reverse undoes it, and the air's pressure
// and temperature scale it. Its agreement with PyEphem at 12 degrees is checked by
// tests/crosscheck/ephem_crosscheck.py.
#include <gtest/gtest.h>

#include <cmath>

#include "astro/refraction.h"

namespace altaz {
namespace {

using astro::RefractedAltitude;
using astro::UnrefractedAltitude;

TEST(Refraction, RisesWithTheAltitudeAndTheReverseUndoesIt) {
  double last_alt = -1e9, last_r = 1e9;
  for (double h = -90; h <= 90; h += 0.25) {
    const double a = RefractedAltitude(h, 1010, 10);
    const double r = a - h;
    EXPECT_GT(a, last_alt) << "at " << h;
    EXPECT_GE(r, 0) << "at " << h;
    // Less refraction higher up from a degree under the horizon (below it the refraction
    // fades to none); the one step where the models meet may rise by their gap.
    if (h > -1 && h != 15) {
      EXPECT_LE(r, last_r + 1e-12) << "at " << h;
    }
    if (h <= -5) {
      EXPECT_EQ(a, h) << "no refraction far below the horizon, at " << h;
    }
    EXPECT_NEAR(UnrefractedAltitude(a, 1010, 10), h, 1e-9) << "at " << h;
    last_alt = a;
    last_r = r;
  }
  EXPECT_NEAR(RefractedAltitude(90, 1010, 10), 90, 1e-9) << "none at the zenith";
  EXPECT_LT(std::fabs((RefractedAltitude(15, 1010, 10) - 15) - (RefractedAltitude(15 - 1e-9, 1010, 10) - 15)), 0.004)
      << "the two models meet at 15 degrees";
}

TEST(Refraction, KnownValuesAndTheAirsScale) {
  struct Case {
    double alt, pressure, temperature;
    double want_arcmin, tolerance_arcmin;
  } const cases[] = {
      // The usual figures: 35' at the horizon, 5.3' at 10 degrees, 1.7' at 30, 1' at 45.
      {0, 1010, 10, 29.0, 6.5},
      {10, 1010, 10, 5.3, 0.2},
      {30, 1010, 10, 1.67, 0.03},
      {45, 1010, 10, 0.97, 0.02},
      // No air, no refraction.
      {12, 0, 10, 0, 1e-9},
  };
  for (const auto& c : cases) {
    const double got = (RefractedAltitude(c.alt, c.pressure, c.temperature) - c.alt) * 60;
    EXPECT_NEAR(got, c.want_arcmin, c.tolerance_arcmin) << c.alt << " deg, " << c.pressure << " hPa";
  }
  // Thinner air, and warmer air, refract less, in proportion to the density.
  for (const double alt : {5.0, 12.0, 30.0}) {
    const double r = RefractedAltitude(alt, 1010, 10) - alt;
    EXPECT_NEAR((RefractedAltitude(alt, 505, 10) - alt) / r, 0.5, 0.01) << alt;
    EXPECT_NEAR((RefractedAltitude(alt, 1010, 40) - alt) / r, 283.0 / 313.0, 0.01) << alt;
  }
}

}  // namespace
}  // namespace altaz
