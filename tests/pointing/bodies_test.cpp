// Tracking the Sun, the Moon and the planets on the simulated mount with the fake clock
// (22 December 2026, 21:30 UT, at Greenwich with the limit at 10 degrees): the list and
// its marks, the Moon followed for a minute within half a step of its place, the Sun's
// warning, a body below the limit refused, and the same run with refraction on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "astro/ephemeris.h"
#include "astro/refraction.h"
#include "astro/sky_clock.h"
#include "drive/azimuth.h"
#include "drive/port_output.h"
#include "pointing/bodies.h"
#include "support/harness.h"

namespace altaz {
namespace {

using testing::Rig;

constexpr double kStep = 0.01;  // the test setup's step angles
// The Moon's move between a pass's place and the check after its steps, and rounding.
constexpr double kDrift = 0.001;

struct BodyRig {
  BodyRig() {
    rig.WriteDataFiles();
    rig.PrepareDrive();
    drive::Energise(sys);  // the simulated motors learn their phases
    sys.mount.motors_off = false;
    alt0 = sys.mount.alt.position;
    az0 = sys.mount.az.position;
  }
  double MotorAlt() const { return alt0 + rig.fake.mount.high().position * kStep; }
  double MotorAz() const { return az0 + rig.fake.mount.low().position * kStep; }
  long StepsMade() const {
    const auto& h = rig.fake.mount.high();
    const auto& l = rig.fake.mount.low();
    return h.steps_up + h.steps_down + l.steps_up + l.steps_down;
  }

