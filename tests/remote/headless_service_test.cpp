// The headless service on the simulated mount, with the in-memory listeners playing both
// endpoints' clients: the newest command of either endpoint moves the mount, a listener
// that cannot open ends it before it is ready, and the service manager hears readiness,
// status and the watchdog while nothing moves and no real time is held.
#include "remote/headless_service.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "astro/coordinates.h"
#include "astro/sky_clock.h"
#include "platform/terminal.h"
#include "remote/lx200_protocol.h"
#include "support/harness.h"

namespace altaz {
namespace {

using remote::Lx200Precision;
using testing::Rig;

constexpr std::int64_t kSecond = 1'000'000'000;
constexpr double kHalfStep = 0.005;  // degrees: the test setup's steps are 0.01

class RecordingLog : public platform::ServiceLog {
 public:
  void Event(platform::EventLevel level, std::string_view text) override {
    events.push_back(std::to_string(static_cast<int>(level)) + " " + std::string(text));
  }
  void Notify(std::string_view assignment) override { notified.emplace_back(assignment); }
  std::int64_t WatchdogIntervalNs() const override { return watchdog_ns; }

  bool Told(const std::string& part) const {
    return std::any_of(events.begin(), events.end(), [&](const std::string& e) { return e.find(part) != std::string::npos; });
  }
  long Count(const std::string& assignment) const { return std::count(notified.begin(), notified.end(), assignment); }
  std::string All() const {
    std::string all;
    for (const auto& e : events) all += e + "\n";
    return all;
  }

  std::vector<std::string> events;
  std::vector<std::string> notified;
  std::int64_t watchdog_ns = 0;
};

// The test setup (Greenwich, 0.01 degree steps, altitude low limit 10) with the mount at
// altitude 30, azimuth 180; the service is stopped as by SIGTERM once the fake clock
// reaches the run's end.
struct ServiceRig {
  ServiceRig() {
    rig.WriteDataFiles();
    rig.PrepareDrive();
    t0 = rig.fake.clock.MonotonicNanos();
    // The watchdog's moments wake an idle service, so that the fake clock moves on to the
    // run's end; a real one with no watchdog sleeps until a client comes.
    log.watchdog_ns = 2 * kSecond;
  }
  std::int64_t At(double seconds) const { return t0 + static_cast<std::int64_t>(seconds * kSecond); }
  // The status ServeHeadless returned; 0 when the stop at `seconds` ended it.
  int Run(double seconds, remote::ServedEndpoints served = {}) {
    const std::int64_t end = At(seconds);
    rig.fake.terminal.idle_poll_limit = 1 << 30;
    rig.fake.terminal.on_key_test = [this, end] {
      if (rig.fake.clock.MonotonicNanos() >= end) {
        in_motion_at_end = rig.fake.clock.in_motion();
        throw platform::QuitRequest{"asked to stop (SIGTERM)"};
      }
    };
    int status = 0;
    try {
      status = remote::ServeHeadless(rig.sys, served, log);
    } catch (const platform::QuitRequest&) {
    }
    rig.fake.terminal.on_key_test = nullptr;
    return status;
  }
  std::string Goto(double alt, double az) {
    astro::UpdateClock(rig.sys);
    rig.sys.sky.altitude = alt;
    rig.sys.sky.azimuth = az;
    astro::HorizontalToEquatorial(rig.sys);
    return ":Sr" + remote::RaText(rig.sys.sky.ra / 15, Lx200Precision::kHigh) + "#:Sd" +
           remote::DecText(rig.sys.sky.dec, Lx200Precision::kHigh) + "#:MS#";
  }
  double MotorAlt() const { return 30 + rig.fake.mount.high().position * 0.01; }
  double MotorAz() const { return 180 + rig.fake.mount.low().position * 0.01; }
  long Lost() const { return rig.fake.mount.high().lost_steps + rig.fake.mount.low().lost_steps; }

