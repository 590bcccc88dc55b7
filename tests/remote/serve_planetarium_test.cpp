// Serving a planetarium on the simulated mount, with the in-memory listener playing the
// clients: a goto slewed and then tracked for minutes, sync, stop, re-target, a goto
// below the limit, manual motion with its ramps, several clients, the run screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "astro/coordinates.h"
#include "astro/pointing_model.h"
#include "astro/refraction.h"
#include "astro/sky_clock.h"
#include "remote/lx200_protocol.h"
#include "remote/serve_planetarium.h"
#include "core/setup_files.h"
#include "support/harness.h"
#include "support/step_trace.h"

namespace altaz {
namespace {

using remote::Lx200Precision;
using testing::FakeClient;
using testing::Rig;

constexpr std::int64_t kSecond = 1'000'000'000;
constexpr double kHalfStep = 0.005;  // degrees: the test setup's steps are 0.01

struct Equatorial {
  double ra = 0;  // hours
  double dec = 0;
};

// The test setup (Greenwich, 0.01 degree steps, altitude low limit 10) with the mount at
// altitude 30, azimuth 180, and Q pressed once the fake clock reaches the run's end.
struct PlanetariumRig {
  explicit PlanetariumRig(const std::string& position = testing::kTestPosition) {
    rig.WriteDataFiles(testing::kTestSetup, position);
    rig.PrepareDrive();
    t0 = rig.fake.clock.MonotonicNanos();
  }
  std::int64_t At(double seconds) const { return t0 + static_cast<std::int64_t>(seconds * kSecond); }
  FakeClient& Client(double connect_at = 0) { return rig.fake.lx200_listener.Connect(At(connect_at)); }
  // `early_q` types a Q before the end too, at that many seconds; `look` is called at
  // every key test (to see the screen mid-run).
  void Run(double seconds, double early_q = -1, const std::function<void()>& look = {}) {
    const std::int64_t end = At(seconds);
    const std::int64_t early = early_q < 0 ? -1 : At(early_q);
    std::int64_t next_q = end;
    bool typed_early = false;
    rig.fake.terminal.idle_poll_limit = 1 << 30;  // the clock, not the key script, ends the run
    rig.fake.terminal.on_key_test = [this, early, &next_q, &typed_early, &look] {
      if (look) look();
      if (early >= 0 && !typed_early && rig.fake.clock.MonotonicNanos() >= early) {
        rig.fake.terminal.Type("q");
        typed_early = true;
      }
      // A Q during a slew or a motion only stops it: another follows half a second on.
      if (rig.fake.clock.MonotonicNanos() >= next_q) {
        rig.fake.terminal.Type("q");
        next_q = rig.fake.clock.MonotonicNanos() + kSecond / 2;
      }
    };
    remote::ServePlanetarium(rig.sys);
    rig.fake.terminal.on_key_test = nullptr;
  }

  // RA/Dec of date of a place on the sky now, and the other way.
  Equatorial RaDecOf(double alt, double az) {
    astro::UpdateClock(rig.sys);
    rig.sys.sky.altitude = alt;
    rig.sys.sky.azimuth = az;
    astro::HorizontalToEquatorial(rig.sys);
    return {rig.sys.sky.ra / 15, rig.sys.sky.dec};
  }
  std::pair<double, double> AltAzOf(const Equatorial& e) {
    astro::UpdateClock(rig.sys);
    rig.sys.sky.dec = e.dec;
    rig.sys.sky.hour_angle = rig.sys.clock.lst - e.ra;
    astro::KeepHourAngle(rig.sys.sky.hour_angle);
    astro::EquatorialToHorizontal(rig.sys);
    return {rig.sys.sky.altitude, rig.sys.sky.azimuth};
  }
  // The place as the client sends it: to the second of time and of arc.
  static Equatorial Sent(const Equatorial& e) {
    return {*remote::ParseRaText(remote::RaText(e.ra, Lx200Precision::kHigh)),
            *remote::ParseDecText(remote::DecText(e.dec, Lx200Precision::kHigh))};
  }
  static std::string SetTarget(const Equatorial& e) {
    return ":Sr" + remote::RaText(e.ra, Lx200Precision::kHigh) + "#:Sd" + remote::DecText(e.dec, Lx200Precision::kHigh) +
           "#";
  }
  // Where the motors are, counted from the simulated mount's own record.
  double MotorAlt() const { return 30 + rig.fake.mount.high().position * 0.01; }
  double MotorAz() const { return 180 + rig.fake.mount.low().position * 0.01; }
  long Lost() const { return rig.fake.mount.high().lost_steps + rig.fake.mount.low().lost_steps; }

