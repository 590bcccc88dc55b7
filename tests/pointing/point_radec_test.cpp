// Pointing at a typed RA/Dec and at a listed object: the input screen and its readings,
// the refusal of an object at or below the altitude limit, and the slew that follows.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "astro/coordinates.h"
#include "astro/refraction.h"
#include "astro/sky_clock.h"
#include "core/number_text.h"
#include "drive/port_output.h"
#include "platform/terminal.h"
#include "pointing/catalogue.h"
#include "pointing/point.h"
#include "screen/screen.h"
#include "support/harness.h"

namespace altaz {
namespace {

using testing::KeysExhausted;
using testing::Rig;
namespace key = platform::key;

// Runs pointing at a typed RA and declination, and at a listed object, against a simulated
// terminal, tone and mount. A test queues keystrokes, calls the pointing function, then reads back
// the screen rows, tones, targets and motor steps. KeysExhausted, thrown when the queue runs dry,
// is how a test stops inside a question while the screen still shows it. PointRig builds the state
// the tests share: data files and drive first, then the step angle, energised motors and the
// clock. The mount starts at altitude 30, azimuth 180, which the step sums below rely on.
struct PointRig {
  PointRig() {
    rig.WriteDataFiles();
    rig.PrepareDrive();
    // A slew ends on the nearest whole step, so 0.05 degrees here is where the 0.025 tolerances
    // further down come from.
    rig.sys.drive.alt.step_angle = rig.sys.drive.az.step_angle = 0.05;
    drive::Energise(rig.sys);  // the simulated motors learn their phases
    rig.sys.mount.motors_off = false;
    // RaEastOfMeridian reads the sidereal time from this clock, so it must be current before a
    // test asks for an RA.
    astro::UpdateClock(rig.sys);
  }
  // An RA line for an object `hours` East of the meridian now (negative: West).
  std::string RaEastOfMeridian(double hours) {
    // fmod keeps the sign of its argument, so 48 is added to keep the sum positive: at sidereal
    // time 1 h, two hours West gives -1 + 48 = 47, which wraps to 23 h.
    double ra = std::fmod(rig.sys.clock.lst + hours + 48, 24);
    int h = static_cast<int>(ra);
    // Seconds are dropped: 5.51 h becomes 5 30 0. The object may lie up to a minute of RA, a
    // quarter of a degree, West of what was asked.
    int m = static_cast<int>((ra - h) * 60);
    return std::to_string(h) + " " + std::to_string(m) + " 0";
  }
  double Declination() const {
    const auto& o = rig.sys.object;
    // The sign is kept apart from the degrees, because a whole number cannot hold -0. For - 0 30 0
    // the size is 0.5 and the sign then makes it -0.5.
    double dec = std::abs(o.dec_d) + o.dec_m / 60.0 + o.dec_s / 3600;
    return astro::IsSouthSign(o.dec_sign) ? -dec : dec;
  }
  Rig rig;
};

TEST(InputRADec, ScreenRowsAndAnEmptyEpochAborts) {
  PointRig p;
  // The keys end after the RA, so the call throws while waiting for the declination; the last
  // wanted row is blank for that reason.
  p.rig.fake.terminal.Type("2000\r5 35 17\r");
  EXPECT_THROW(pointing::InputRADec(p.rig.sys), KeysExhausted);
  std::vector<std::string> want = {
      "Input RA & DEC position to point/track mount to",
      "~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~",
      "Enter Epoch of this position (Enter to abort) 2000",
      "Enter RA ( h m s ) 5 35 17",
      "Enter DEC (+/- d m s )",
      "NB: The sign MUST be seperated by a space!",
      "",
  };
  EXPECT_EQ(p.rig.Rows(2, 8, 3, 53), want) << p.rig.Screen();
  EXPECT_EQ(p.rig.Colour(3, 2), core::kRed);
  EXPECT_EQ(p.rig.Colour(3, 4), core::kGreen);
  EXPECT_EQ(p.rig.Colour(3, 7), core::kGreen);

  PointRig q;
  // Counted once the rig is built, so that an equal count at the end means the abandoned question
  // sent nothing to the mount.
  const std::size_t writes = q.rig.fake.mount.writes().size();
  q.rig.fake.terminal.Type("\r");
  pointing::PointAtRADec(q.rig.sys);
  EXPECT_EQ(q.rig.sys.object.epoch, 2000.0) << "left as it was";

  PointRig e;
  e.rig.fake.terminal.Type("\r");
  EXPECT_FALSE(pointing::InputRADec(e.rig.sys).has_value()) << "an empty epoch abandons the position";
  EXPECT_EQ(q.rig.fake.mount.writes().size(), writes);
}

TEST(InputRADec, AnRaOrDecOffTheSkyIsAskedAgainWithItsRange) {
  PointRig p;
  // The edges are tried from outside: 24 h itself is refused, and so is one arcsecond beyond the
  // pole. The final - 90 0 0 has no Enter, which leaves the screen standing for the check.
  p.rig.fake.terminal.Type("2000\r99 99 99\r24 0 0\r5 35 17\r+ 95 0 0\r- 90 0 1\r- 90 0 0");
  EXPECT_THROW(pointing::InputRADec(p.rig.sys), KeysExhausted);  // before the last Enter
  std::vector<std::string> want = {
      "Enter Epoch of this position (Enter to abort) 2000",
      "Enter RA ( h m s ) 99 99 99",
      "Please enter an RA from 0 to 24 h.",
      "Enter RA ( h m s ) 24 0 0",
      "Please enter an RA from 0 to 24 h.",
      "Enter RA ( h m s ) 5 35 17",
      "Enter DEC (+/- d m s )",
      "NB: The sign MUST be seperated by a space!",
      "+ 95 0 0",
      "Please enter a DEC from -90 to 90 degrees.",
      "- 90 0 1",
      "Please enter a DEC from -90 to 90 degrees.",
      "- 90 0 0",
  };
  EXPECT_EQ(p.rig.Rows(4, 16, 3, 53), want) << p.rig.Screen();
  // One tone for each refusal: two RAs and two declinations.
  EXPECT_EQ(p.rig.fake.tone.tones.size(), 4u);
  EXPECT_EQ(p.rig.sys.object.ra_h, 0) << "a position never finished leaves the object as it was";
  PointRig q;
  q.rig.fake.terminal.Type("2000\r5 35 17\r- 90 0 0\r");
  q.rig.sys.object = pointing::InputRADec(q.rig.sys).value();
  EXPECT_DOUBLE_EQ(q.Declination(), -90) << "the pole itself";
}

TEST(InputRADec, AnAnswerThatWrappedLeavesNothingBehind) {
  PointRig p;
  // 46 columns of prompt and 7 of answer: "2000." ends at screen column 53.
  p.rig.fake.terminal.Type("2000.00\r5 35 17\r- 5 23 28\r");
  p.rig.sys.object = pointing::InputRADec(p.rig.sys).value();
  EXPECT_EQ(p.rig.Text(2, 3, 53), "Input RA & DEC position to point/track mount to") << "the title stays";
  // The last two characters of the epoch wrap onto a row of their own and push later questions
  // down, so every row below the title is checked, not just those a short answer would use.
  for (int row = 4; row <= 23; ++row) EXPECT_EQ(p.rig.Text(row, 3, 53), "") << "row " << row;
}

TEST(InputRADec, ReadsSignsAsMeantAndAsksAgainForText) {
  // Three numbers are needed, and they may be spread over several lines without a beep. A line
  // with text in a number's place, a fraction in the degrees or a letter stuck to the seconds
  // costs one beep and is typed again from its start.
  struct Case {
    const char* dec_keys;
    double dec;
    int beeps;
  } cases[] = {
      {"- 33 52 12\r", -(33 + 52 / 60.0 + 12 / 3600.0), 0},
      {" -33 52 12\r", -(33 + 52 / 60.0 + 12 / 3600.0), 0},
      {"-33 52 12\r", -(33 + 52 / 60.0 + 12 / 3600.0), 0},  // not +3 52 12
      {"33 52 12\r", 33 + 52 / 60.0 + 12 / 3600.0, 0},       // not +52 12
      {"+33 52 12\r", 33 + 52 / 60.0 + 12 / 3600.0, 0},
      {"- 0 30 0\r", -0.5, 0},
      {"+ 0 30 0\r", 0.5, 0},
      {"  0 30 0\r", 0.5, 0},
      {"-\r10\r20 30.5\r", -(10 + 20 / 60.0 + 30.5 / 3600.0), 0},  // numbers on later lines
      {"\r- 1 2 3\r", -(1 + 2 / 60.0 + 3 / 3600.0), 0},
      {"- a 2 3\r-1 2 3\r", -(1 + 2 / 60.0 + 3 / 3600.0), 1},
      {"1.5 2 3\r1 2 3e\r1 2 3\r", 1 + 2 / 60.0 + 3 / 3600.0, 2},
  };
  // A fresh rig for each case keeps the tone count and the object from carrying over.
  for (const auto& c : cases) {
    PointRig p;
    p.rig.fake.terminal.Type(std::string("2000\r5 35 17\r") + c.dec_keys);
    p.rig.sys.object = pointing::InputRADec(p.rig.sys).value();
    EXPECT_NEAR(p.Declination(), c.dec, 1e-9) << c.dec_keys;
    EXPECT_EQ(p.rig.fake.tone.tones.size(), std::size_t(c.beeps)) << c.dec_keys;
    // No key may be left over: the reading has to end exactly at the last Enter of the case.
    EXPECT_TRUE(p.rig.fake.terminal.Exhausted()) << c.dec_keys;
  }

  PointRig p;
  auto& o = p.rig.sys.object;
  // 19x0 and 5 x 17 are refused, which gives the two tones. 5 35 is kept while the seconds are
  // awaited, and 17.25 is then taken with the word after it ignored.
  p.rig.fake.terminal.Type("19x0\r1950\r5 x 17\r5 35\r17.25 junk\r+ 1 2 3\r");
  p.rig.sys.object = pointing::InputRADec(p.rig.sys).value();
  EXPECT_DOUBLE_EQ(o.epoch, 1950.0);
  // The present epoch is the clock's year plus its day of the year over 365.25; the rig's clock
  // stands at day 356 of 2026.
  EXPECT_NEAR(o.epoch_now, 2026 + 356 / 365.25, 1e-9);
  EXPECT_EQ(o.ra_h, 5);
  EXPECT_EQ(o.ra_m, 35);
  EXPECT_DOUBLE_EQ(o.ra_s, 17.25);
  EXPECT_EQ(p.rig.fake.tone.tones.size(), 2u);
  EXPECT_TRUE(p.rig.sys.console.Cursor().shape == platform::CursorShape::Hidden);

  // The screen as the answers were typed (it is cleared once they are all in).
  PointRig q;
  q.rig.fake.terminal.Type("19x0\r1950\r5 x 17\r5 35\r17.25 junk\r");
  EXPECT_THROW(pointing::InputRADec(q.rig.sys), KeysExhausted);
  std::vector<std::string> want = {
      "Enter Epoch of this position (Enter to abort) 19x0",
      "Enter Epoch of this position (Enter to abort) 1950",
      "Enter RA ( h m s ) 5 x 17",
      "Enter RA ( h m s ) 5 35",
      "17.25 junk",
  };
  EXPECT_EQ(q.rig.Rows(4, 8, 3, 53), want) << q.rig.Screen();
}

TEST(PointAtRADec, SlewsToAHighObjectAndRefusesOneAtTheLimit) {
  PointRig p;
  auto& sys = p.rig.sys;
  const std::string ra = p.RaEastOfMeridian(2);
  p.rig.fake.terminal.Type("2000\r" + ra + "\r+ 30 0 0\r");
  pointing::PointAtRADec(sys);
  const double alt = sys.sky.altitude, az = sys.sky.azimuth;
  EXPECT_GT(alt, 40);
  // The target keeps the exact computed altitude; only the position is rounded to a step, hence
  // the half-step tolerance on the next line.
  EXPECT_EQ(sys.mount.alt.target, alt);
  EXPECT_NEAR(sys.mount.alt.position, alt, 0.025 + 1e-9);
  EXPECT_NEAR(sys.mount.az.position, az, 0.025 + 1e-9);
  // The motors moved exactly the steps that were counted.
  EXPECT_NEAR(30 + p.rig.fake.mount.high().position * 0.05, sys.mount.alt.position, 1e-6);
  EXPECT_NEAR(180 + p.rig.fake.mount.low().position * 0.05, sys.mount.az.position, 1e-6);
  EXPECT_EQ(p.rig.fake.mount.high().lost_steps + p.rig.fake.mount.low().lost_steps, 0);

  // The same object with the limit at its altitude: refused, nothing moves.
  PointRig q;
  auto& s2 = q.rig.sys;
  s2.object = sys.object;
  astro::TargetFromObject(s2);
  // The limit is set to the very altitude computed for the object, so the refusal shows that equal
  // already counts as too low.
  s2.drive.alt_low_limit = s2.sky.altitude;
  // Marker values no slew here would leave behind, so a refusal that touched the targets would
  // show.
  s2.mount.alt.target = 1, s2.mount.az.target = 2;
  const std::size_t writes = q.rig.fake.mount.writes().size();
  // The closing x answers the key wait of the refusal screen and ends up in s2.key.
  q.rig.fake.terminal.Type("2000\r" + ra + "\r+ 30 0 0\rx");
  pointing::PointAtRADec(s2);
  std::vector<std::string> want = {
      "Required horizontal position:",
      "",
      "Altitude = " + core::FormatFixed(s2.sky.altitude, 8, 2) + "°",
      "Azimuth  = " + core::FormatFixed(s2.sky.azimuth, 8, 2) + "°",
      "",
      "",
      "ERROR: Object not above horizon or Alt low limit",
      "       Cannot move mount.",
      "",
      "Press any key for menu",
  };
  EXPECT_EQ(q.rig.Rows(2, 11, 3, 53), want) << q.rig.Screen();
  EXPECT_EQ(q.rig.Colour(3, 2), core::kGreen);
  EXPECT_EQ(q.rig.fake.tone.tones.size(), 1u);
  EXPECT_EQ(s2.key, 'x');
  EXPECT_EQ(q.rig.fake.mount.writes().size(), writes);
  EXPECT_EQ(s2.mount.alt.target, 1);
  EXPECT_EQ(s2.mount.az.target, 2);
  EXPECT_EQ(s2.mount.alt.position, 30);
}

TEST(PointAtRADec, WithRefractionOnTheMountPointsAtTheRefractedAltitudeAndTheLimitIsOnThat) {
  // A star 9.95 degrees up (geometric) under a limit of 10: refused without refraction, and
  // pointed at its refracted altitude, over the limit, with it; the panel's RA & DEC are
  // the star's either way.
  for (const bool on : {false, true}) {
    SCOPED_TRACE(on ? "refraction on" : "refraction off");
    PointRig p;
    auto& sys = p.rig.sys;
    sys.refraction = {on, 1010, 10};
    sys.drive.alt_low_limit = 10;
    sys.sky.altitude = 9.95;
    sys.sky.azimuth = 120;
    // The star is placed backwards: the wanted altitude and azimuth are turned into the RA and
    // declination to type. sky.ra is in degrees, so 15 of them make an hour.
    astro::HorizontalToEquatorial(sys);
    const double ra = sys.sky.ra / 15, dec = sys.sky.dec;
    char line[160];
    // The size is taken before floor, which rounds downwards: -16.7 would otherwise split from -17
    // instead of into 16 degrees 42 minutes.
    const double ra_m = (ra - std::floor(ra)) * 60, dec_m = (std::fabs(dec) - std::floor(std::fabs(dec))) * 60;
    // The epoch typed is the present date, so precession does not move the star away from the 9.95
    // degrees chosen.
    std::snprintf(line, sizeof line, "%.6f\r%d %d %.4f\r%s %d %d %.3f\rx", sys.clock.year + sys.clock.day_of_year / 365.25,
                  static_cast<int>(ra), static_cast<int>(ra_m), (ra_m - std::floor(ra_m)) * 60, dec < 0 ? "-" : "+",
                  static_cast<int>(std::fabs(dec)), static_cast<int>(dec_m), (dec_m - std::floor(dec_m)) * 60);
    p.rig.fake.terminal.Type(line);
    pointing::PointAtRADec(sys);
    if (!on) {
      EXPECT_EQ(p.rig.fake.mount.high().position, 0) << "refused";
      EXPECT_EQ(p.rig.fake.mount.low().position, 0);
      continue;
    }
    const double pointed = astro::RefractedAltitude(9.95, 1010, 10);
    // Near 10 degrees up, refraction lifts a star by about 5.4 arcminutes, or 0.09 degrees: 9.95
    // becomes about 10.04, just over the limit of 10.
    EXPECT_NEAR(pointed - 9.95, 5.4 / 60, 0.2 / 60);
    // The move is downwards, so the step count is negative: about -399 steps take 30 to 10.05, the
    // step nearest 10.04. The extra 1e-4 allows for rounding in the typed position.
    EXPECT_NEAR(30 + p.rig.fake.mount.high().position * 0.05, pointed, 0.025 + 1e-4);
    EXPECT_NEAR(180 + p.rig.fake.mount.low().position * 0.05, 120, 0.025 + 1e-4);
    screen::ShowRaDec(sys);
    // Half a step of 0.05 degrees, at this altitude and declination.
    EXPECT_NEAR(sys.sky.ra / 15, ra, 0.05 / 15) << "without the refraction";
    EXPECT_NEAR(sys.sky.dec, dec, 0.05);
    const double shown_without = sys.sky.dec;
    sys.refraction.on = false;
    screen::ShowRaDec(sys);
    // Away from the meridian only part of the 0.09 degree lift falls along declination, so the
    // bound is a smaller 0.03.
    EXPECT_GT(std::fabs(sys.sky.dec - shown_without), 0.03) << "the mount points higher than the star";
  }
}

TEST(PointAtRADec, EpochsOfOneStarGiveNearlyOneTarget) {
  // The same star given for 1950 and 2000 (precessed by hand, about 50" a year in RA).
  PointRig a, b;
  a.rig.fake.terminal.Type("2000\r6 45 9\r- 16 42 58\r");
  b.rig.fake.terminal.Type("1950\r6 42 57\r- 16 38 58\r");
  pointing::PointAtRADec(a.rig.sys);
  pointing::PointAtRADec(b.rig.sys);
  // The two RAs differ by 132 seconds of time, or 0.55 degrees. Ignoring the epoch would therefore
  // part the targets by far more than 0.05.
  EXPECT_NEAR(a.rig.sys.mount.alt.target, b.rig.sys.mount.alt.target, 0.05);
  EXPECT_NEAR(a.rig.sys.mount.az.target, b.rig.sys.mount.az.target, 0.05);
}

TEST(PointAtListedObject, RefusalScreenAndSlewWithPanels) {
  PointRig p;
  auto& sys = p.rig.sys;
  // The sidereal time cut to whole hours puts both objects less than an hour past the meridian, so
  // declination alone makes one high and the other too low.
  const std::string h = std::to_string(static_cast<int>(sys.clock.lst));
  p.rig.fake.dir.Write("MISC.OBJ", "2000.0 " + h + "  0  0 + 40  0  0 High\r\n2000.0 " + h +
                                       "  0  0 - 80  0  0 Low\r\n");
  const pointing::Catalogues catalogues = pointing::LoadCatalogues(sys);
  const std::size_t writes = p.rig.fake.mount.writes().size();
  // Z with 2 picks the second line of MISC.OBJ, the Low one, and the blank answers its key wait.
  // The lower-case z below must reach the same list.
  p.rig.fake.terminal.Type("Z2\r ");
  pointing::PointAtListedObject(sys, catalogues);
  EXPECT_EQ(p.rig.Text(1, 1, 54), " Pointing mount at Object selected from list");
  EXPECT_EQ(p.rig.Text(2, 1, 54), " ~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~");
  EXPECT_EQ(p.rig.Colour(2, 1), core::kRed);
  EXPECT_EQ(p.rig.Text(4, 3, 53), "Required horizontal position:") << p.rig.Screen();
  EXPECT_EQ(p.rig.Text(13, 3, 53), "Press any key to return to menu");
  EXPECT_EQ(p.rig.Colour(3, 4), core::kGreen);
  EXPECT_EQ(p.rig.fake.mount.writes().size(), writes);

  p.rig.fake.terminal.Type("z1\r");
  pointing::PointAtListedObject(sys, catalogues);
  EXPECT_NEAR(sys.mount.alt.position, sys.mount.alt.target, 0.025 + 1e-9);
  EXPECT_GT(sys.mount.alt.position, 50);
  EXPECT_NE(p.rig.Text(22, 58, 78), "") << "the RA/DEC lines are back after the slew";
  // The panel's RA is worked back from where the mount stopped, so finding the listed hour there
  // ties the slew to the chosen object.
  EXPECT_NE(p.rig.Text(22, 58, 78).find(" " + h + "h "), std::string::npos)
      << p.rig.Screen();
}

}  // namespace
}  // namespace altaz
