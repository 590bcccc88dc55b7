#include "astro/sky_clock.h"

#include <cmath>

namespace altaz::astro {

namespace {

// Julian date of 1900 January 0.5, the epoch of the sidereal time formula.
constexpr double kJd1900 = 2415020.0;
constexpr double kDaysPerJulianCentury = 36525.0;
// Sidereal hours per hour of universal time.
constexpr double kSiderealRate = 1.002737908;
// Sidereal hours gained per day of the year.
constexpr double kSiderealPerDay = 0.0657098;

// Beyond this size the repeated subtractions below would take too long (or, for huge
// values, never finish); such a value is first reduced exactly with fmod.
constexpr double kLargeDegrees = 360.0 * 1e6;
constexpr double kLargeHours = 24.0 * 1e6;

}  // namespace

double JulianDate(int month, int day, int year) {
  double y = year, m = month;
  if (month == 1 || month == 2) {
    y -= 1;
    m += 12;
  }
  double b = 0;
  if (y + m / 100 + day / 10000.0 >= 1582.1015) {
    double a = std::trunc(y / 100);
    b = 2 - a + std::trunc(a / 4);
  }
  double c = std::trunc(365.25 * y);
  double d = std::trunc(30.6001 * (m + 1));
  return b + c + d + day + 1720994.5;
}

void ReadClock(System& sys) {
  // One read gives the time and the date together, so a read just before midnight
  // cannot pair the old time with the new date. The clock reads the site's local time,
  // so it is told the zone of the site in force now.
  sys.platform.clock.SetZone(sys.site.zone);
  platform::DateTime now = sys.platform.clock.Now();
  auto& k = sys.clock;
  k.hour = now.hour;
  k.minute = now.minute;
  k.second = now.second;
  k.hundredths = now.hundredths;
  k.year = now.year;
  k.month = now.month;
  k.day = now.day;
  k.day_of_year = static_cast<int>(std::trunc(JulianDate(k.month, k.day, k.year) - JulianDate(1, 0, k.year)));
}

void UpdateClock(System& sys) {
  ReadClock(sys);
  auto& k = sys.clock;
  k.local_time = k.hour + k.minute / 60.0 + k.second / 3600.0 + k.hundredths / 360000.0 + k.lead_s / 3600.0;
  ComputeSiderealTime(sys);
}

SiderealTime SiderealTimeAt(double local_time, int year, int day_of_year, double zone, double longitude) {
  SiderealTime k{};
  const double ut_unbounded = local_time - zone;
  k.ut = ut_unbounded;
  Normalize24(k.ut);
  // When the zone carries ut across midnight, Greenwich is on the day before or after
  // the local date; the sidereal time counts that day, or it would be 3 min 56 s out.
  const int ut_day_shift = static_cast<int>(std::lround((ut_unbounded - k.ut) / 24));
  const double t = (JulianDate(1, 0, year) - kJd1900) / kDaysPerJulianCentury;
  k.t_centuries = t;
  const int whole_years_hours = 24 * (year - 1900);
  k.gst_year_constant = 24 - 6.6460656 - 2400.051262 * t - 0.00002581 * t * t + whole_years_hours;
  k.gst = kSiderealRate * k.ut + (kSiderealPerDay * (day_of_year + ut_day_shift) - k.gst_year_constant);
  Normalize24(k.gst);
  k.lst = longitude / 15 + k.gst;
  Normalize24(k.lst);
  return k;
}

void ComputeSiderealTime(System& sys) {
  // day_of_year itself stays the PC's date, as the panel shows it.
  auto& k = sys.clock;
  const auto t = SiderealTimeAt(k.local_time, k.year, k.day_of_year, sys.site.zone, sys.site.longitude);
  k.ut = t.ut;
  k.t_centuries = t.t_centuries;
  k.gst_year_constant = t.gst_year_constant;
  k.gst = t.gst;
  k.lst = t.lst;
}

void Normalize360(double& x) {
  if (!std::isfinite(x)) return;
  if (std::fabs(x) > kLargeDegrees) x = std::fmod(x, 360.0);
  while (x > 360) x = x - std::trunc(x / 360) * 360;
  while (x < 0) x = x - std::trunc(x / 360) * 360 + 360;
}

void Normalize24(double& x) {
  if (!std::isfinite(x)) return;
  if (std::fabs(x) > kLargeHours) x = std::fmod(x, 24.0);
  while (x > 24) x -= 24;
  while (x < 0) x += 24;
}

double ClockJulianDate(const System& sys) {
  const auto& k = sys.clock;
  return JulianDate(k.month, k.day, k.year) + (k.local_time - sys.site.zone) / 24.0;
}

}  // namespace altaz::astro