  Rig rig;
  RecordingLog log;
  std::int64_t t0 = 0;
  bool in_motion_at_end = true;
};

TEST(HeadlessService, TheNewestCommandOfEitherEndpointMovesTheMount) {
  ServiceRig s;
  // A goto far up the sky; half a second into its slew a rotator client asks for another
  // place, which the mount reaches and holds; then a goto takes the mount back and tracks.
  auto& planetarium = s.rig.fake.lx200_listener.Connect(s.At(0));
  planetarium.Send(s.Goto(60, 220), s.At(0));
  auto& rotator = s.rig.fake.listener.Connect(s.At(0.5));
  rotator.Send("P 200.00 50.00\n", s.At(0.5));
  rotator.Send("p\n", s.At(8));
  // The planetarium's client is told the mount slews while the rotator's slew lasts.
  planetarium.Send(":D#", s.At(1.2));
  planetarium.Send(":D#", s.At(8));
  planetarium.Send(s.Goto(40, 190), s.At(10));
  s.Run(20);

  EXPECT_TRUE(s.log.Told("Goto RA ")) << s.log.All();
  EXPECT_TRUE(s.log.Told("Slew stopped")) << s.log.All();
  EXPECT_TRUE(s.log.Told("Rotator 127.0.0.1:")) << s.log.All();
  // The rotator's place, held until the second goto (answered then).
  const auto lines = rotator.ReceivedLines();
  ASSERT_EQ(lines.size(), 3u) << rotator.received();
  EXPECT_EQ(lines[0], "RPRT 0");
  EXPECT_NEAR(std::stod(lines[1]), 200, kHalfStep);
  EXPECT_NEAR(std::stod(lines[2]), 50, kHalfStep);
  // The second goto's place, tracked since: the sky has turned a little.
  astro::UpdateClock(s.rig.sys);
  EXPECT_NEAR(s.MotorAlt(), 40, 0.2);
  EXPECT_NEAR(s.MotorAz(), 190, 0.2);
  EXPECT_TRUE(s.log.Told("Slew ended on the target; tracking")) << s.log.All();
  EXPECT_NE(planetarium.received().find("0\x7f##110"), std::string::npos) << planetarium.received();
  EXPECT_EQ(s.Lost(), 0);
}

TEST(HeadlessService, ARotatorPositionEndsAPlanetariumClientsManualMotion) {
  ServiceRig s;
  // North at the slew rate, never ended by the client; a second in, the rotator's client
  // asks for a place: the motion ramps down and the mount goes there.
  auto& planetarium = s.rig.fake.lx200_listener.Connect(s.At(0));
  planetarium.Send(":RS#:Mn#", s.At(0));
  auto& rotator = s.rig.fake.listener.Connect(s.At(1));
  rotator.Send("P 190.00 40.00\n", s.At(1));
  rotator.Send("p\n", s.At(9));
  s.Run(10);
  EXPECT_TRUE(s.log.Told(": Move north (up)")) << s.log.All();
  const auto lines = rotator.ReceivedLines();
  ASSERT_EQ(lines.size(), 3u) << rotator.received();
  EXPECT_NEAR(std::stod(lines[1]), 190, kHalfStep);
  EXPECT_NEAR(std::stod(lines[2]), 40, kHalfStep);
  EXPECT_NEAR(s.MotorAlt(), 40, kHalfStep);
  EXPECT_NEAR(s.MotorAz(), 190, kHalfStep);
  EXPECT_EQ(s.Lost(), 0);
}

TEST(HeadlessService, APlanetariumSyncDuringARotatorSlewWaitsForItsRampedStop) {
  ServiceRig s;
  // Half a second into a rotator client's long slew a planetarium client syncs: the slew
  // ramps down first, and only then is the sync taken, at the place the motors stopped.
  auto& rotator = s.rig.fake.listener.Connect(s.At(0));
  rotator.Send("P 200.00 50.00\n", s.At(0));
  auto& planetarium = s.rig.fake.lx200_listener.Connect(s.At(0.5));
  std::string sync = s.Goto(33, 183);
  sync.replace(sync.size() - 4, 4, ":CM#");
  planetarium.Send(sync, s.At(0.5));
  s.Run(10);
  EXPECT_TRUE(s.log.Told("Sync on RA ")) << s.log.All();
  EXPECT_EQ(s.Lost(), 0);
  // Stopped on the way, well short of the rotator's place.
  EXPECT_LT(s.MotorAlt(), 49) << s.log.All();
  // The counted position is where the motors are, and the one alignment point holds it.
  EXPECT_NEAR(s.rig.sys.mount.alt.position, s.MotorAlt(), 1e-9);
  EXPECT_NEAR(s.rig.sys.mount.az.position, s.MotorAz(), 1e-9);
  ASSERT_EQ(s.rig.sys.pointing_model.points.size(), 1u) << s.log.All();
  EXPECT_NEAR(s.rig.sys.pointing_model.points[0].mount_alt, s.MotorAlt(), 1e-9);
  EXPECT_NEAR(s.rig.sys.pointing_model.points[0].mount_az, s.MotorAz(), 1e-9);
}

TEST(HeadlessService, AStopFromTheRotatorEndsThePlanetariumsTracking) {
  ServiceRig s;
  auto& planetarium = s.rig.fake.lx200_listener.Connect(s.At(0));
  planetarium.Send(s.Goto(35, 185), s.At(0));
  auto& rotator = s.rig.fake.listener.Connect(s.At(6));
  rotator.Send("S\n", s.At(6));
  s.Run(60);
  const double alt = s.MotorAlt(), az = s.MotorAz();
  // Stopped at six seconds: a minute of sky later the mount still stands where it was.
  EXPECT_NEAR(alt, 35, 0.05) << s.log.All();
  EXPECT_NEAR(az, 185, 0.05) << s.log.All();
  EXPECT_FALSE(s.in_motion_at_end);
  EXPECT_TRUE(s.log.Told("Saved POSITION.DAT")) << s.log.All();
  const auto status = std::find_if(s.log.notified.rbegin(), s.log.notified.rend(),
                                   [](const std::string& n) { return n.rfind("STATUS=", 0) == 0; });
  ASSERT_NE(status, s.log.notified.rend());
  EXPECT_EQ(*status, "STATUS=LX200: stopped");
}

TEST(HeadlessService, AParkReadsParkDatAndARotatorPositionTakesTheMountOutOfIt) {
  ServiceRig s;
  // PARK.DAT's place, well away from the default (the low limit facing south).
  {
    platform::FileError error;
    ASSERT_TRUE(s.rig.fake.files.WriteAtomic("PARK.DAT", " 2.5000000000E+01\r\n 1.7000000000E+02\r\n", error));
  }
  auto& planetarium = s.rig.fake.lx200_listener.Connect(s.At(0));
  planetarium.Send(":hP#", s.At(0));
  planetarium.Send(s.Goto(40, 190), s.At(5));  // refused while parked
  auto& rotator = s.rig.fake.listener.Connect(s.At(8));
  rotator.Send("p\nP 175.00 28.00\n", s.At(8));
  s.Run(14);
  EXPECT_TRUE(s.log.Told("LX200 127.0.0.1:")) << s.log.All();
  EXPECT_TRUE(s.log.Told(": Park")) << s.log.All();
  const auto lines = rotator.ReceivedLines();
  ASSERT_EQ(lines.size(), 3u) << rotator.received();
  EXPECT_NEAR(std::stod(lines[0]), 170, kHalfStep);  // parked at PARK.DAT's place
  EXPECT_NEAR(std::stod(lines[1]), 25, kHalfStep);
  EXPECT_NEAR(s.MotorAlt(), 28, kHalfStep);
  EXPECT_NEAR(s.MotorAz(), 175, kHalfStep);
  EXPECT_EQ(s.Lost(), 0);
}

TEST(HeadlessService, AFloodOnOneEndpointHoldsUpNeitherTheOtherNorTheMotion) {
  for (bool reads : {true, false}) {
    SCOPED_TRACE(reads ? "a flood that reads its answers" : "a flood that never reads");
    ServiceRig s;
    // A planetarium client that sends queries without end.
    auto& flood = s.rig.fake.lx200_listener.Connect(s.At(0));
    flood.reads_answers = reads;
    std::string queries;
    for (int i = 0; i < 20'000; ++i) queries += ":GR#:GD#";
    flood.Send(queries, s.At(0));
    auto& rotator = s.rig.fake.listener.Connect(s.At(0.1));
    rotator.Send("P 185.00 35.00\n", s.At(0.1));
    rotator.Send("p\n", s.At(5));
    s.Run(6);
    const auto lines = rotator.ReceivedLines();
    ASSERT_EQ(lines.size(), 3u) << rotator.received();
    EXPECT_NEAR(std::stod(lines[1]), 185, kHalfStep);
    EXPECT_NEAR(std::stod(lines[2]), 35, kHalfStep);
    EXPECT_EQ(s.log.Told("dropped: it leaves its answers unread"), !reads) << s.log.All();
    EXPECT_EQ(s.Lost(), 0);
  }
}

TEST(HeadlessService, IdleItIsReadyFeedsTheWatchdogAndHoldsNoRealTime) {
  ServiceRig s;
  s.Run(10);
  ASSERT_FALSE(s.log.notified.empty());
  EXPECT_EQ(s.log.notified.front(), "READY=1");
  EXPECT_EQ(s.log.Count("WATCHDOG=1"), 10);  // every second, half the interval
  EXPECT_EQ(s.rig.fake.clock.motions_begun(), 0);
  // It slept between the watchdog's moments, never polling.
  EXPECT_LE(s.rig.fake.terminal.blocked_waits, 12);
  EXPECT_TRUE(s.log.Told("Listening for LX200 clients on 127.0.0.1:4030")) << s.log.All();
  EXPECT_TRUE(s.log.Told("Listening for rotator (rotctld protocol) clients on 127.0.0.1:4533")) << s.log.All();
}

TEST(HeadlessService, AnAddressThatCannotBeListenedOnEndsItBeforeItIsReady) {
  struct Case {
    bool lx200_fails;
    remote::ServedEndpoints served;
    int status;
  } cases[] = {
      {true, {}, 1},
      {false, {}, 1},
      {true, {.lx200 = false, .rotator = true}, 0},  // the endpoint not served is not opened
  };
  for (const auto& c : cases) {
    ServiceRig s;
    (c.lx200_fails ? s.rig.fake.lx200_listener : s.rig.fake.listener).open_error = "Address already in use";
    EXPECT_EQ(s.Run(2, c.served), c.status);
    const std::string address = c.lx200_fails ? "127.0.0.1:4030" : "127.0.0.1:4533";
    if (c.status == 1) {
      EXPECT_EQ(s.log.Count("READY=1"), 0);
      EXPECT_TRUE(s.log.Told("3 Cannot listen on " + address + " : Address already in use")) << s.log.All();
      EXPECT_EQ(s.rig.fake.mount.high().position, 0);
    } else {
      EXPECT_EQ(s.log.Count("READY=1"), 1);
      EXPECT_EQ(s.log.Count("STATUS=rotator: waiting for a position"), 1);
      EXPECT_FALSE(s.rig.fake.lx200_listener.open());
    }
  }
}

}  // namespace
}  // namespace altaz
