// Tracking fixed objects on the simulated mount with the fake clock: the motors follow
// the object pass by pass within half a step, with the centring offsets, across North in
// both hemispheres, until the object sets or Q; the refusal, the end screen, the first
// catch-up after a slew cut short, and the tracking of the current position.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "astro/coordinates.h"
#include "astro/sky_clock.h"
#include "astro/text_formats.h"
#include "core/number_text.h"
#include "drive/azimuth.h"
#include "drive/port_output.h"
#include "drive/track_step.h"
#include "platform/terminal.h"
#include "pointing/catalogue.h"
#include "pointing/track.h"
#include "support/harness.h"

namespace altaz {
namespace {

using testing::KeysExhausted;
using testing::Rig;
namespace key = platform::key;

constexpr double kStep = 0.01;  // the test setup's step angles
constexpr double kHalfStep = kStep / 2;
// How far the object moves between the pass's computation and the check (a few step
// delays at most 15 degrees an hour), and rounding.
constexpr double kDrift = 0.001;

std::string Utf8(std::string cp437) {
  std::string out;
  for (char c : cp437) out += c == '\xF8' ? std::string("°") : std::string(1, c);
  return out;
}

struct TrackRig {
  explicit TrackRig(double latitude = 51.4778) {
    rig.WriteDataFiles();
    rig.PrepareDrive();
    drive::Energise(sys);  // the simulated motors learn their phases
    sys.mount.motors_off = false;
    sys.site.latitude = latitude;
    astro::UpdateClock(sys);
    alt0 = sys.mount.alt.position;
    az0 = sys.mount.az.position;
  }

  // An RA line for an object `hours` East of the meridian now (negative: West).
  std::string RaEastOfMeridian(double hours) {
    double ra = std::fmod(sys.clock.lst + hours + 48, 24);
    int h = static_cast<int>(ra);
    double m = (ra - h) * 60;
    int mm = static_cast<int>(m);
    double s = (m - mm) * 60;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%d %d %.3f", h, mm, s);
    return buf;
  }

  // Where the motors truly are, from the steps the simulated mount received.
  double MotorAlt() const { return alt0 + rig.fake.mount.high().position * kStep; }
  double MotorAz() const { return az0 + rig.fake.mount.low().position * kStep; }

  bool Tracking() const {
    for (int row : {2, 4})
      if (rig.Text(row, 3, 53).rfind("Busy tracking", 0) == 0) return true;
    return false;
  }

