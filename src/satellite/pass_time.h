// Times of a night's predictions on one continuous scale, so that a pass or a list that
// runs through midnight is served in order. Prediction files give times of day (hours
// 0..24) without a date; a table keeps them on a scale that goes on past 24 after
// midnight, and a run compares them with the clock put on the same scale. Screens show
// times of day.
#pragma once

namespace altaz::satellite {

inline constexpr double kHoursPerDay = 24;
inline constexpr double kHalfDay = 12;

// A time of day read from a file, made continuous with the entry before it (hours on the
// table's scale): a time that falls back by more than 12 hours is the next day's.
double ContinueTime(double previous, double time_of_day);

// A time on the continuous scale as the time of day the screens show, 0 to 24 hours.
double TimeOfDay(double time);
// The same moved on by 3.6 microseconds, so that a time read from a file in whole seconds
// shows those seconds although the screens truncate (20:00:30 is 20.00833.. hours, a
// hair under 30 s).
double TimeOfDayShown(double time);

// The PC clock's time of day on a table's scale. A table's first entry more than 12 hours
// after the clock is yesterday's, one more than 12 hours before it tomorrow's; once
// started, a clock that falls back by more than 12 hours has passed midnight.
class PassClock {
 public:
  // local_time and first_time in hours; first_time as the table holds it.
  void Start(double local_time, double first_time);
  // The clock on the table's scale, in hours.
  double Now(double local_time);

 private:
  double shift_ = 0;  // hours added to the clock: a multiple of 24
  double last_ = 0;   // the clock's last reading, time of day
};

}  // namespace altaz::satellite
