// Times through midnight: a table's times go on past 24 hours, and the clock is put on
// the same scale, whether the run starts before or after midnight.
#include <gtest/gtest.h>

#include "astro/text_formats.h"
#include "satellite/pass_time.h"

namespace altaz {
namespace {

using satellite::ContinueTime;
using satellite::PassClock;
using satellite::TimeOfDay;

constexpr double kMinute = 1.0 / 60;

TEST(PassTime, TimesThatFallBackByMoreThanHalfADayAreTheNextDays) {
  struct Case {
    double previous, read, stored;
  } cases[] = {
      {23 + 58 * kMinute, 23 + 59 * kMinute, 23 + 59 * kMinute},
      {23 + 59 * kMinute, 0.5 * kMinute, 24 + 0.5 * kMinute},   // past midnight
      {24 + 2 * kMinute, 3 * kMinute, 24 + 3 * kMinute},        // stays on the next day
      {20.0, 19.5, 19.5},                                       // a small step back is kept
      {20.0, 8.0, 20.0 - 12},                                   // exactly 12 h back: same day
      {20.0, 7.9, 31.9},
      {47.0, 1.0, 49.0},                                        // a second midnight
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(ContinueTime(c.previous, c.read), c.stored) << c.previous << " " << c.read;
  // Twelve whole days back and exactly half a day more, where the sum of the days rounds
  // below the bound: the result still keeps it (lines "-32 5 3214" then "-332 5 3214").
  const double previous = (-32 + 5 * kMinute) + 3214 / 3600.0;
  const double read = (-332 + 5 * kMinute) + 3214 / 3600.0;
  EXPECT_GE(ContinueTime(previous, read), previous - 12);
  EXPECT_NEAR(ContinueTime(previous, read), previous - 12, 1e-9);
}

TEST(PassTime, ScreensShowTimesOfDay) {
  EXPECT_NEAR(TimeOfDay(24 + 6 * kMinute), 6 * kMinute, 1e-12);
  EXPECT_DOUBLE_EQ(TimeOfDay(23.5), 23.5);
  EXPECT_DOUBLE_EQ(TimeOfDay(48.25), 0.25);
  EXPECT_DOUBLE_EQ(TimeOfDay(-1), 23);
  // Whole seconds from a file show as those seconds although the text forms truncate.
  EXPECT_EQ(astro::HoursText(satellite::TimeOfDayShown((20 + 0 / 60.0) + 30 / 3600.0)), " 20h  0m 30s");
  EXPECT_EQ(astro::HoursText(satellite::TimeOfDayShown(24 + 6 * kMinute)), "  0h  6m  0s");
}

// A pass from 23:58 to 00:06 is stored 23:58 .. 24:06; the clock meets it on that scale
// whether it starts before midnight, after it, or crosses it during the run.
TEST(PassTime, ClockMeetsAPassThroughMidnightOnItsScale) {
  const double first = 23 + 58 * kMinute;
  PassClock before;
  before.Start(23 + 50 * kMinute, first);
  EXPECT_DOUBLE_EQ(before.Now(23 + 50 * kMinute), 23 + 50 * kMinute);
  EXPECT_DOUBLE_EQ(before.Now(23 + 59.9 * kMinute), 23 + 59.9 * kMinute);
  EXPECT_NEAR(before.Now(0.1 * kMinute), 24 + 0.1 * kMinute, 1e-12);  // midnight passed in the run
  EXPECT_NEAR(before.Now(4 * kMinute), 24 + 4 * kMinute, 1e-12);

  PassClock after;  // started at 00:02: the first entry, 23:58, is yesterday's
  after.Start(2 * kMinute, first);
  EXPECT_NEAR(after.Now(2 * kMinute), 24 + 2 * kMinute, 1e-12);
  EXPECT_NEAR(after.Now(5 * kMinute), 24 + 5 * kMinute, 1e-12);

  PassClock evening;  // a pass after midnight, loaded in the evening: tomorrow's
  evening.Start(23 + 55 * kMinute, 2 * kMinute);
  EXPECT_NEAR(evening.Now(23 + 55 * kMinute), 23 + 55 * kMinute - 24, 1e-12);
  EXPECT_NEAR(evening.Now(1 * kMinute), 1 * kMinute, 1e-12);

  PassClock same_day;  // within half a day either way: no shift
  same_day.Start(10.0, 21.9);
  EXPECT_DOUBLE_EQ(same_day.Now(10.0), 10.0);
  same_day.Start(10.0, 22.1);  // more than 12 h after the clock: yesterday's
  EXPECT_DOUBLE_EQ(same_day.Now(10.0), 34.0);
}

}  // namespace
}  // namespace altaz
