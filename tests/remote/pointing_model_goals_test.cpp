// The pointing model's goals through the planetarium endpoint, on a simulated mount built
// crooked (tilted 1.2 degrees towards azimuth 70, cone 0.25, zero points off by 0.6 and
// -1.1): the observer syncs on the star the optics truly show after each goto, and gotos
// round the sky at 20 to 70 degrees land where the crooked optics truly point at the
// target. One sync leaves them degrees off, as a single offset does; after three spread
// in azimuth they are within three steps, after a restart too.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "astro/coordinates.h"
#include "astro/pointing_model.h"
#include "astro/sky_clock.h"
#include "platform/sim_mechanics.h"
#include "remote/lx200_protocol.h"
#include "remote/serve_planetarium.h"
#include "support/harness.h"

namespace altaz {
namespace {

using remote::Lx200Precision;
using testing::Rig;

constexpr std::int64_t kSecond = 1'000'000'000;
constexpr double kStep = 0.01;  // degrees, the test setup's steps
constexpr double kRad = M_PI / 180;

const platform::MountMechanics kCrooked{.tilt = 1.2, .tilt_toward = 70, .cone = 0.25, .alt_index = 0.6,
                                        .az_index = -1.1};

struct Equatorial {
  double ra = 0;  // hours
  double dec = 0;
};

double Apart(double alt1, double az1, double alt2, double az2) {
  const double c = std::sin(alt1 * kRad) * std::sin(alt2 * kRad) +
                   std::cos(alt1 * kRad) * std::cos(alt2 * kRad) * std::cos((az1 - az2) * kRad);
  return std::acos(std::clamp(c, -1.0, 1.0)) / kRad;
}

struct GoalRig {
  GoalRig() {
    rig.WriteDataFiles();
    rig.PrepareDrive();
    sys = &rig.sys;
  }
  std::int64_t Now() { return rig.fake.clock.MonotonicNanos(); }

  // One run of the endpoint: a client that sends `commands` at once, Q a few seconds later.
  std::string Serve(const std::string& commands, double seconds) {
    const std::int64_t end = Now() + static_cast<std::int64_t>(seconds * kSecond);
    auto& client = rig.fake.lx200_listener.Connect(Now());
    client.Send(commands, Now());
    bool typed = false;
    rig.fake.terminal.idle_poll_limit = 1 << 30;
    rig.fake.terminal.on_key_test = [this, end, &typed] {
      if (!typed && rig.fake.clock.MonotonicNanos() >= end) {
        rig.fake.terminal.Type("q");
        typed = true;
      }
    };
    remote::ServePlanetarium(*sys);
    rig.fake.terminal.on_key_test = nullptr;
    return client.received();
  }

  Equatorial RaDecOf(double alt, double az) {
    astro::UpdateClock(*sys);
    sys->sky.altitude = alt;
    sys->sky.azimuth = az;
    astro::HorizontalToEquatorial(*sys);
    return {sys->sky.ra / 15, sys->sky.dec};
  }
  std::array<double, 2> AltAzOf(const Equatorial& e) {
    astro::UpdateClock(*sys);
    sys->sky.dec = e.dec;
    sys->sky.hour_angle = sys->clock.lst - e.ra;
    astro::KeepHourAngle(sys->sky.hour_angle);
    astro::EquatorialToHorizontal(*sys);
    return {sys->sky.altitude, sys->sky.azimuth};
  }
  static std::string SetTarget(const Equatorial& e) {
    return ":Sr" + remote::RaText(e.ra, Lx200Precision::kHigh) + "#:Sd" + remote::DecText(e.dec, Lx200Precision::kHigh) +
           "#";
  }
  static Equatorial Sent(const Equatorial& e) {
    return {*remote::ParseRaText(remote::RaText(e.ra, Lx200Precision::kHigh)),
            *remote::ParseDecText(remote::DecText(e.dec, Lx200Precision::kHigh))};
  }

  // Where the crooked optics point, from the motors the simulator counted.
  platform::TruePointing Optics() const {
    return platform::OpticsPointing(kCrooked, 30 + rig.fake.mount.high().position * kStep,
                                    180 + rig.fake.mount.low().position * kStep);
  }
  long Lost() const { return rig.fake.mount.high().lost_steps + rig.fake.mount.low().lost_steps; }

  // A goto to the place now at (alt, az), slewed and tracked for a few seconds: how far
  // the optics then stand from the target.
  double GotoError(double alt, double az) {
    const Equatorial target = Sent(RaDecOf(alt, az));
    // At most half a turn of azimuth at a step a millisecond, and a few seconds' tracking.
    const std::string got = Serve(SetTarget(target) + ":MS#", 24);
    EXPECT_EQ(got.substr(0, 3), "110") << "accepted";
    const auto [t_alt, t_az] = AltAzOf(target);
    const auto o = Optics();
    return Apart(t_alt, t_az, o.alt, o.az);
  }

  // The observer's sync: a goto near (alt, az), then a sync on the star the optics truly show.
  void SyncNear(double alt, double az) {
    GotoError(alt, az);
    const auto o = Optics();
    const Equatorial seen = RaDecOf(o.alt, o.az);
    Serve(SetTarget(seen) + ":CM#", 1);
  }

  double WorstGoto() {
    double worst = 0;
    for (const auto& [alt, az] : std::vector<std::array<double, 2>>{
             {25, 10}, {45, 100}, {65, 190}, {30, 280}, {70, 45}, {20, 160}})
      worst = std::max(worst, GotoError(alt, az));
    return worst;
  }

  Rig rig;
  System* sys = nullptr;
};

TEST(PointingModelGoals, GotosThroughThePlanetariumEndpointAfterOneTwoThreeAndSixSyncs) {
  GoalRig g;
  const std::array<std::array<double, 2>, 6> syncs = {
      {{35, 20}, {50, 140}, {40, 260}, {65, 80}, {25, 200}, {55, 320}}};
  std::printf("syncs  worst goto error through the endpoint (deg)\n");
  for (std::size_t n = 1; n <= syncs.size(); ++n) {
    g.SyncNear(syncs[n - 1][0], syncs[n - 1][1]);
    ASSERT_EQ(g.sys->pointing_model.points.size(), n);
    if (n == 4 || n == 5) continue;
    const double worst = g.WorstGoto();
    std::printf("%5zu  %.4f\n", n, worst);
    if (n == 1) {
      EXPECT_GT(worst, 1.0) << "one offset: degrees off away from the star";
      EXPECT_LT(worst, 4.0);
    }
    if (n >= 3) {
      EXPECT_LT(worst, 0.03) << "within three steps after " << n << " syncs";
    }
  }
  EXPECT_EQ(g.Lost(), 0);

  // A restart with the mount untouched: POSITION.DAT and ALIGN.DAT bring the model back.
  auto again = std::make_unique<System>(g.rig.fake.platform);
  testing::PrepareDrive(*again);
  EXPECT_EQ(again->pointing_model.points.size(), 6u);
  EXPECT_NEAR(again->mount.alt.position, g.sys->mount.alt.position, 1e-8);
  g.sys = again.get();
  EXPECT_LT(g.WorstGoto(), 0.03) << "after the restart";
  EXPECT_EQ(g.Lost(), 0);
}

}  // namespace
}  // namespace altaz
