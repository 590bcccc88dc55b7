// The text of --sim-mechanics, and the simulator's optics at the cases one can work out.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/sim_mechanics.h"

namespace altaz::platform {
namespace {

TEST(SimMechanics, ParsesAnySubsetAndRefusesTheRest) {
  std::string error;
  auto m = ParseMountMechanics("tilt=1.2,tilt_toward=70,cone=0.25,alt_index=0.6,az_index=-1.1", error);
  ASSERT_TRUE(m) << error;
  EXPECT_EQ(m->tilt, 1.2);
  EXPECT_EQ(m->tilt_toward, 70);
  EXPECT_EQ(m->cone, 0.25);
  EXPECT_EQ(m->alt_index, 0.6);
  EXPECT_EQ(m->az_index, -1.1);
  m = ParseMountMechanics("cone=-0.5", error);
  ASSERT_TRUE(m) << error;
  EXPECT_EQ(m->cone, -0.5);
  EXPECT_EQ(m->tilt, 0);
  for (const char* bad : {"", "tilt", "tilt=", "tilt=1x", "tilt=nan", "lean=1", "cone=1,cone=2", "tilt=-1",
                          "tilt=11", "cone=1,"}) {
    error.clear();
    EXPECT_FALSE(ParseMountMechanics(bad, error)) << bad;
    EXPECT_FALSE(error.empty()) << bad;
  }
}

TEST(SimMechanics, OpticsOfASquareMountAndOfEachTermAlone) {
  auto at = [](const MountMechanics& m, double alt, double az) { return OpticsPointing(m, alt, az); };
  // Square: the counted angles, azimuth in 0..360.
  auto p = at({}, 40, -30);
  EXPECT_NEAR(p.alt, 40, 1e-12);
  EXPECT_NEAR(p.az, 330, 1e-12);
  // Indexes add.
  p = at({.alt_index = 0.6, .az_index = -1.1}, 40, 100);
  EXPECT_NEAR(p.alt, 40.6, 1e-12);
  EXPECT_NEAR(p.az, 98.9, 1e-12);
  // Cone: on the horizon the azimuth moves by the cone, at altitude E by asin(sin c / cos E)'s worth.
  p = at({.cone = 0.5}, 0, 100);
  EXPECT_NEAR(p.alt, 0, 1e-12);
  EXPECT_NEAR(p.az, 100.5, 1e-9);
  p = at({.cone = 0.5}, 60, 100);
  EXPECT_NEAR(p.az, 100 + std::atan2(std::sin(0.5 * M_PI / 180), std::cos(0.5 * M_PI / 180) * 0.5) * 180 / M_PI,
              1e-9);
  // Tilt: the zenith goes to the azimuth leaned towards; the horizon dips by the tilt on
  // that side and rises on the other, and across it keeps its altitude.
  p = at({.tilt = 2, .tilt_toward = 70}, 90, 0);
  EXPECT_NEAR(p.alt, 88, 1e-9);
  EXPECT_NEAR(p.az, 70, 1e-9);
  p = at({.tilt = 2, .tilt_toward = 70}, 30, 70);
  EXPECT_NEAR(p.alt, 28, 1e-9);
  p = at({.tilt = 2, .tilt_toward = 70}, 30, 250);
  EXPECT_NEAR(p.alt, 32, 1e-9);
  p = at({.tilt = 2, .tilt_toward = 70}, 0, 160);
  EXPECT_NEAR(p.alt, 0, 1e-9);
}

}  // namespace
}  // namespace altaz::platform