  // Follows a run on `body` for `seconds` passes, a second apart, then presses Q: at
  // every pass the motors against the body's place worked out apart from the run.
  void Watch(astro::Body body, int seconds) {
    rig.fake.terminal.on_key_test = [this, body, seconds] {
      if (rig.Text(4, 3, 53).rfind("Busy tracking", 0) != 0 || passes >= seconds) return;
      // A pass has made its step (the key tests of the first catch-up, between its pieces,
      // are not passes).
      const auto& m = sys.mount;
      if (std::fabs(m.alt.position - m.alt.target) > kStep / 2 + 1e-9 ||
          std::fabs(m.az.position - m.az.target) > kStep / 2 + 1e-9)
        return;
      System now(rig.fake.platform);
      now.site = sys.site;
      astro::UpdateClock(now);
      const auto place = astro::BodyPlaceAt(body, astro::ClockJulianDate(now), now.site.latitude, now.site.longitude, 0);
      ASSERT_TRUE(place);
      double want_alt = place->altitude;
      if (sys.refraction.on)
        want_alt = astro::RefractedAltitude(want_alt, sys.refraction.pressure_hpa, sys.refraction.temperature_c);
      const double want_az = drive::ShortWayAzimuth(MotorAz(), place->azimuth);
      max_alt_error = std::max(max_alt_error, std::fabs(MotorAlt() - want_alt));
      max_az_error = std::max(max_az_error, std::fabs(MotorAz() - want_az));
      max_count_error = std::max({max_count_error, std::fabs(MotorAlt() - sys.mount.alt.position),
                                  std::fabs(MotorAz() - sys.mount.az.position)});
      if (++passes == seconds) rig.fake.terminal.Type("Q");
      rig.fake.clock.Advance(1'000'000'000);
    };
  }

  Rig rig;
  System& sys = rig.sys;
  double alt0 = 0, az0 = 0;
  int passes = 0;
  double max_alt_error = 0, max_az_error = 0, max_count_error = 0;
};

TEST(TrackBody, ListsTheBodiesWithTheirPlacesAndMarksThoseAboveTheLimit) {
  BodyRig b;
  EXPECT_THROW(pointing::TrackBody(b.sys), testing::KeysExhausted) << "at the number prompt";
  // Up at the moment (PyEphem: Moon 61.5, Saturn 26.6, Uranus 58.6, Neptune 22.1
  // degrees; Jupiter 7.1 is under the limit, Mars -1.7, the others lower still).
  const char* names[] = {"Sun", "Moon", "Mercury", "Venus", "Mars", "Jupiter", "Saturn", "Uranus", "Neptune"};
  const bool up[] = {false, true, false, false, false, false, true, true, true};
  EXPECT_EQ(b.rig.Text(1, 1, 54), " Track the Moon, a planet or the Sun");
  for (int i = 0; i < 9; ++i) {
    const std::string line = b.rig.Text(5 + i, 1, 54);
    SCOPED_TRACE(line);
    EXPECT_EQ(std::stoi(line.substr(0, 2)), i + 1);
    EXPECT_EQ(line.substr(2, 2), up[i] ? " *" : "  ");
    EXPECT_EQ(line.substr(6, std::string(names[i]).size()), names[i]);
  }
  EXPECT_NE(b.rig.Text(5 + 1, 1, 54).find("61.5"), std::string::npos) << "the Moon's altitude";
  EXPECT_EQ(b.rig.Text(15, 1, 54), "* - Object currently above Horizon or Alt low limit");
  EXPECT_EQ(b.rig.Text(17, 1, 54).rfind("Select a body by number (0 to abort)", 0), 0u);
  BodyRig zero;
  zero.rig.fake.terminal.Type("0\r");
  pointing::TrackBody(zero.sys);
  EXPECT_EQ(zero.StepsMade(), 0) << "0 goes back";
  EXPECT_EQ(zero.rig.Text(5, 1, 54), "") << "the list is cleared";
}

TEST(TrackBody, TheMoonFollowedForAMinuteWithinHalfAStepOfItsPlace) {
  for (const bool refraction : {false, true}) {
    SCOPED_TRACE(refraction ? "refraction on" : "refraction off");
    BodyRig b;
    b.sys.refraction = {refraction, 1010, 10};
    b.Watch(astro::Body::kMoon, 60);
    b.rig.fake.terminal.Type("2\r");
    pointing::TrackBody(b.sys);
    EXPECT_EQ(b.passes, 60) << b.rig.Screen();
    EXPECT_LE(b.max_alt_error, kStep / 2 + kDrift);
    EXPECT_LE(b.max_az_error, kStep / 2 + kDrift);
    EXPECT_LE(b.max_count_error, 1e-9) << "the counted position is where the motors are";
    EXPECT_EQ(b.rig.fake.mount.high().lost_steps + b.rig.fake.mount.low().lost_steps, 0);
    EXPECT_EQ(b.rig.Text(4, 3, 53), "Busy tracking : Moon");
    EXPECT_EQ(b.rig.Text(6, 3, 53), "Press  Arrow Keys to Centre - Q to Abort.");
  }
}

TEST(TrackBody, TheSunAsksFirstAndNMovesNothing) {
  struct Case {
    const char* answer;
    const char* row8;  // what follows the answer
  } const cases[] = {
      {"N", "Continue (Y/N)"},
      {"\x1b", "Continue (Y/N)"},
      // Below the horizon in the night: refused, as any body below the limit.
      {"y", "ERROR: Object not above horizon or Alt low limit"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    BodyRig b;
    b.rig.fake.terminal.Type(std::string("1\r") + c.answer + " ");
    pointing::TrackBody(b.sys);
    EXPECT_EQ(b.rig.Text(4, 3, 53), std::string(c.answer) == "y" ? "Required horizontal position:"
                                                                  : "Pointing at the Sun can blind and burn: only with");
    if (std::string(c.answer) != "y") {
      EXPECT_EQ(b.rig.Text(5, 3, 53), "a proper solar filter over the aperture.");
      EXPECT_EQ(b.rig.Text(6, 3, 53), c.row8);
    } else {
      EXPECT_EQ(b.rig.Text(9, 3, 53), c.row8) << b.rig.Screen();
    }
    EXPECT_EQ(b.StepsMade(), 0);
    EXPECT_EQ(b.sys.mount.alt.position, 30);
    EXPECT_EQ(b.sys.mount.az.position, 180);
  }
}

}  // namespace
}  // namespace altaz
