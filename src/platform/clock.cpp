/*
 * Range checks on calendar dates and times of day that depend on their arguments alone.
 */
#include "platform/clock.h"

namespace altaz::platform {

namespace {
bool LeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
}  // namespace

bool ValidDate(int year, int month, int day) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month must pass here before it indexes kDays.
  if (year < 1980 || year > 2099 || month < 1 || month > 12 || day < 1) return false;
  // February 2024 gets 28 + 1 days, February 2023 stays at 28.
  int days = kDays[month - 1] + (month == 2 && LeapYear(year) ? 1 : 0);
  return day <= days;
}

bool ValidTime(int hour, int minute, int second, int hundredths) {
  return hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 && second <= 59 &&
         hundredths >= 0 && hundredths <= 99;
}

}  // namespace altaz::platform
