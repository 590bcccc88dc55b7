// The pointing model's goals through Pointing & Tracking 2 and 5 on a simulated mount built
// crooked: the observer points with item 5 at a listed object, then initialises (item 2)
// on the star the optics truly show, listed beside it; gotos with item 5 round the sky
// then land where the crooked optics truly point at the object.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "astro/coordinates.h"
#include "astro/sky_clock.h"
#include "drive/port_output.h"
#include "platform/sim_mechanics.h"
#include "pointing/catalogue.h"
#include "pointing/initialise.h"
#include "pointing/point.h"
#include "support/harness.h"

namespace altaz {
namespace {

using testing::Rig;

constexpr double kStep = 0.01;
constexpr double kRad = M_PI / 180;
const platform::MountMechanics kCrooked{.tilt = 1.2, .tilt_toward = 70, .cone = 0.25, .alt_index = 0.6,
                                        .az_index = -1.1};

double Apart(double alt1, double az1, double alt2, double az2) {
  const double c = std::sin(alt1 * kRad) * std::sin(alt2 * kRad) +
                   std::cos(alt1 * kRad) * std::cos(alt2 * kRad) * std::cos((az1 - az2) * kRad);
  return std::acos(std::clamp(c, -1.0, 1.0)) / kRad;
}

struct ListRig {
  ListRig() {
    rig.WriteDataFiles();
    rig.PrepareDrive();
    drive::Energise(rig.sys);
    rig.sys.mount.motors_off = false;
  }
  // A catalogue line for the place now at (alt, az), of the date's epoch (so nothing is
  // precessed), to the whole second of time and of arc as the catalogues hold it.
  std::string ObjectLine(double alt, double az, const char* name) {
    auto& sys = rig.sys;
    astro::UpdateClock(sys);
    sys.sky.altitude = alt;
    sys.sky.azimuth = az;
    astro::HorizontalToEquatorial(sys);
    const double epoch = sys.clock.year + sys.clock.day_of_year / 365.25;
    const long ra_s = std::lround(sys.sky.ra / 15 * 3600) % 86400;
    const long dec_s = std::lround(std::fabs(sys.sky.dec) * 3600);
    char line[96];
    std::snprintf(line, sizeof line, "%.6f %ld %ld %ld %s %ld %ld %ld %s\r\n", epoch, ra_s / 3600, ra_s / 60 % 60,
                  ra_s % 60, sys.sky.dec < 0 ? "- " : "+ ", dec_s / 3600, dec_s / 60 % 60, dec_s % 60, name);
    return line;
  }
  platform::TruePointing Optics() const {
    return platform::OpticsPointing(kCrooked, 30 + rig.fake.mount.high().position * kStep,
                                    180 + rig.fake.mount.low().position * kStep);
  }
  // Item 5 to an object listed at the place now at (alt, az): how far the optics then
  // stand from where the object was when the slew began (item 5 does not track, and the
  // sky turns by up to 0.08 degrees in the slew's 20 s).
  double GotoError(double alt, double az) {
    rig.fake.dir.Write("MISC.OBJ", ObjectLine(alt, az, "Target"));
    const pointing::Catalogues catalogues = pointing::LoadCatalogues(rig.sys);
    rig.fake.terminal.Type("Z1\r");
    pointing::PointAtListedObject(rig.sys, catalogues);
    const auto o = Optics();
    return Apart(alt, az, o.alt, o.az);
  }
  // Item 2 on the star in the eyepiece, after a goto near (alt, az).
  void SyncNear(double alt, double az) {
    GotoError(alt, az);
    const auto o = Optics();
    rig.fake.dir.Write("BRIGHT.OBJ", ObjectLine(o.alt, o.az, "In the eyepiece"));
    const pointing::Catalogues catalogues = pointing::LoadCatalogues(rig.sys);
    rig.fake.terminal.Type(" B1\rz");
    pointing::InitialiseFromObject(rig.sys, catalogues);
  }
  double WorstGoto() {
    double worst = 0;
    for (const auto& [alt, az] :
         std::vector<std::array<double, 2>>{{25, 10}, {45, 100}, {65, 190}, {30, 280}, {70, 45}, {20, 160}})
      worst = std::max(worst, GotoError(alt, az));
    return worst;
  }
  Rig rig;
};

TEST(PointingModelGoals, GotosWithItemFiveAfterInitialisingWithItemTwo) {
  ListRig r;
  const std::array<std::array<double, 2>, 6> syncs = {
      {{35, 20}, {50, 140}, {40, 260}, {65, 80}, {25, 200}, {55, 320}}};
  std::printf("syncs  worst goto error through items 2 and 5 (deg)\n");
  for (std::size_t n = 1; n <= syncs.size(); ++n) {
    r.SyncNear(syncs[n - 1][0], syncs[n - 1][1]);
    ASSERT_EQ(r.rig.sys.pointing_model.points.size(), n);
    if (n == 4 || n == 5) continue;
    const double worst = r.WorstGoto();
    std::printf("%5zu  %.4f\n", n, worst);
    if (n == 1) {
      EXPECT_GT(worst, 1.0);
      EXPECT_LT(worst, 4.0);
    }
    if (n >= 3) {
      EXPECT_LT(worst, 0.03) << "within three steps after " << n << " syncs";
    }
  }
  EXPECT_EQ(r.rig.fake.mount.high().lost_steps + r.rig.fake.mount.low().lost_steps, 0);
  EXPECT_NEAR(r.rig.sys.mount.alt.position, 30 + r.rig.fake.mount.high().position * kStep, 1e-9);
}

}  // namespace
}  // namespace altaz
