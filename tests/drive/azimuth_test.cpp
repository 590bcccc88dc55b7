// Azimuths taken the short way from where the mount points.
#include <gtest/gtest.h>

#include <cmath>

#include "drive/azimuth.h"

namespace altaz {
namespace {

TEST(ShortWayAzimuth, NearestTurnOfTheWantedDirection) {
  struct Case {
    double from, wanted, want;
  } cases[] = {
      {180, 200, 200},   {350, 10, 370},   {10, 350, -10},    {-5, 350, -10},  {370, 5, 365},
      {0, 180, 180},     {0, -180, 180},   {90, 450, 90},     {359.5, 1.5, 361.5}, {0, 720.25, 0.25},
      {100, NAN, 100},   {100, INFINITY, 100},
      // tracking targets in 0..360 followed across North however far the mount has wandered
      {-10, 350, -10},   {350, 10, 370},   {359.9, 0.1, 360.1}, {0.1, 359.9, -0.1}, {20, 200, 200},
      {200, 20, 380},    {725, 5, 725},    {-725, 355, -725},   {-0.4, 359.5, -0.5},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(drive::ShortWayAzimuth(c.from, c.wanted), c.want, 1e-9) << c.from << " -> " << c.wanted;
  }
}

}  // namespace
}  // namespace altaz