  // Watches every pass of a run: the motors against the object's position now (worked
  // out apart from the run); `at_pass` may queue keys, and the clock moves on a second.
  void Watch(const std::function<void(int pass)>& at_pass = {}) {
    rig.fake.terminal.on_key_test = [this, at_pass] {
      if (!Tracking()) return;
      const auto& m = sys.mount;
      System now(rig.fake.platform);
      now.site = sys.site;
      now.object = sys.object;
      astro::TargetFromObject(now);
      const double want_alt = now.sky.altitude + alt_offset;
      const double want_az = drive::ShortWayAzimuth(MotorAz(), now.sky.azimuth + az_offset);
      // A pass has made its step to the object (the key tests of the first catch-up,
      // between its pieces, are not passes).
      if (std::fabs(m.alt.position - m.alt.target) <= kHalfStep + 1e-9 && std::fabs(m.az.position - m.az.target) <= kHalfStep + 1e-9 &&
          std::fabs(m.alt.target - want_alt) < 0.05 &&
          std::fabs(m.az.target - want_az) < 0.05) {
        ++passes;
        // Counted and true positions agree: no step lost.
        max_count_error = std::max({max_count_error, std::fabs(MotorAlt() - m.alt.position), std::fabs(MotorAz() - m.az.position)});
        max_alt_error = std::max(max_alt_error, std::fabs(MotorAlt() - want_alt));
        max_az_error = std::max(max_az_error, std::fabs(MotorAz() - want_az));
        if (passes == 1) {
          first_star_az = now.sky.azimuth;
          run_start_az_motor = rig.fake.mount.low();
        }
        last_star_az = now.sky.azimuth;
        if (at_pass) at_pass(passes);
        rig.fake.clock.Advance(1'000'000'000);
      }
    };
  }
  void Up() {
    rig.fake.terminal.PressExtended(key::kUp);
    alt_offset -= kStep;
  }
  void ExpectFollowed(int min_passes) {
    EXPECT_GE(passes, min_passes);
    EXPECT_LE(max_alt_error, kHalfStep + kDrift);
    EXPECT_LE(max_az_error, kHalfStep + kDrift);
    EXPECT_LE(max_count_error, 1e-9) << "the counted position is where the motors are";
    EXPECT_EQ(rig.fake.mount.high().lost_steps + rig.fake.mount.low().lost_steps, 0);
  }

  Rig rig;
  System& sys = rig.sys;
  double alt0 = 0, az0 = 0;
  double alt_offset = 0, az_offset = 0;
  int passes = 0;
  double max_alt_error = 0, max_az_error = 0, max_count_error = 0;
  double first_star_az = 0, last_star_az = 0;  // 0..360, at the first and last pass
  platform::SimulatedMotor run_start_az_motor;
};

TEST(TrackRADec, AnHourOnAStarWithinHalfAStepAndTheOffsetsApplied) {
  TrackRig t;
  const int kHour = 3600;
  t.Watch([&t](int pass) {
    if (pass >= 600 && pass < 603) t.Up();
    if (pass == 603) t.rig.fake.terminal.PressExtended(key::kF1);  // shows the offsets, changes none
    if (pass == kHour) t.rig.fake.terminal.Type("Q");
  });
  t.rig.fake.terminal.Type("2000\r" + t.RaEastOfMeridian(1) + "\r+ 30 0 0\r");
  pointing::TrackRADec(t.sys);
  t.ExpectFollowed(kHour);
  EXPECT_EQ(t.passes, kHour) << "Q ends the run at once";
  EXPECT_NEAR(t.alt_offset, -0.03, 1e-12);
  EXPECT_EQ(t.rig.Text(2, 3, 53), "Busy tracking on current RA & DEC position.") << "no end screen";
  EXPECT_EQ(t.rig.Text(4, 3, 53), "Press  Arrow Keys to Centre - Q to Abort.");
  EXPECT_EQ(t.rig.Colour(3, 4), core::kYellow);
  std::vector<std::string> offsets = {"   Az. Offset      Al. Offset", "   ~~~~~~~~~~      ~~~~~~~~~~",
                                      Utf8(astro::DegreesText(0) + "   " + astro::DegreesText(-0.03))};
  EXPECT_EQ(t.rig.Rows(19, 21, 3, 53), offsets) << t.rig.Screen();
  EXPECT_FALSE(t.sys.mount.motors_off) << "the windings stay on";
  EXPECT_TRUE(t.rig.fake.tone.tones.empty());
  // The position at the run's end is on disk.
  EXPECT_EQ(t.rig.fake.dir.Read("POSITION.DAT").substr(0, 17), core::FormatScientific(t.sys.mount.alt.position));
}

TEST(TrackRADec, AStarCrossingNorthIsFollowedTheShortWay) {
  struct Case {
    const char* where;
    double latitude;
    double hours_east;  // of the meridian at the start
    const char* dec;
    bool azimuth_rises;
  } cases[] = {
      // Below the pole, seen from the North: from West of North to East of it.
      {"north, below the pole", 51.4778, -11.9, "+ 70 0 0", true},
      // Above the northern horizon, seen from the South: from East of North to West of it.
      {"south, above the northern horizon", -33.8688, 0.1, "+ 0 0 0", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    TrackRig t(c.latitude);
    t.Watch([&t](int pass) {
      if (pass == 1200) t.rig.fake.terminal.Type("q");
    });
    t.rig.fake.terminal.Type("2000\r" + t.RaEastOfMeridian(c.hours_east) + "\r" + c.dec + "\r");
    pointing::TrackRADec(t.sys);
    t.ExpectFollowed(1200);
    // The star crossed North during the run...
    if (c.azimuth_rises) {
      EXPECT_GT(t.first_star_az, 350);
      EXPECT_LT(t.last_star_az, 10);
    } else {
      EXPECT_LT(t.first_star_az, 10);
      EXPECT_GT(t.last_star_az, 350);
    }
    // ... and the azimuth motor went with it one way, by a few degrees.
    const auto& az = t.rig.fake.mount.low();
    const long up = az.steps_up - t.run_start_az_motor.steps_up;
    const long down = az.steps_down - t.run_start_az_motor.steps_down;
    EXPECT_EQ(c.azimuth_rises ? down : up, 0);
    EXPECT_GT((up + down) * kStep, 1.0);
    EXPECT_LT((up + down) * kStep, 20.0);
  }
}

TEST(TrackRADec, RefusesAnObjectBelowTheLimitAndEndsWhenItSets) {
  {
    SCOPED_TRACE("below the limit: refused");
    TrackRig t;
    const std::size_t writes = t.rig.fake.mount.writes().size();
    t.rig.fake.terminal.Type("2000\r" + t.RaEastOfMeridian(12) + "\r- 30 0 0\rk");
    pointing::TrackRADec(t.sys);
    std::vector<std::string> want = {"Required horizontal position:",
                                     "",
                                     "Altitude = " + core::FormatFixed(t.sys.sky.altitude, 8, 2) + "°",
                                     "Azimuth  = " + core::FormatFixed(t.sys.sky.azimuth, 8, 2) + "°",
                                     "",
                                     "ERROR: Object not above horizon or Alt low limit",
                                     "       Cannot move mount.",
                                     "",
                                     "Press any key for menu"};
    EXPECT_EQ(t.rig.Rows(2, 10, 3, 53), want) << t.rig.Screen();
    EXPECT_EQ(t.sys.key, 'k');
    EXPECT_EQ(t.rig.fake.tone.tones.size(), 1u);
    EXPECT_EQ(t.rig.fake.mount.writes().size(), writes);
  }
  for (bool at_limit : {false, true}) {
    SCOPED_TRACE(at_limit ? "exactly at the limit: slewed to, then ended" : "setting during the run");
    TrackRig t;
    const std::string ra = t.RaEastOfMeridian(-4.85);  // West, setting, near 10 degrees
    if (at_limit) {
      // The run works the same position out at the same moment of the fake clock.
      t.sys.object.epoch = 2000;
      t.sys.object.epoch_now = t.sys.clock.year + t.sys.clock.day_of_year / 365.25;
      std::sscanf(ra.c_str(), "%d %d %lf", &t.sys.object.ra_h, &t.sys.object.ra_m, &t.sys.object.ra_s);
      t.sys.object.dec_sign = "  ";
      t.sys.object.dec_d = t.sys.object.dec_m = 0;
      t.sys.object.dec_s = 0;
      astro::TargetFromObject(t.sys);
      t.sys.drive.alt_low_limit = t.sys.sky.altitude;
    }
    t.Watch();
    t.rig.fake.terminal.Type("2000\r" + ra + "\r+ 0 0 0\r");
    EXPECT_THROW(pointing::TrackRADec(t.sys), KeysExhausted);  // at the end screen's key
    std::vector<std::string> want = {"", "Object set or below Alt limit - Track Aborted", "",
                                     "Press any key to return to menu"};
    EXPECT_EQ(t.rig.Rows(2, 5, 3, 53), want) << t.rig.Screen();
    EXPECT_EQ(t.rig.Colour(3, 3), core::kGreen);
    EXPECT_EQ(t.rig.fake.tone.tones.size(), 1u);
    EXPECT_GT(std::fabs(t.MotorAz() - 180), 10) << "the mount went to the object";
    if (at_limit) {
      EXPECT_EQ(t.passes, 0);
    } else {
      EXPECT_GT(t.passes, 10);
      t.ExpectFollowed(10);
      EXPECT_LT(t.sys.mount.alt.position, t.sys.drive.alt_low_limit + 0.05);
    }
  }
}

TEST(TrackListedObject, ASlewCutShortIsCaughtUpAndQStopsTheCatchUp) {
  for (bool stop_catch_up : {false, true}) {
    SCOPED_TRACE(stop_catch_up ? "Q in the catch-up" : "the catch-up runs to the object");
    auto t = std::make_unique<TrackRig>();
    pointing::Catalogues catalogues;
    {
      const std::string h = std::to_string(static_cast<int>(t->sys.clock.lst));
      t->rig.fake.dir.Write("MISC.OBJ", "2000.0 " + h + "  0  0 + 40  0  0 High Star\r\n");
      catalogues = pointing::LoadCatalogues(t->sys);
    }
    t->sys.mount.alt.position = t->alt0 = 5;  // below the limit: the first pass must not take the mount's altitude
    t->Watch([&t](int pass) {
      if (pass == 5) t->rig.fake.terminal.Type("q");
    });
    t->rig.fake.terminal.Type("Z1\rq");  // Q at the slew's first step
    if (stop_catch_up) {
      t->rig.fake.terminal.Pause(4);
      t->rig.fake.terminal.Type("q");
    }
    pointing::TrackListedObject(t->sys, catalogues);
    EXPECT_EQ(t->rig.Text(4, 3, 53), "Busy tracking : High Star") << t->rig.Screen();
    EXPECT_TRUE(t->rig.fake.tone.tones.empty()) << "no end screen";
    const auto& m = t->sys.mount;
    EXPECT_NEAR(t->MotorAlt(), m.alt.position, kHalfStep + 1e-9);
    EXPECT_NEAR(t->MotorAz(), m.az.position, kHalfStep + 1e-9);
    EXPECT_EQ(t->rig.fake.mount.high().lost_steps + t->rig.fake.mount.low().lost_steps, 0);
    if (stop_catch_up) {
      EXPECT_EQ(t->passes, 0);
      // Four pieces of the way, at most 25 steps each on either axis.
      EXPECT_GT(m.alt.position, 5.1);
      EXPECT_LE(m.alt.position, 5 + 4 * 25 * kStep + 1e-9);
      EXPECT_GT(t->sys.sky.altitude, 40) << "the object is still far above";
    } else {
      EXPECT_EQ(t->passes, 5);
      t->ExpectFollowed(5);
      EXPECT_GT(m.alt.position, 40);
    }
  }
}

TEST(TrackCurrentPosition, FollowsTheFixedRaDecUntilAnyKeyWhichGoesNoFurther) {
  TrackRig t;
  auto& sys = t.sys;
  sys.mount.alt.position = t.alt0 = 40;
  sys.mount.az.position = t.az0 = 100;
  sys.key = '6';
  // The RA/Dec the mount points at when the run starts.
  System start(t.rig.fake.platform);
  start.site = sys.site;
  astro::UpdateClock(start);
  start.sky.altitude = 40;
  start.sky.azimuth = 100;
  astro::HorizontalToEquatorial(start);
  int passes = 0;
  double max_error = 0;
  // A pass tests the keyboard before its step, so at a key test the mount stands where
  // the fixed RA/Dec was one pass (one second) earlier.
  double want_alt = 40, want_az = 100;
  t.rig.fake.terminal.on_key_test = [&] {
    if (t.rig.Text(4, 3, 53) != "Press any key to Abort.") return;
    ++passes;
    max_error = std::max({max_error, std::fabs(t.MotorAlt() - want_alt),
                          std::fabs(t.MotorAz() - drive::ShortWayAzimuth(t.MotorAz(), want_az))});
    System now(t.rig.fake.platform);
    now.site = sys.site;
    astro::UpdateClock(now);
    now.sky.dec = start.sky.dec;
    now.sky.hour_angle = now.clock.lst - start.sky.ra / 15;
    if (now.sky.hour_angle < -12) now.sky.hour_angle += 24;
    if (now.sky.hour_angle > 12) now.sky.hour_angle -= 24;
    astro::EquatorialToHorizontal(now);
    want_alt = now.sky.altitude;
    want_az = now.sky.azimuth;
    t.rig.fake.clock.Advance(1'000'000'000);
    if (passes == 600) t.rig.fake.terminal.PressExtended(key::kF1 + 8);  // F9: 0 then 67 ('C')
  };
  pointing::TrackCurrentPosition(sys);
  EXPECT_EQ(passes, 600);
  EXPECT_LE(max_error, kHalfStep + kDrift);
  EXPECT_GT(std::fabs(t.MotorAz() - 100), 1) << "ten minutes of the sky turning";
  EXPECT_TRUE(t.rig.fake.terminal.Exhausted()) << "both codes of F9 were read";
  EXPECT_EQ(sys.key, '6') << "the key that ended the run does not reach the menu";
  EXPECT_TRUE(t.rig.fake.tone.tones.empty()) << "no end screen";
  std::vector<std::string> want = {"Busy tracking on current RA & DEC position.", "", "Press any key to Abort."};
  EXPECT_EQ(t.rig.Rows(2, 4, 3, 53), want);
  EXPECT_EQ(t.rig.Colour(3, 4), core::kYellow);
  EXPECT_FALSE(sys.mount.motors_off);
  EXPECT_EQ(t.rig.fake.mount.high().lost_steps + t.rig.fake.mount.low().lost_steps, 0);
}

}  // namespace
}  // namespace altaz
