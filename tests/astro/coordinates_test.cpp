// Degree trigonometry, RA/Dec <-> Alt/Az for the site, precession and the target of an
// object. The independent cross-checks against ERFA are in erfa_crosscheck_test.cpp.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "astro/coordinates.h"
#include "astro/sky_clock.h"
#include "support/harness.h"

namespace altaz {
namespace {

using testing::Rig;

// Angle difference in degrees, the short way round.
double DegreesApart(double want, double got) { return std::remainder(got - want, 360.0); }

// Angles go in as degrees except for TanRad, which takes radians. The tolerances allow for
// rounding in the conversion to radians.
TEST(DegreeTrigonometry, ForwardFunctions) {
  EXPECT_NEAR(astro::SinDeg(30), 0.5, 1e-12);
  EXPECT_NEAR(astro::SinDeg(-90), -1, 1e-12);
  EXPECT_NEAR(astro::CosDeg(60), 0.5, 1e-12);
  EXPECT_NEAR(astro::CosDeg(180), -1, 1e-12);
  EXPECT_NEAR(astro::TanDeg(45), 1, 1e-12);
  EXPECT_NEAR(astro::TanDeg(-60), -std::sqrt(3.0), 1e-11);
  EXPECT_NEAR(astro::TanRad(astro::kPi / 4), 1, 1e-12);
  // The program's pi, not the library's: 90 degrees is not exactly pi/2 radians, so the
  // tangent of 90 degrees is large but finite.
  EXPECT_TRUE(std::isfinite(astro::TanDeg(90)));
  // A tangent above 1e11 means the converted angle lies within 1e-11 radians of a right angle, so
  // this also bounds the error of the program's pi.
  EXPECT_GT(std::fabs(astro::TanDeg(90)), 1e11);
}

// Arguments slightly beyond +/-1 are what rounding produces in the coordinate formulas, and the
// library's arcsine and arccosine would return NaN for them. The guards must give the end of the
// range instead: 90 or -90 for the arcsine, 0 or 180 for the arccosine.
TEST(DegreeTrigonometry, InverseFunctionsAndTheirGuards) {
  struct Case {
    const char* call;
    double got, want, tolerance;
  } const cases[] = {
      {"ArcSinDeg(1.0000001)", astro::ArcSinDeg(1.0000001), 90, 0},
      {"ArcSinDeg(-1.0000001)", astro::ArcSinDeg(-1.0000001), -90, 0},
      {"ArcSinDeg(1)", astro::ArcSinDeg(1), 90, 0},
      {"ArcSinDeg(-1)", astro::ArcSinDeg(-1), -90, 0},
      {"ArcCosDeg(1.0000001)", astro::ArcCosDeg(1.0000001), 0, 0},
      {"ArcCosDeg(-1.0000001)", astro::ArcCosDeg(-1.0000001), 180, 0},
      {"ArcCosDeg(1)", astro::ArcCosDeg(1), 0, 0},
      {"ArcCosDeg(-1)", astro::ArcCosDeg(-1), 180, 0},
      {"ArcSinDeg(0.5)", astro::ArcSinDeg(0.5), 30, 1e-9},
      {"ArcSinDeg(-0.5)", astro::ArcSinDeg(-0.5), -30, 1e-9},
      {"ArcCosDeg(0.5)", astro::ArcCosDeg(0.5), 60, 1e-9},
      {"ArcCosDeg(-0.5)", astro::ArcCosDeg(-0.5), 120, 1e-9},
      {"ArcCosDeg(0)", astro::ArcCosDeg(0), 90, 1e-9},
      {"ArcSinRad(2)", astro::ArcSinRad(2), astro::kPi / 2, 0},
      {"ArcCosRad(-2)", astro::ArcCosRad(-2), astro::kPi, 0},
  };
  for (const auto& c : cases) {
    // A tolerance of 0 marks the guarded ends of the range, where the result must agree to within
    // a few units in the last place; the other rows go through the ordinary calculation.
    if (c.tolerance == 0) {
      EXPECT_DOUBLE_EQ(c.got, c.want) << c.call << ": want " << c.want << " deg, got " << c.got;
    } else {
      EXPECT_NEAR(c.got, c.want, c.tolerance) << c.call << " (degrees)";
    }
  }
  // NaN fails every ordered comparison, so a guard written as a plain range test can let it
  // through. Only a finite result is required here, not a particular one.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_TRUE(std::isfinite(astro::ArcSinDeg(nan)));
  EXPECT_TRUE(std::isfinite(astro::ArcCosDeg(nan)));
}

// Hour angle and declination to altitude and azimuth. An exact want (tolerance 0) is one
// where rounding pushes the cosine of the azimuth to or beyond +/-1 and the guard gives
// exactly 0 or 180.
TEST(EquatorialToHorizontal, KnownPositions) {
  struct Case {
    const char* what;
    // Angles are in degrees and the hour angle in hours, negative East of the meridian. Azimuth
    // runs from North through East, so rising due East is 90 and setting due West 270.
    double latitude, dec, hour_angle;
    double want_alt, want_az, az_tolerance;
  } const cases[] = {
      {"equator, rising due East", 0, 0, -6, 0, 90, 1e-9},
      {"equator, setting due West", 0, 0, 6, 0, 270, 1e-9},
      {"meridian South of the zenith", 51.4778, 20, 0, 58.5222, 180, 0},
      {"meridian North of the zenith", 51.4778, 70, 0, 71.4778, 0, 0},
      {"meridian 5 degrees South of the zenith", 40, 35, 0, 85, 180, 0},
      {"meridian North, southern site", -30, -25, 0, 85, 0, 0},
      {"South pole from a southern site", -30, -90, 0, 30, 180, 1e-4},
      {"South pole, any hour angle", -30, -90, 3, 30, 180, 1e-4},
      {"below the pole, lower culmination", 51.4778, 60, 12, 21.4778, 0, 1e-4},
      {"just West of the meridian", 51.4778, 20, 1e-9, 58.5222, 180, 1e-4},
  };
  // One rig serves all rows: latitude, dec and hour angle are set anew for each, and the altitude
  // and azimuth are written to the same sky record. On the meridian the wanted altitude is 90 less
  // the distance from latitude to dec, so 51.4778 and 20 give 90 - 31.4778 = 58.5222.
  Rig rig;
  for (const auto& c : cases) {
    rig.sys.site.latitude = c.latitude;
    rig.sys.sky.dec = c.dec;
    rig.sys.sky.hour_angle = c.hour_angle;
    astro::EquatorialToHorizontal(rig.sys);
    const auto& p = rig.sys.sky;
    EXPECT_NEAR(p.altitude, c.want_alt, 1e-6) << c.what << " (altitude, degrees)";
    if (c.az_tolerance == 0) {
      EXPECT_EQ(p.azimuth, c.want_az) << c.what << ": want azimuth " << c.want_az << " deg, got " << p.azimuth;
    } else {
      // Measured the short way round, since a result such as 359.99995 is right for a wanted 0, as
      // at the lower culmination, though the plain difference is almost 360.
      EXPECT_NEAR(DegreesApart(c.want_az, p.azimuth), 0, c.az_tolerance)
          << c.what << ": want azimuth " << c.want_az << " deg, got " << p.azimuth;
    }
    EXPECT_GE(p.azimuth, 0) << c.what;
    // 360 itself is allowed, as rounding can bring an azimuth just West of North up to the full
    // circle.
    EXPECT_LE(p.azimuth, 360) << c.what;
  }
}

TEST(EquatorialToHorizontal, ZenithAndGeographicPoleStayFinite) {
  Rig rig;
  // In the first two rows dec equals the latitude on the meridian, which is the zenith, altitude
  // 90. At latitude 90 the altitude is the dec itself, 10; at -90 it is the dec with its sign
  // changed, 45.
  struct Case {
    double latitude, dec, hour_angle;
  } const cases[] = {{51.4778, 51.4778, 0}, {-33.8688, -33.8688, 0}, {90, 10, 3}, {-90, -45, -7}};
  for (const auto& c : cases) {
    rig.sys.site.latitude = c.latitude;
    rig.sys.sky.dec = c.dec;
    rig.sys.sky.hour_angle = c.hour_angle;
    astro::EquatorialToHorizontal(rig.sys);
    const auto& p = rig.sys.sky;
    // The altitude is right; the azimuth has no meaning there but stays in range.
    double want_alt = c.latitude == 90 ? c.dec : c.latitude == -90 ? -c.dec : 90;
    // Near the zenith an error of 1e-16 in the sine of the altitude shifts the angle by about 8e-7
    // degrees, so the tolerance is wider than in the table of known positions.
    EXPECT_NEAR(p.altitude, want_alt, 1e-5) << "latitude " << c.latitude << " dec " << c.dec;
    // Both comparisons are false for NaN, so the range test also proves that the azimuth is a
    // number.
    EXPECT_TRUE(p.azimuth >= 0 && p.azimuth <= 360) << "azimuth " << p.azimuth;
  }
}

TEST(HorizontalToEquatorial, KnownPositions) {
  struct Case {
    const char* what;
    double latitude, altitude, azimuth;
    // A negative tolerance marks a row where only the sign of the hour angle is tested; its wanted
    // dec and hour angle are not read.
    double want_dec, want_hour_angle, hour_angle_tolerance;
  } const cases[] = {
      {"equator, horizon due East", 0, 0, 90, 0, -6, 1e-9},
      {"equator, horizon due West", 0, 0, 270, 0, 6, 1e-9},
      {"meridian South", 51.4778, 30, 180, -8.5222, 0, 1e-6},
      // An azimuth of exactly 0 or 180 counts as West: below the pole the hour angle is
      // +12, never -12.
      {"azimuth 0 below the North pole", 50, 20, 0, 60, 12, 1e-6},
      {"azimuth 180 below the South pole", -50, 20, 180, -60, 12, 1e-6},
      {"East of the meridian", 51.4778, 40, 120, 0, 0, -1},
  };
  Rig rig;
  // The sidereal time, in hours, is needed because the right ascension is derived from it; the
  // altitude, azimuth and latitude alone fix only the dec and the hour angle.
  rig.sys.clock.lst = 20;
  for (const auto& c : cases) {
    rig.sys.site.latitude = c.latitude;
    rig.sys.sky.altitude = c.altitude;
    rig.sys.sky.azimuth = c.azimuth;
    astro::HorizontalToEquatorial(rig.sys);
    const auto& p = rig.sys.sky;
    if (c.hour_angle_tolerance < 0) {
      EXPECT_LT(p.hour_angle, 0) << c.what << ": East of the meridian has a negative hour angle";
    } else {
      // Due South the dec is latitude + altitude - 90, so 51.4778 + 30 - 90 = -8.5222. Due North
      // at latitude 50, altitude 20 lies 30 degrees below the pole, which gives dec 60 on the far
      // side of it, 12 hours from the meridian.
      EXPECT_NEAR(p.dec, c.want_dec, 1e-6) << c.what << " (declination, degrees)";
      EXPECT_NEAR(p.hour_angle, c.want_hour_angle, c.hour_angle_tolerance) << c.what << " (hour angle, hours)";
    }
    EXPECT_NEAR(p.hour_angle_deg, 15 * p.hour_angle, 1e-9) << c.what;
    // Compared modulo a full turn, because lst less the hour angle can leave 0 to 24 hours while
    // ra is brought back into the circle, which the two range checks below require.
    EXPECT_NEAR(DegreesApart((20 - p.hour_angle) * 15, p.ra), 0, 1e-9) << c.what << " (ra = lst - hour angle)";
    EXPECT_GE(p.ra, 0) << c.what;
    EXPECT_LE(p.ra, 360) << c.what;
  }
}

// Pins the value of ra itself, where the table above compares it only modulo 360. The hour angle
// here is -6, so the sum passes 24 hours and the wrap has to act.
TEST(HorizontalToEquatorial, EquatorHorizonEastGivesRaSixHoursAhead) {
  Rig rig;
  rig.sys.site.latitude = 0;
  rig.sys.sky.altitude = 0;
  rig.sys.sky.azimuth = 90;
  rig.sys.clock.lst = 20;
  astro::HorizontalToEquatorial(rig.sys);
  EXPECT_NEAR(rig.sys.sky.ra, 30, 1e-9) << "(20 + 6) x 15 = 390, brought into 0..360";
}

TEST(HorizontalToEquatorial, SouthCelestialPoleFromASouthernSite) {
  Rig rig;
  // The pole stands due South at an altitude equal to the size of the latitude, so at latitude -30
  // the direction altitude 30, azimuth 180 points straight at it.
  rig.sys.site.latitude = -30;
  rig.sys.sky.altitude = 30;
  rig.sys.sky.azimuth = 180;
  rig.sys.clock.lst = 5;
  astro::HorizontalToEquatorial(rig.sys);
  const auto& p = rig.sys.sky;
  EXPECT_EQ(p.dec, -90) << "the guard makes the pole exact";
  // The hour angle of a pole has no meaning; it stays finite and in range.
  EXPECT_TRUE(p.hour_angle >= -12 && p.hour_angle <= 12) << p.hour_angle;
  EXPECT_TRUE(p.ra >= 0 && p.ra <= 360) << p.ra;
}

// A held azimuth may leave 0..360; the side of the meridian is that of the direction the
// mount points in.
TEST(HorizontalToEquatorial, HeldAzimuthOutsideTheCircleActsAsItsDirection) {
  struct Case {
    // The second value is the first brought into the circle by whole turns: 450 - 360 = 90, -355 +
    // 360 = 5, 720 - 720 = 0. The rows at 540, 720 and 360 land exactly on the meridian, where the
    // choice of side is most delicate.
    double held, direction;
  } const cases[] = {{365, 5}, {-355, 5}, {450, 90}, {-90, 270}, {-270, 90}, {540, 180}, {720, 0}, {360, 0}};
  Rig rig;
  rig.sys.site.latitude = 51.4778;
  rig.sys.clock.lst = 7.25;
  for (const auto& c : cases) {
    rig.sys.sky.altitude = 30;
    rig.sys.sky.azimuth = c.direction;
    astro::HorizontalToEquatorial(rig.sys);
    // A copy, not a reference: the second conversion writes its results over the same sky record,
    // and a reference would compare them with themselves.
    const SkyPosition want = rig.sys.sky;
    rig.sys.sky.azimuth = c.held;
    astro::HorizontalToEquatorial(rig.sys);
    // Hour angles are compared directly, not modulo 24. For azimuth 360 the want is +12, as for 0,
    // so a result of -12 from taking the wrong side would fail.
    EXPECT_NEAR(rig.sys.sky.hour_angle, want.hour_angle, 1e-9) << "azimuth " << c.held << " (hours)";
    EXPECT_NEAR(DegreesApart(want.ra, rig.sys.sky.ra), 0, 1e-9) << "azimuth " << c.held;
    EXPECT_NEAR(rig.sys.sky.dec, want.dec, 1e-9) << "azimuth " << c.held;
    EXPECT_EQ(rig.sys.sky.azimuth, c.held) << "the working azimuth is not changed";
  }
}

// Converts to altitude and azimuth and back over a grid of sites and positions, many of them below
// the horizon. The grid has no hour angle of 0 or 12, so the side of the meridian is never in
// doubt.
TEST(Conversions, RoundTripCloses) {
  Rig rig;
  rig.sys.clock.lst = 3.5;
  for (double latitude : {-51.0, -20.0, 0.0, 35.0, 64.0}) {
    for (double dec : {-70.0, -30.0, 0.0, 25.0, 60.0}) {
      for (double hour_angle : {-10.5, -4.25, -0.5, 1.75, 7.0, 11.5}) {
        rig.sys.site.latitude = latitude;
        rig.sys.sky.dec = dec;
        rig.sys.sky.hour_angle = hour_angle;
        astro::EquatorialToHorizontal(rig.sys);
        if (rig.sys.sky.altitude > 85) continue;  // azimuth ill-defined near the zenith
        // Reads the altitude and azimuth just written and puts its results over the dec and hour
        // angle that went in, so the loop variables serve as the wanted values.
        astro::HorizontalToEquatorial(rig.sys);
        EXPECT_NEAR(rig.sys.sky.dec, dec, 1e-7) << latitude << " " << dec << " " << hour_angle;
        // The hour angle is in hours of 15 degrees, so 1e-7 / 15 hours is the same 1e-7 degrees
        // allowed for the dec.
        EXPECT_NEAR(rig.sys.sky.hour_angle, hour_angle, 1e-7 / 15) << latitude << " " << dec << " " << hour_angle;
      }
    }
  }
}

TEST(Precess, SameEpochLeavesThePositionAlone) {
  Rig rig;
  rig.sys.object.epoch = 2026.5;
  rig.sys.object.epoch_now = 2026.5;
  double ra = 123.456, dec = -45.678;
  astro::Precess(rig.sys, ra, dec);
  // Exact equality is meant: with no years between the epochs the motion is zero, and even a
  // rounding error in the last place would show.
  EXPECT_EQ(ra, 123.456);
  EXPECT_EQ(dec, -45.678);
}

TEST(Precess, WorkedValueAtTheEquinox) {
  // From 2000 to 2027 at RA 0, dec 0: T = 1.27 centuries, m = 46.120533"/yr and
  // n = 20.036005"/yr; the RA moves by 27 m and the declination by 27 n.
  Rig rig;
  rig.sys.object.epoch = 2000;
  rig.sys.object.epoch_now = 2027;
  double ra = 0, dec = 0;
  astro::Precess(rig.sys, ra, dec);
  // Positions are in degrees, hence the factor 3600. The wanted motions are 27 x 46.120533 =
  // 1245.254 arcseconds in RA, about 0.346 degrees, and 27 x 20.036005 = 540.972 in dec.
  EXPECT_NEAR(ra * 3600, 27 * 46.120533, 1e-3) << "arcseconds";
  EXPECT_NEAR(dec * 3600, 27 * 20.036005, 1e-3) << "arcseconds";
}

TEST(Precess, FutureEpochRunsBackAndTheRaIsNotWrapped) {
  Rig rig;
  rig.sys.object.epoch = 2000;
  rig.sys.object.epoch_now = 2027;
  double ra = 359.9, dec = 10;
  astro::Precess(rig.sys, ra, dec);
  // The motion of about 0.35 degrees takes 359.9 to about 360.25. Callers of Precess must
  // therefore expect an RA beyond the full circle.
  EXPECT_GT(ra, 360) << "the precessed RA is kept as computed";
  // There and back closes to the second-order term of the method (a few arcseconds over
  // 27 years); a wrong sign of the years would miss by twice the motion, some 2500".
  for (double start_dec : {-60.0, -20.0, 0.0, 30.0, 60.0}) {
    for (double start_ra : {15.0, 100.0, 200.0, 330.0}) {
      rig.sys.object.epoch = 2000;
      rig.sys.object.epoch_now = 2027;
      double r = start_ra, d = start_dec;
      astro::Precess(rig.sys, r, d);
      // The second pass starts from the result of the first with the epochs exchanged, so the
      // years between them are -27.
      rig.sys.object.epoch = 2027;
      rig.sys.object.epoch_now = 2000;
      astro::Precess(rig.sys, r, d);
      // The cosine turns a difference in RA into an angle on the sky: at dec 60, 20 arcseconds of
      // RA are only 10 of arc. Without it the limit would be stricter towards the poles than for
      // the dec.
      EXPECT_NEAR(DegreesApart(start_ra, r) * 3600 * astro::CosDeg(start_dec), 0, 10.0)
          << "RA " << start_ra << " dec " << start_dec << " there and back (arcseconds)";
      EXPECT_NEAR((d - start_dec) * 3600, 0, 10.0) << "RA " << start_ra << " dec " << start_dec << " (arcseconds)";
    }
  }
}

TEST(TargetFromObject, DecSignRule) {
  struct Case {
    // The sign is a separate text beside the degrees, so that a dec between 0 and -1 degree, whose
    // dec_d is 0, can still be southern.
    std::string sign;
    int dec_d;
    double want_dec;
  } const cases[] = {
      {" -", 12, -12.5}, {"- ", 12, -12.5},  // the two southern forms
      {"-1", 12, 12.5},                      // a minus followed by a digit
      {"+ ", 12, 12.5},  {"  ", 12, 12.5}, {"-", 12, 12.5}, {"", 12, 12.5}, {"--", 12, 12.5},
      {"  ", -12, 12.5},                     // the sign of dec_d itself is ignored
      {" -", -12, -12.5},
  };
  Rig rig;
  for (const auto& c : cases) {
    auto& o = rig.sys.object;
    o.ra_h = 5, o.ra_m = 30, o.ra_s = 0;
    o.dec_sign = c.sign;
    // With 30 minutes, a dec_d of -12 shows whether its sign is dropped before the parts are
    // added: the right sum is 12 + 0.5 = 12.5, while -12 + 0.5 would give -11.5.
    o.dec_d = c.dec_d, o.dec_m = 30, o.dec_s = 0;
    // Equal epochs switch precession off, so the dec can be compared with the entered value and
    // the RA with 5.5 h x 15 = 82.5 degrees.
    o.epoch = o.epoch_now = 2026.0;
    astro::TargetFromObject(rig.sys);
    EXPECT_DOUBLE_EQ(rig.sys.sky.dec, c.want_dec) << "dec_sign \"" << c.sign << "\", dec_d " << c.dec_d;
    EXPECT_DOUBLE_EQ(rig.sys.sky.ra, 82.5);
  }
}

// Puts the site's longitude where the local sidereal time of the frozen fake clock is
// the given number of hours.
void SetLocalSiderealTime(Rig& rig, double lst) {
  // The first pass, at longitude 0, is there only to obtain gst; the second applies the longitude
  // found from it. With gst at 6, a wanted 8.4 hours needs 15 x 2.4 = 36 degrees, East being
  // positive.
  rig.sys.site.longitude = 0;
  astro::UpdateClock(rig.sys);
  rig.sys.site.longitude = 15 * (lst - rig.sys.clock.gst);
  astro::UpdateClock(rig.sys);
  // A failed ASSERT returns from this helper only; the calling test is marked as failed but
  // carries on.
  ASSERT_NEAR(rig.sys.clock.lst, lst, 1e-9);
}

void SetObjectRa(ObjectPosition& o, double hours) {
  // Splits a non-negative number of hours by truncation: 12.75 becomes 12 h 45 m 0 s. If rounding
  // makes the minutes come out one too low, the seconds take up the rest, near 60, and the total
  // is the same.
  o.ra_h = static_cast<int>(hours);
  o.ra_m = static_cast<int>((hours - o.ra_h) * 60);
  o.ra_s = ((hours - o.ra_h) * 60 - o.ra_m) * 60;
}

// An object whose RA equals the local sidereal time is crossing the meridian, so its hour angle is
// 0 and it stands due South at 90 - 51.4778 - 12.5 = 26.0222 degrees.
TEST(TargetFromObject, ObjectOnTheMeridianNow) {
  Rig rig;
  rig.sys.site.latitude = 51.4778;
  SetLocalSiderealTime(rig, 8.4);
  auto& o = rig.sys.object;
  SetObjectRa(o, 8.4);
  o.dec_sign = " -", o.dec_d = 12, o.dec_m = 30, o.dec_s = 0;
  o.epoch = o.epoch_now = 2026.97;
  astro::TargetFromObject(rig.sys);
  const auto& p = rig.sys.sky;
  EXPECT_NEAR(p.ra, 8.4 * 15, 1e-9);
  EXPECT_NEAR(p.hour_angle, 0, 1e-9) << "hours";
  EXPECT_NEAR(p.altitude, 90 - 51.4778 - 12.5, 1e-6) << "degrees";
  // The azimuth has a wider tolerance than the altitude because its cosine is close to -1 here,
  // where a tiny error in the cosine becomes a much larger one in the angle.
  EXPECT_NEAR(DegreesApart(180, p.azimuth), 0, 1e-3) << "degrees";
}

TEST(TargetFromObject, HourAngleKeptWithinTwelveHoursAndClockRead) {
  struct Case {
    // The wanted value is lst less RA, moved by 24 hours where it falls outside -12 to 12: 0.5 -
    // 12.75 = -12.25 becomes 11.75, while 20 - 8.5 = 11.5 stays.
    double lst, ra_hours, want_hour_angle;
  } const cases[] = {
      {1, 23, 2},       // -22 is brought up by 24
      {23, 1, -2},      // +22 is brought down by 24
      {6, 3.5, 2.5},    // no correction
      {0.5, 12.75, -12.25 + 24},
      {20, 8.5, 11.5},
  };
  Rig rig;
  rig.sys.site.latitude = 35;
  for (const auto& c : cases) {
    // This also sets the longitude, which outlives the spoiled lst on the next line, so a new
    // clock pass arrives at the same sidereal time again.
    SetLocalSiderealTime(rig, c.lst);
    rig.sys.clock.lst = -100;  // TargetFromObject must make its own clock pass
    auto& o = rig.sys.object;
    SetObjectRa(o, c.ra_hours);
    o.dec_sign = "  ", o.dec_d = 20, o.dec_m = 0, o.dec_s = 0;
    o.epoch = o.epoch_now = 2026.0;
    astro::TargetFromObject(rig.sys);
    const auto& p = rig.sys.sky;
    EXPECT_NEAR(p.hour_angle, c.want_hour_angle, 1e-9) << "lst " << c.lst << " ra " << c.ra_hours << " (hours)";
    // Holds for these rows because dec 20 passes South of the zenith at latitude 35 and no row has
    // an hour angle of 0.
    EXPECT_EQ(p.azimuth > 180, c.want_hour_angle > 0) << "West of the meridian has azimuth above 180";
  }
}

// Runs the worked value for Precess through the whole path from hours, minutes and seconds to the
// sky record. The site and the sidereal time are left unset, as the RA and dec checked here do not
// depend on them.
TEST(TargetFromObject, PrecessesToTheCurrentEpoch) {
  Rig rig;
  auto& o = rig.sys.object;
  o.ra_h = 0, o.ra_m = 0, o.ra_s = 0;
  o.dec_sign = "  ", o.dec_d = 0, o.dec_m = 0, o.dec_s = 0;
  o.epoch = 2000;
  o.epoch_now = 2027;
  astro::TargetFromObject(rig.sys);
  EXPECT_NEAR(rig.sys.sky.ra * 3600, 27 * 46.120533, 1e-3) << "arcseconds";
  EXPECT_NEAR(rig.sys.sky.dec * 3600, 27 * 20.036005, 1e-3) << "arcseconds";
}

}  // namespace
}  // namespace altaz