  Rig rig;
  std::int64_t t0 = 0;
};

// The answers to ":GR#:GD#" pairs in a client's received bytes, from `from` on.
std::vector<Equatorial> PositionAnswers(const std::string& received, std::size_t from) {
  std::vector<Equatorial> out;
  std::size_t pos = from;
  for (;;) {
    const std::size_t ra_end = received.find('#', pos);
    if (ra_end == std::string::npos) break;
    const std::size_t dec_end = received.find('#', ra_end + 1);
    if (dec_end == std::string::npos) break;
    auto ra = remote::ParseRaText(received.substr(pos, ra_end - pos));
    auto dec = remote::ParseDecText(received.substr(ra_end + 1, dec_end - ra_end - 1));
    if (!ra || !dec) break;
    out.push_back({*ra, *dec});
    pos = dec_end + 1;
  }
  return out;
}

TEST(ServePlanetarium, AGotoSlewsThenTracksTheTargetForMinutesWithNoStepLost) {
  PlanetariumRig p;
  const Equatorial target = PlanetariumRig::Sent(p.RaDecOf(45, 200));
  FakeClient& client = p.Client();
  client.Send(PlanetariumRig::SetTarget(target) + ":MS#:D#");
  client.Send(":D#", p.At(30));
  for (int s = 40; s <= 180; s += 20) client.Send(":GR#:GD#", p.At(s));
  p.Run(181);

  const std::string& got = client.received();
  ASSERT_GE(got.size(), 6u);
  EXPECT_EQ(got.substr(0, 6), "110\x7f##") << "accepted, slewing at once, done 30 s later";
  const auto answers = PositionAnswers(got, 6);
  ASSERT_EQ(answers.size(), 8u) << got;
  for (const auto& a : answers) {
    // Half a step is 18 arcseconds: about 1.2 s of right ascension at this declination.
    EXPECT_NEAR(a.ra, target.ra, 2.0 / 3600) << "tracked";
    EXPECT_NEAR(a.dec, target.dec, 20.0 / 3600);
  }
  // The motors stand within half a step of where the target is now.
  const auto [alt, az] = p.AltAzOf(target);
  EXPECT_NEAR(p.MotorAlt(), alt, kHalfStep + 1e-4);
  EXPECT_NEAR(p.MotorAz(), az, kHalfStep + 1e-4);
  EXPECT_NE(alt, 45) << "the sky turned in three minutes";
  EXPECT_NEAR(p.rig.sys.mount.alt.position, p.MotorAlt(), kHalfStep + 1e-9) << "the counted position is the motors'";
  EXPECT_NEAR(p.rig.sys.mount.az.position, p.MotorAz(), kHalfStep + 1e-9);
  EXPECT_EQ(p.Lost(), 0);
  EXPECT_FALSE(p.rig.sys.mount.motors_off) << "the windings stay on";
  EXPECT_FALSE(p.rig.fake.lx200_listener.open());
}

TEST(ServePlanetarium, WithRefractionOnAGotoEndsHigherByTheRefractionAndReportsTheTarget) {
  // 12 degrees up, and a place under the limit of 10 whose refracted altitude is over it.
  for (const double alt : {12.0, 9.95}) {
    SCOPED_TRACE(alt);
    PlanetariumRig p;
    p.rig.sys.refraction = {true, 1010, 10};
    const Equatorial target = PlanetariumRig::Sent(p.RaDecOf(alt, 120));
    FakeClient& client = p.Client();
    client.Send(PlanetariumRig::SetTarget(target) + ":MS#");
    client.Send(":GR#:GD#", p.At(60));
    p.Run(61);
    const std::string& got = client.received();
    ASSERT_GE(got.size(), 3u);
    EXPECT_EQ(got.substr(0, 3), "110") << "accepted: the limit is on the altitude the tube points at";
    const auto [geometric, az] = p.AltAzOf(target);
    const double pointed = astro::RefractedAltitude(geometric, 1010, 10);
    EXPECT_GT(pointed - geometric, 4.0 / 60) << "about 4.6' at 12 degrees, 5.6' at 10";
    EXPECT_NEAR(p.MotorAlt(), pointed, kHalfStep + 1e-4);
    EXPECT_NEAR(p.MotorAz(), az, kHalfStep + 1e-4);
    const auto answers = PositionAnswers(got, 3);
    ASSERT_EQ(answers.size(), 1u) << got;
    EXPECT_NEAR(answers[0].ra, target.ra, 2.0 / 3600) << "reported without the refraction";
    EXPECT_NEAR(answers[0].dec, target.dec, 20.0 / 3600);
    EXPECT_EQ(p.Lost(), 0);
  }
}

TEST(ServePlanetarium, SyncTakesTheTargetAsThePositionWithoutAStep) {
  PlanetariumRig p;
  const Equatorial elsewhere = p.RaDecOf(45, 165);  // 19 degrees from where it points
  // The last run stopped mid-move: the sync tells where the mount is, so the doubt ends.
  p.rig.fake.dir.Write(core::kMoveMarkerFile, "x\r\n");
  p.rig.sys.position_file.doubtful = p.rig.sys.position_file.move_marked = true;
  // A point from before the crash was counted in another frame: the sync starts afresh.
  p.rig.sys.pointing_model.points.push_back({4, 1, 2027, 21, 5, 0, 31, 179, 30, 180});
  FakeClient& client = p.Client();
  client.Send(PlanetariumRig::SetTarget(elsewhere) + ":CM#:GR#:GD#");
  p.Run(2);
  EXPECT_FALSE(p.rig.sys.position_file.doubtful);
  EXPECT_FALSE(p.rig.fake.dir.Exists(core::kMoveMarkerFile));
  const std::string want_position = remote::RaText(elsewhere.ra, Lx200Precision::kHigh) + "#" +
                                    remote::DecText(elsewhere.dec, Lx200Precision::kHigh) + "#";
  EXPECT_EQ(client.received(), "110#" + want_position);
  // The counted position stays; the target is the model's one point.
  EXPECT_EQ(p.rig.sys.mount.alt.position, 30);
  EXPECT_EQ(p.rig.sys.mount.az.position, 180);
  ASSERT_EQ(p.rig.sys.pointing_model.points.size(), 1u);
  const astro::AltAz shown = astro::TruePosition(p.rig.sys);
  EXPECT_NEAR(shown.alt, 45, 0.01) << "where the place has gone by the time of the sync";
  EXPECT_NEAR(shown.az, 165, 0.01);
  EXPECT_EQ(p.rig.fake.mount.high().position, 0);
  EXPECT_EQ(p.rig.fake.mount.low().position, 0);
}

TEST(ServePlanetarium, StopEndsASlewAndAGotoBelowTheLimitMovesNothing) {
  {
    PlanetariumRig p;
    FakeClient& client = p.Client();
    client.Send(PlanetariumRig::SetTarget(p.RaDecOf(60, 300)) + ":MS#");
    client.Send(":Q#", p.At(1));
    client.Send(":D#", p.At(3));
    p.Run(5);
    EXPECT_EQ(client.received(), "110#");
    EXPECT_GT(p.MotorAz(), 181) << "it had begun";
    EXPECT_LT(p.MotorAz(), 290) << "stopped on the way";
    EXPECT_NEAR(p.rig.sys.mount.az.position, p.MotorAz(), 1e-9);
    EXPECT_EQ(p.Lost(), 0);
    EXPECT_EQ(p.rig.Text(10, 3, 53), "Mount        : stopped");
  }
  {
    PlanetariumRig p;
    FakeClient& client = p.Client();
    client.Send(PlanetariumRig::SetTarget(p.RaDecOf(9, 90)) + ":MS#:D#");
    // Setting in the west: at the limit when the test asks, just below when it is served.
    client.Send(PlanetariumRig::SetTarget(p.RaDecOf(10, 270)) + ":MS#", p.At(0.5));
    p.Run(2);
    EXPECT_EQ(client.received(), "111#111");
    EXPECT_EQ(p.rig.fake.mount.high().steps_up + p.rig.fake.mount.high().steps_down, 0);
    EXPECT_EQ(p.rig.fake.mount.low().steps_up + p.rig.fake.mount.low().steps_down, 0);
    EXPECT_EQ(p.rig.Text(11, 3, 53), "Goto refused: the target is below the limit");
  }
}

TEST(ServePlanetarium, AGotoWhileSlewingReTargetsTheSlew) {
  PlanetariumRig p;
  FakeClient& client = p.Client();
  client.Send(PlanetariumRig::SetTarget(p.RaDecOf(60, 250)) + ":MS#");
  const Equatorial second = PlanetariumRig::Sent(p.RaDecOf(40, 150));
  client.Send(PlanetariumRig::SetTarget(second) + ":MS#", p.At(1));
  p.Run(40);
  EXPECT_EQ(client.received(), "110110");
  EXPECT_LT(p.rig.fake.mount.low().steps_up, 2000) << "turned towards the second long before reaching the first";
  const auto [alt, az] = p.AltAzOf(second);
  EXPECT_NEAR(p.MotorAlt(), alt, kHalfStep + 1e-4) << "tracking the second target";
  EXPECT_NEAR(p.MotorAz(), az, kHalfStep + 1e-4);
  EXPECT_EQ(p.Lost(), 0);
}

TEST(ServePlanetarium, ManualMotionRampsUpToItsRateAndDownToTheTrackSpeed) {
  PlanetariumRig p;
  FakeClient& client = p.Client();
  client.Send(":RS#:Mn#");
  client.Send(":Qn#", p.At(1));
  client.Send(":RC#:Me#", p.At(3));
  client.Send(":Q#", p.At(4));
  p.Run(6);
  EXPECT_EQ(client.received(), "") << "motion commands get no answer";
  const auto& alt = p.rig.fake.mount.high();
  const auto& az = p.rig.fake.mount.low();
  EXPECT_GT(alt.position, 50) << "north is up";
  EXPECT_EQ(alt.steps_down, 0);
  EXPECT_LT(az.position, -10) << "east is azimuth decreasing";
  EXPECT_EQ(az.steps_up, 0);
  EXPECT_NEAR(p.rig.sys.mount.alt.position, p.MotorAlt(), 1e-9);
  EXPECT_NEAR(p.rig.sys.mount.az.position, p.MotorAz(), 1e-9);
  EXPECT_EQ(p.Lost(), 0);

  // The altitude run starts at its track delay (30 units), reaches its slew delay (10)
  // and ends at the track delay again; the azimuth centring run goes from its track delay
  // (40) to a third of the way to its slew delay (12): 31.
  const auto trace = testing::StepTrace(p.rig.fake.mount, 1, p.rig.fake.clock.MonotonicNanos());
  std::vector<std::int64_t> alt_delays, az_delays;
  for (const auto& s : trace) {
    if (s.high != 0) alt_delays.push_back(s.delay_ns);
    if (s.low != 0) az_delays.push_back(s.delay_ns);
  }
  ASSERT_GT(alt_delays.size(), 50u);
  EXPECT_EQ(alt_delays.front(), 3'000'000);
  EXPECT_EQ(*std::min_element(alt_delays.begin(), alt_delays.end()), 1'000'000);
  EXPECT_EQ(alt_delays[alt_delays.size() - 2], 2'900'000) << "the ramp-down comes back to the track delay";
  EXPECT_GE(alt_delays.back(), 3'000'000);
  ASSERT_GT(az_delays.size(), 50u);
  EXPECT_EQ(az_delays.front(), 4'000'000);
  EXPECT_EQ(*std::min_element(az_delays.begin(), az_delays.end()), 3'100'000);
  EXPECT_GE(az_delays.back(), 4'000'000);
}

// A second axis that joins a motion at speed, or leaves it, never jerks the running
// motor: it slows to where the other can start, and goes on from the shared rate.
TEST(ServePlanetarium, AnAxisJoiningOrLeavingManualMotionLosesNoStepOnLoadedMotors) {
  PlanetariumRig p;
  p.rig.fake.mount.set_limits({400, 1100}, {400, 1100});
  FakeClient& client = p.Client();
  client.Send(":RS#:Mw#");
  client.Send(":Mn#", p.At(1));
  client.Send(":Qn#", p.At(3));
  client.Send(":Q#", p.At(4));
  p.Run(6);
  EXPECT_GT(p.rig.fake.mount.high().position, 20) << "the altitude joined";
  EXPECT_GT(p.rig.fake.mount.low().position, 100) << "the azimuth ran throughout";
  EXPECT_EQ(p.Lost(), 0);
  EXPECT_NEAR(p.rig.sys.mount.alt.position, p.MotorAlt(), 1e-9);
  EXPECT_NEAR(p.rig.sys.mount.az.position, p.MotorAz(), 1e-9);
}

// A step of manual motion at the slew rate held up 3 ms (the machine's scheduling tail):
// its motor may have stalled, so the motion ramps up again from the track delay and the
// late step is the only one a motor loses, one axis moving or both.
TEST(ServePlanetarium, AStepOfManualMotionMadeLateCostsAtMostThatStep) {
  struct Case {
    const char* what;
    const char* start;
    const char* end;
    long most_lost;
  } cases[] = {
      {"the azimuth alone", ":RS#:Mw#", ":Qw#", 1},
      {"both axes together", ":RS#:Mw#:Mn#", ":Q#", 2},
  };
  for (const auto& c : cases) {
    PlanetariumRig p;
    p.rig.fake.mount.set_limits({400, 1100}, {400, 1100});
    FakeClient& client = p.Client();
    client.Send(c.start);
    client.Send(c.end, p.At(2));
    bool made_late = false;
    p.Run(4, -1, [&] {
      if (made_late || p.rig.fake.clock.MonotonicNanos() < p.At(1)) return;
      p.rig.fake.clock.Advance(3'000'000);
      made_late = true;
    });
    ASSERT_TRUE(made_late) << c.what;
    EXPECT_GT(p.rig.fake.mount.low().position, 1000) << c.what << ": on at speed after it";
    EXPECT_LE(p.Lost(), c.most_lost) << c.what;
    EXPECT_NEAR(p.rig.sys.mount.alt.position, p.MotorAlt(), 0.01 * c.most_lost + 1e-9) << c.what;
    EXPECT_NEAR(p.rig.sys.mount.az.position, p.MotorAz(), 0.01 * c.most_lost + 1e-9) << c.what;
  }
}

// The first target is where the mount points: at azimuth 0 (or a hair below, after the
// round trip through RA and Dec) its line says 0.00, as the panel does, never 360.00.
TEST(ServePlanetarium, TheTargetAzimuthReadsAsThePanelsDoes) {
  for (const char* az : {" 0.0000000000E+00", " 3.5999999990E+02", "-1.0000000000E-06"}) {
    PlanetariumRig p(std::string(" 3.0000000000E+01\r\n") + az + "\r\n1\r\n1\r\n");
    p.Run(1);
    const std::string row = p.rig.Text(9, 3, 53);
    EXPECT_NE(row.find("Az    0.00"), std::string::npos) << az << ": " << row;
  }
}

TEST(ServePlanetarium, ManualMotionDownStopsAtTheLowLimit) {
  PlanetariumRig p;
  FakeClient& client = p.Client();
  client.Send(":RS#:Ms#");  // held down for the whole run
  p.Run(10);
  EXPECT_GE(p.MotorAlt(), 10 - 1e-9) << "never below the limit of 10";
  EXPECT_LT(p.MotorAlt(), 10.3) << "ramped down just above it";
  EXPECT_NEAR(p.rig.sys.mount.alt.position, p.MotorAlt(), 1e-9);
  EXPECT_EQ(p.Lost(), 0);
  EXPECT_EQ(p.rig.Text(10, 3, 53), "Mount        : stopped");
}

TEST(ServePlanetarium, MotionWhileTrackingCentresAndTrackingGoesOn) {
  PlanetariumRig p;
  const Equatorial target = PlanetariumRig::Sent(p.RaDecOf(45, 200));
  FakeClient& client = p.Client();
  client.Send(PlanetariumRig::SetTarget(target) + ":MS#");
  client.Send(":RC#:Mw#", p.At(20));
  client.Send(":Qw#", p.At(21));
  p.Run(60);
  EXPECT_EQ(p.rig.Text(10, 3, 53), "Mount        : tracking");
  const auto [alt, az] = p.AltAzOf(target);
  EXPECT_NEAR(p.MotorAlt(), alt, 0.02) << "the altitude still follows the object";
  // A second of centring: from the azimuth's track delay (40 units, 250 steps a second)
  // up to 31 units and back.
  EXPECT_GT(p.MotorAz() - az, 2.5) << "west of it by the centring";
  EXPECT_LT(p.MotorAz() - az, 4.0);
  // The Target line follows: it is where the centring left the mount.
  EXPECT_NE(p.rig.Text(8, 3, 53), "Target       : RA " + remote::RaText(target.ra, Lx200Precision::kHigh) + "   Dec " +
                                      remote::DecText(target.dec, Lx200Precision::kHigh));
  EXPECT_EQ(p.Lost(), 0);
}

// A sync that cannot be a correction changes nothing, and the screen says why.
TEST(ServePlanetarium, ASyncBelowTheHorizonOrFarFromTheMountIsRefused) {
  struct Case {
    double alt, az;
    const char* note;
  } cases[] = {
      {-5, 175, "Sync refused: the target is below the horizon"},
      {30, 240, "Sync refused: 51.3° from where the mount points"},
      {70, 0, "Sync refused: 80.0° from where the mount points"},  // over the zenith
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.note);
    PlanetariumRig p;
    p.rig.sys.position_file.doubtful = true;
    FakeClient& client = p.Client();
    client.Send(PlanetariumRig::SetTarget(p.RaDecOf(c.alt, c.az)) + ":CM#");
    p.Run(1);
    EXPECT_EQ(client.received(), "110#") << "the answer of any sync";
    EXPECT_EQ(p.rig.Text(11, 3, 53), c.note);
    EXPECT_EQ(p.rig.sys.mount.alt.position, 30);
    EXPECT_EQ(p.rig.sys.mount.az.position, 180);
    EXPECT_TRUE(p.rig.sys.position_file.doubtful) << "no initialisation";
    EXPECT_TRUE(p.rig.sys.pointing_model.points.empty()) << "no alignment point";
  }
}


TEST(ServePlanetarium, ClientsHaveTheirOwnPrecisionAndShareTheMount) {
  PlanetariumRig p;
  FakeClient& first = p.Client();
  FakeClient& second = p.Client(0.1);
  first.Send(":U#:GD#");
  second.Send(":GD#", p.At(0.2));
  const Equatorial near = p.RaDecOf(32, 182);
  second.Send(":Sr" + remote::RaText(near.ra, Lx200Precision::kHigh) + "#", p.At(0.3));
  first.Send(":Sd" + remote::DecText(near.dec, Lx200Precision::kLow) + "#:CM#:GR#", p.At(0.4));
  FakeClient* more[3];
  for (auto& c : more) c = &p.Client(0.5);
  more[2]->Send(":GR#", p.At(0.6));
  p.Run(1);
  const std::string dec = remote::DecText(p.RaDecOf(30, 180).dec, Lx200Precision::kHigh);
  EXPECT_EQ(first.received().substr(0, 7), dec.substr(0, 6) + "#") << "low precision: sDD*MM";
  EXPECT_EQ(second.received().substr(0, 10), dec + "#");
  EXPECT_EQ(second.received().substr(10), "1");
  EXPECT_EQ(first.received().substr(7), "10#" + remote::RaText(near.ra, Lx200Precision::kLow) + "#")
      << "the target set by the other client";
  EXPECT_TRUE(more[1]->accepted());
  EXPECT_FALSE(more[2]->accepted()) << "a fifth client is turned away";
  EXPECT_EQ(more[2]->received(), "") << "without a byte";
  EXPECT_EQ(p.rig.Text(4, 3, 53), "Listening on 127.0.0.1:4030  (LX200 protocol)");
}

TEST(ServePlanetarium, AClientThatReadsNothingIsDroppedAndTheMountFinishesItsGoto) {
  PlanetariumRig p;
  const Equatorial target = PlanetariumRig::Sent(p.RaDecOf(40, 190));
  FakeClient& deaf = p.Client();
  deaf.refuse_sends = true;
  deaf.Send(PlanetariumRig::SetTarget(target) + ":MS#");
  FakeClient& other = p.Client(0.5);
  other.Send(":GVP#", p.At(1));
  p.Run(20);
  EXPECT_TRUE(deaf.closed_by_program());
  EXPECT_EQ(other.received(), "altaz#") << "the others are still served";
  const auto [alt, az] = p.AltAzOf(target);
  EXPECT_NEAR(p.MotorAlt(), alt, kHalfStep + 1e-4);
  EXPECT_NEAR(p.MotorAz(), az, kHalfStep + 1e-4);
  EXPECT_EQ(p.Lost(), 0);
}

// One client keeps its socket full of position queries and reads its answers; one
// connected before it sends a goto, and one more connects during the flood; a fourth
// floods as well but reads none of its answers. The goto is taken at its turn and
// reached, the newcomer served, the flood read no faster than its allowance, and the
// one that reads nothing is dropped with a line on the screen.
TEST(ServePlanetarium, AFloodingClientTakesItsTurnsAndOneThatLeavesItsAnswersUnreadIsDropped) {
  PlanetariumRig p;
  const Equatorial target = PlanetariumRig::Sent(p.RaDecOf(40, 190));
  FakeClient& flood = p.Client();
  FakeClient& quiet = p.Client();
  std::string lots;
  for (int i = 0; i < 262144; ++i) lots += ":GR#";  // a megabyte: more than the run can read
  flood.Send(lots);
  quiet.Send(PlanetariumRig::SetTarget(target) + ":MS#");
  std::optional<std::size_t> flood_answers_then;  // when the goto was answered
  quiet.on_receive = [&](FakeClient& c, std::int64_t) {
    if (!flood_answers_then && c.received().size() == 3)
      flood_answers_then = std::count(flood.received().begin(), flood.received().end(), '#');
  };
  FakeClient& late = p.Client(0.001);
  late.Send(":GVP#", p.At(0.002));
  FakeClient& deaf = p.Client(0.5);
  deaf.reads_answers = false;
  deaf.Send(lots, p.At(0.5));
  p.Run(20);

  EXPECT_EQ(quiet.received(), "110");
  ASSERT_TRUE(flood_answers_then);
  EXPECT_LE(*flood_answers_then, platform::kTcpReadChunk / 4) << "the goto waited behind the flood";
  EXPECT_EQ(late.received(), "altaz#") << "the newcomer is served during the flood";
  const auto [alt, az] = p.AltAzOf(target);
  EXPECT_NEAR(p.MotorAlt(), alt, kHalfStep + 1e-4);
  EXPECT_NEAR(p.MotorAz(), az, kHalfStep + 1e-4);
  EXPECT_EQ(p.Lost(), 0);

  const double seconds = static_cast<double>(p.rig.fake.clock.MonotonicNanos() - p.t0) / kSecond;
  const double flood_read = 4.0 * static_cast<double>(std::count(flood.received().begin(), flood.received().end(), '#'));
  EXPECT_GT(flood_read, 0);
  EXPECT_LE(flood_read, platform::kTcpReadBurst + platform::kTcpReadRate * seconds + platform::kTcpReadChunk)
      << "in " << seconds << " s";

  EXPECT_TRUE(deaf.closed_by_program());
  EXPECT_EQ(p.rig.Text(13, 3, 53), "Dropped      : 127.0.0.1:50003, answers not read") << p.rig.Screen();
}

// Park: the slew to the park position (PARK.DAT, or the low limit facing the equator),
// then nothing moves until an unpark; :hQ# makes the present position the park position.
TEST(ServePlanetarium, ParkHoldsTheMountUntilUnparkAndItsPositionIsKept) {
  {
    PlanetariumRig p;
    FakeClient& client = p.Client();
    client.Send(":hP#:D#");
    const std::string goto_there = PlanetariumRig::SetTarget(p.RaDecOf(40, 200)) + ":MS#";
    client.Send(goto_there + ":RS#:Mn#", p.At(20));
    client.Send(":CM#", p.At(21));
    client.Send(":hR#" + goto_there, p.At(22));
    std::string parked_row;
    long alt_steps_parked = 0;
    p.Run(60, -1, [&] {
      if (parked_row.empty() && p.rig.fake.clock.MonotonicNanos() >= p.At(21.5)) {
        parked_row = p.rig.Text(10, 3, 53);
        alt_steps_parked = p.rig.fake.mount.high().position;
      }
    });
    EXPECT_EQ(client.received().substr(0, 2), "\x7f#") << "slewing to park";
    EXPECT_EQ(client.received().substr(2), "111" "0#" "110") << "the goto while parked refused, the one after unpark taken";
    EXPECT_EQ(parked_row, "Mount        : parked");
    EXPECT_EQ(alt_steps_parked, -2000) << "down to the low limit of 10 (azimuth 180 already: a northern site)";
    EXPECT_NEAR(p.MotorAlt(), p.AltAzOf(p.RaDecOf(40, 200)).first, 1) << "the goto after the unpark went";
    EXPECT_EQ(p.Lost(), 0);
  }
  {
    PlanetariumRig p;
    p.rig.fake.dir.Write("PARK.DAT", " 2.5000000000E+01\r\n 1.7000000000E+02\r\n");
    FakeClient& client = p.Client();
    client.Send(":hP#");
    client.Send(":hR#:RS#:Mn#", p.At(15));
    client.Send(":Qn#", p.At(16));
    client.Send(":hQ#", p.At(19));
    long parked_alt = 0, parked_az = 0;
    p.Run(20, -1, [&] {
      if (p.rig.fake.clock.MonotonicNanos() < p.At(14.5)) {
        parked_alt = p.rig.fake.mount.high().position;
        parked_az = p.rig.fake.mount.low().position;
      }
    });
    EXPECT_EQ(parked_alt, -500) << "parked at PARK.DAT's altitude 25";
    EXPECT_EQ(parked_az, -1000) << "and azimuth 170";
    EXPECT_GT(p.MotorAlt(), 25.5) << "moved up after the unpark";
    auto saved = p.rig.fake.dir.Read("PARK.DAT");
    EXPECT_NEAR(std::stod(saved), p.MotorAlt(), 1e-9) << saved;
    EXPECT_NEAR(std::stod(saved.substr(saved.find('\n') + 1)), 170, 1e-9);
  }
  {
    // A PARK.DAT that holds no position: the default, and the screen says so.
    PlanetariumRig p;
    p.rig.fake.dir.Write("PARK.DAT", "high\r\n");
    p.Client().Send(":hP#", p.At(1));
    std::string first_note;
    p.Run(10, -1, [&] {
      if (first_note.empty()) first_note = p.rig.Text(11, 3, 53);
    });
    EXPECT_EQ(first_note, "PARK.DAT holds no park position; default used");
    EXPECT_EQ(p.rig.fake.mount.high().position, -2000);
    EXPECT_EQ(p.rig.Text(11, 3, 53), "Parked: gotos and motion wait for an unpark");
    EXPECT_EQ(p.rig.fake.dir.Read("PARK.DAT"), "high\r\n") << "left as it was";
  }
}

// A client's manual motion ends (ramped) with its connection; a goto of another client
// is not the hung-up one's.
TEST(ServePlanetarium, MotionStopsWhenItsClientHangsUp) {
  PlanetariumRig p;
  FakeClient& mover = p.Client();
  mover.Send(":RS#:Mw#");
  mover.HangUp(p.At(1));
  p.Run(10);
  const long at_hang_up_bound = p.rig.fake.mount.low().position;
  EXPECT_GT(at_hang_up_bound, 50) << "it moved";
  EXPECT_LT(at_hang_up_bound, 1000) << "and stopped soon after the hang-up, not 9 s later";
  EXPECT_EQ(p.rig.Text(10, 3, 53), "Mount        : stopped");
  EXPECT_EQ(p.Lost(), 0);
}

// Guiding at half the sidereal rate moves the tracked target; the tracking follows it.
TEST(ServePlanetarium, GuidePulsesAndGuideRateMotionMoveTheTrackedTarget) {
  struct Case {
    const char* what;
    std::string commands;  // after 30 s of tracking
    double north_arcsec;   // how far the target moves up
    double west_arcsec;
  } cases[] = {
      {"a 1 s pulse north", ":Mgn1000#", 7.52, 0},
      {"a minute's pulses south and west", ":Mgs30000#:Mgs30000#:Mgw60000#", -451.2, 451.2},
      {"ten seconds of guide-rate motion north", ":RG#:Mn#", 75.2, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PlanetariumRig p;
    const Equatorial target = PlanetariumRig::Sent(p.RaDecOf(45, 200));
    FakeClient& client = p.Client();
    client.Send(PlanetariumRig::SetTarget(target) + ":MS#");
    client.Send(c.commands, p.At(30));
    client.Send(":Qn#", p.At(40));
    p.Run(50);
    const auto [alt, az] = p.AltAzOf(target);
    // Within a step (36 arcseconds) of the guided place, and still tracking.
    EXPECT_NEAR(p.MotorAlt(), alt + c.north_arcsec / 3600, 0.01 + 1e-6);
    EXPECT_NEAR(p.MotorAz(), az + c.west_arcsec / 3600, 0.01 + 1e-6);
    EXPECT_EQ(p.rig.Text(10, 3, 53), "Mount        : tracking");
    EXPECT_EQ(p.Lost(), 0);
  }
  // At rest there is nothing to guide: nothing moves.
  PlanetariumRig p;
  FakeClient& client = p.Client();
  client.Send(":Mgn1000#:RG#:Mn#");
  p.Run(3);
  EXPECT_EQ(p.rig.fake.mount.high().steps_up + p.rig.fake.mount.low().steps_up, 0);
  EXPECT_EQ(p.rig.Text(11, 3, 53), "Guiding refused: the mount is not tracking");
}

// Q on the slew screen stops the slew, and the run, its rows on the screen all the
// while, goes on serving; the next Q ends it.
TEST(ServePlanetarium, QStopsTheSlewAndTheRunGoesOn) {
  PlanetariumRig p;
  FakeClient& client = p.Client();
  client.Send(PlanetariumRig::SetTarget(p.RaDecOf(60, 300)) + ":MS#");
  client.Send(":GVP#", p.At(5));
  std::string listening_row, slew_row, mount_row;
  p.Run(8, 1, [&] {
    if (listening_row.empty() && p.rig.fake.clock.MonotonicNanos() >= p.At(0.5)) {
      listening_row = p.rig.Text(4, 3, 53);
      mount_row = p.rig.Text(10, 3, 53);
      slew_row = p.rig.Text(17, 3, 53);
    }
  });
  EXPECT_EQ(listening_row, "Listening on 127.0.0.1:4030  (LX200 protocol)") << "the run's rows stay";
  EXPECT_EQ(mount_row, "Mount        : slewing");
  EXPECT_EQ(slew_row, "Mount busy slewing to :");
  EXPECT_EQ(client.received(), "110altaz#") << "served after the stop";
  EXPECT_GT(p.MotorAz(), 181) << "it had begun";
  EXPECT_LT(p.MotorAz(), 290) << "stopped on the way";
  EXPECT_EQ(p.rig.Text(10, 3, 53), "Mount        : stopped");
  EXPECT_EQ(p.rig.Text(11, 3, 53), "Slew stopped: Q again ends the run");
  EXPECT_EQ(p.Lost(), 0);

  // The same for manual motion.
  PlanetariumRig m;
  FakeClient& mover = m.Client();
  mover.Send(":RS#:Mw#");
  mover.Send(":GVP#", m.At(5));
  m.Run(8, 1);
  EXPECT_EQ(mover.received(), "altaz#");
  EXPECT_GT(m.rig.fake.mount.low().position, 50);
  EXPECT_LT(m.rig.fake.mount.low().position, 1000) << "stopped soon after the Q";
  EXPECT_EQ(m.rig.Text(10, 3, 53), "Mount        : stopped");
  EXPECT_EQ(m.rig.Text(11, 3, 53), "Motion stopped: Q again ends the run");
  EXPECT_EQ(m.Lost(), 0);
}

// The clients row and the clock keep up while the mount slews and while it moves by hand.
TEST(ServePlanetarium, TheRunsRowsAndTheClockKeepUpDuringMotion) {
  struct Case {
    const char* what;
    std::string commands;
    const char* state;
  } cases[] = {
      {"a slew", "", "Mount        : slewing"},
      {"manual motion", ":RS#:Mw#", "Mount        : moving"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PlanetariumRig p;
    FakeClient& first = p.Client();
    first.Send(c.commands.empty() ? PlanetariumRig::SetTarget(p.RaDecOf(60, 330)) + ":MS#" : c.commands);
    p.Client(1.0);  // a second client while the mount moves
    std::string state_at_2s, clients_at_2s, clock_at_1s, clock_at_2s;
    p.Run(3, -1, [&] {
      const std::int64_t now = p.rig.fake.clock.MonotonicNanos();
      if (clock_at_1s.empty() && now >= p.At(0.5)) clock_at_1s = p.rig.Text(6, 58, 78);
      if (state_at_2s.empty() && now >= p.At(2)) {
        state_at_2s = p.rig.Text(10, 3, 53);
        clients_at_2s = p.rig.Text(6, 3, 53);
        clock_at_2s = p.rig.Text(6, 58, 78);
      }
    });
    EXPECT_EQ(state_at_2s, c.state);
    EXPECT_EQ(clients_at_2s.substr(0, 22), "Clients      : 2, last");
    EXPECT_NE(clock_at_2s, clock_at_1s) << "the clock went on";
  }
}

// The Last command row: the last command that acts, with the polls since. Polls that
// come faster than the screen is drawn are shown a moment later, not at the next second.
TEST(ServePlanetarium, TheLastCommandRowSkipsThePolls) {
  PlanetariumRig p;
  FakeClient& client = p.Client();
  client.Send(":RS#:GR#:GD#");
  client.Send(":GR#", p.At(1.2));
  client.Send(":GD#", p.At(1.2001));
  std::string shortly_after;
  p.Run(2, -1, [&] {
    if (p.rig.fake.clock.MonotonicNanos() < p.At(1.25)) shortly_after = p.rig.Text(7, 3, 53);
  });
  EXPECT_EQ(shortly_after, "Last command : :RS#  (4 polls since)");
  EXPECT_EQ(p.rig.Text(7, 3, 53), "Last command : :RS#  (4 polls since)");
}

}  // namespace
}  // namespace altaz
