// The sky clock: Julian dates, the day of the year, universal and sidereal time from the
// PC clock and the site, and the two range functions.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "astro/sky_clock.h"
#include "support/harness.h"

namespace altaz {
namespace {

using testing::Rig;

// Difference of two times of day in seconds, across midnight the short way.
double SecondsApart(double want_hours, double got_hours) {
  double d = std::remainder(got_hours - want_hours, 24.0);
  return d * 3600;
}

void SetPcClock(Rig& rig, int year, int month, int day, int hour, int minute, int second, int hundredths = 0) {
  ASSERT_TRUE(rig.fake.clock.SetDate(year, month, day));
  ASSERT_TRUE(rig.fake.clock.SetTime(hour, minute, second, hundredths));
}

TEST(JulianDate, CalendarDates) {
  struct Case {
    int month, day, year;
    double want;
  } const cases[] = {
      {1, 1, 2000, 2451544.5},
      {4, 10, 1987, 2446895.5},
      {10, 4, 1582, 2299159.5},   // the last day of the Julian calendar
      {10, 15, 1582, 2299160.5},  // the next day, the first Gregorian one
      {1, 0, 2000, 2451543.5},    // day 0: 31 December 1999
      {3, 0, 2024, 2460369.5},    // day 0 of March in a leap year: 29 February
      {3, 0, 2023, 2460003.5},    // and in a common year: 28 February
      {2, 29, 2000, 2451603.5},
      {12, 31, 1899, 2415019.5},
      {1, 1, 1000, 2086307.5},  // Julian calendar, far before the switch
  };
  for (const auto& c : cases)
    EXPECT_EQ(astro::JulianDate(c.month, c.day, c.year), c.want)
        << c.year << "-" << c.month << "-" << c.day << ": want JD " << c.want << " got "
        << astro::JulianDate(c.month, c.day, c.year);
}

TEST(SkyClock, DayOfYearAndLocalTimeFromThePcClock) {
  Rig rig;
  struct Case {
    int year, month, day, want_day_of_year;
  } const cases[] = {
      {2026, 1, 1, 1}, {2023, 12, 31, 365}, {2024, 12, 31, 366}, {2023, 3, 1, 60}, {2024, 3, 1, 61},
  };
  for (const auto& c : cases) {
    SetPcClock(rig, c.year, c.month, c.day, 13, 45, 30, 25);
    astro::UpdateClock(rig.sys);
    const auto& k = rig.sys.clock;
    EXPECT_EQ(k.day_of_year, c.want_day_of_year) << c.year << "-" << c.month << "-" << c.day;
    EXPECT_EQ((k.year * 100 + k.month) * 100 + k.day, (c.year * 100 + c.month) * 100 + c.day);
    EXPECT_EQ(k.hour * 10000 + k.minute * 100 + k.second, 134530);
    EXPECT_EQ(k.hundredths, 25);
    EXPECT_NEAR(k.local_time, 13 + 45 / 60.0 + 30.25 / 3600, 1e-12);
  }
}

// Values of Greenwich mean sidereal time from eraGmst06 (UT1 taken as the PC's UT); the
// program's formula agrees to about 0.14 s of time in these decades.
TEST(SkyClock, GreenwichSiderealTimeWorkedValues) {
  struct Case {
    int year, month, day, hour, minute, second, hundredths;
    double want_hours;
  } const cases[] = {
      {1980, 4, 22, 14, 36, 51, 67, 4.668120426},
      {2026, 12, 22, 2, 21, 30, 0, 8.402500827},
      {2026, 1, 1, 0, 0, 0, 0, 6.710722839},
      {2000, 1, 1, 0, 0, 0, 0, 6.664519917},
  };
  for (const auto& c : cases) {
    Rig rig;
    SetPcClock(rig, c.year, c.month, c.day, c.hour, c.minute, c.second, c.hundredths);
    astro::UpdateClock(rig.sys);
    EXPECT_NEAR(SecondsApart(c.want_hours, rig.sys.clock.gst), 0, 0.5)
        << c.year << "-" << c.month << "-" << c.day << ": want GST " << c.want_hours << " h, got "
        << rig.sys.clock.gst << " h (seconds of time apart shown above)";
  }
}

TEST(SkyClock, MidnightOfFirstJanuaryAtGreenwich) {
  Rig rig;
  SetPcClock(rig, 2026, 1, 1, 0, 0, 0);
  astro::UpdateClock(rig.sys);
  const auto& k = rig.sys.clock;
  double want = 0.0657098 - k.gst_year_constant;
  astro::Normalize24(want);
  EXPECT_EQ(k.ut, 0);
  EXPECT_DOUBLE_EQ(k.gst, want);
  EXPECT_EQ(k.lst, k.gst);
  // Julian centuries from JD 2415020 to 31 December 2025.
  EXPECT_DOUBLE_EQ(k.t_centuries, (2461040.5 - 2415020) / 36525);
}

TEST(SkyClock, LongitudeShiftsLocalSiderealTime) {
  Rig rig;
  SetPcClock(rig, 2026, 12, 22, 2, 21, 30);
  struct Case {
    double longitude, shift_hours;
  } const cases[] = {{151.2093, 151.2093 / 15}, {-120, -8}, {0, 0}, {180, 12}};
  for (const auto& c : cases) {
    rig.sys.site.longitude = c.longitude;
    astro::UpdateClock(rig.sys);
    const auto& k = rig.sys.clock;
    EXPECT_NEAR(SecondsApart(k.gst + c.shift_hours, k.lst), 0, 1e-6) << "longitude " << c.longitude;
    EXPECT_GE(k.lst, 0);
    EXPECT_LE(k.lst, 24);
  }
}

// The zone moves ut across midnight: day_of_year stays the PC's date, but the sidereal
// time is that of the same ut on the Greenwich date, the day before or after. Across
// New Year the two years' constants agree to a few hundredths of a second.
TEST(SkyClock, ZoneMovesUniversalTimeAcrossMidnightAndTheSiderealDateWithIt) {
  struct Case {
    int zone, year, month, day, hour;
    double want_ut;
    int greenwich_year, greenwich_month, greenwich_day, want_day_of_year;
  } const cases[] = {
      {2, 2025, 3, 15, 1, 23.0, 2025, 3, 14, 74},    // East of Greenwich shortly after local midnight
      {-5, 2025, 3, 15, 21, 2.0, 2025, 3, 16, 74},   // West of it late in the evening
      {10, 2025, 3, 15, 9, 23.0, 2025, 3, 14, 74},
      {10, 2025, 3, 15, 11, 1.0, 2025, 3, 15, 74},   // no crossing
      {10, 2026, 1, 1, 5, 19.0, 2025, 12, 31, 1},    // back into the old year
      {-8, 2024, 12, 31, 20, 4.0, 2025, 1, 1, 366},  // on into the new one
  };
  for (const auto& c : cases) {
    Rig rig;
    rig.sys.site.zone = c.zone;
    SetPcClock(rig, c.year, c.month, c.day, c.hour, 0, 0);
    astro::UpdateClock(rig.sys);
    const SkyClock zoned = rig.sys.clock;
    EXPECT_DOUBLE_EQ(zoned.ut, c.want_ut) << "zone " << c.zone;
    EXPECT_EQ(zoned.day_of_year, c.want_day_of_year) << "zone " << c.zone;

    Rig greenwich;
    SetPcClock(greenwich, c.greenwich_year, c.greenwich_month, c.greenwich_day, static_cast<int>(c.want_ut), 0, 0);
    astro::UpdateClock(greenwich.sys);
    EXPECT_NEAR(SecondsApart(greenwich.sys.clock.gst, zoned.gst), 0, 0.05)
        << "zone " << c.zone << " at " << c.year << "-" << c.month << "-" << c.day << " " << c.hour << "h";
  }
}

TEST(SkyClock, EveryPassReadsTheClockAgain) {
  Rig rig;
  SetPcClock(rig, 2026, 6, 1, 20, 0, 0);
  astro::UpdateClock(rig.sys);
  const double first = rig.sys.clock.lst;
  rig.fake.clock.Advance(3600LL * 1'000'000'000);
  astro::UpdateClock(rig.sys);
  EXPECT_EQ(rig.sys.clock.hour, 21);
  // One hour of clock time is 1.0027379 hours of sidereal time.
  EXPECT_NEAR(SecondsApart(first + 1.002737908, rig.sys.clock.lst), 0, 1e-6);
}

TEST(Normalize, ClosedRanges) {
  struct Case {
    double x, want;
  };
  const Case degrees[] = {{720, 0}, {360, 360}, {-725, 355}, {725, 5}, {-360, 360},
                          {-0.5, 359.5}, {0, 0}, {359.25, 359.25}, {1080.5, 0.5}};
  for (const auto& c : degrees) {
    double x = c.x;
    astro::Normalize360(x);
    EXPECT_DOUBLE_EQ(x, c.want) << "Normalize360(" << c.x << ")";
  }
  const Case hours[] = {{24, 24}, {-1, 23}, {48, 24}, {25.5, 1.5}, {-24, 0}, {0, 0}, {-49, 23}};
  for (const auto& c : hours) {
    double x = c.x;
    astro::Normalize24(x);
    EXPECT_DOUBLE_EQ(x, c.want) << "Normalize24(" << c.x << ")";
  }
}

TEST(Normalize, HugeAndNonFiniteValuesEnd) {
  double x = 1e300, h = -1e300;
  astro::Normalize360(x);
  astro::Normalize24(h);
  EXPECT_GE(x, 0);
  EXPECT_LE(x, 360);
  EXPECT_GE(h, 0);
  EXPECT_LE(h, 24);
  double inf = std::numeric_limits<double>::infinity();
  astro::Normalize24(inf);
  EXPECT_TRUE(std::isinf(inf));
}

}  // namespace
}  // namespace altaz
