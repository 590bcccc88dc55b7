#include "satellite/pass_time.h"

#include <algorithm>
#include <cmath>

namespace altaz::satellite {

double ContinueTime(double previous, double time_of_day) {
  if (!std::isfinite(previous) || !std::isfinite(time_of_day)) return time_of_day;
  if (time_of_day >= previous - kHalfDay) return time_of_day;
  // Whole days that bring it within half a day of the entry before it. The sum can round
  // a hair below the bound the days were counted to reach; it is held at the bound.
  const double time = time_of_day + kHoursPerDay * std::ceil((previous - kHalfDay - time_of_day) / kHoursPerDay);
  return std::max(time, previous - kHalfDay);
}

double TimeOfDay(double time) {
  if (!std::isfinite(time)) return 0;
  double t = std::fmod(time, kHoursPerDay);
  if (t < 0) t += kHoursPerDay;
  return t;
}

double TimeOfDayShown(double time) { return TimeOfDay(time + 1e-9); }

void PassClock::Start(double local_time, double first_time) {
  last_ = local_time;
  shift_ = 0;
  if (!std::isfinite(first_time)) return;
  // Whole days that bring the clock within half a day of the first entry.
  const double ahead = first_time - local_time;
  if (ahead > kHalfDay) shift_ = kHoursPerDay * std::ceil((ahead - kHalfDay) / kHoursPerDay);
  if (ahead < -kHalfDay) shift_ = -kHoursPerDay * std::ceil((-kHalfDay - ahead) / kHoursPerDay);
}

double PassClock::Now(double local_time) {
  if (local_time < last_ - kHalfDay) shift_ += kHoursPerDay;
  last_ = local_time;
  return local_time + shift_;
}

}  // namespace altaz::satellite
