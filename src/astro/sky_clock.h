// The sky clock: one pass over the PC clock gives the time of day, the day of the year,
// universal time and the Greenwich and local sidereal times, all kept in sys.clock.
// The sidereal time is the low-precision formula good to a fraction of a second of time
// over this century.
#pragma once
#include "core/system.h"

namespace altaz::astro {

// Julian date at 0 h of a calendar date, Gregorian from 15 October 1582 on and Julian
// before it. A day of 0 is the last day of the previous month, so JulianDate(1, 0, y) is
// 31 December of y - 1. Returns a real ending in .5 (days).
double JulianDate(int month, int day, int year);

// Fills hour .. hundredths and day, month, year from the PC clock, then day_of_year
// (1 January = 1).
void ReadClock(System& sys);

// ReadClock, local_time (hours of the PC clock, 0..24), then ComputeSiderealTime.
void UpdateClock(System& sys);

// From local_time, year and day_of_year and the site's zone and longitude:
// ut (hours 0..24), t_centuries (Julian centuries from JD 2415020 to 0 January of year),
// gst_year_constant (hours), gst and lst (hours 0..24). day_of_year stays that of the
// PC's local date; when the zone moves ut across midnight, the sidereal time is worked
// out for the Greenwich date, the day before or after.
void ComputeSiderealTime(System& sys);

// Degrees into the closed range 0..360: 360 stays 360, 720 becomes 0.
void Normalize360(double& x);
// Hours into the closed range 0..24: 24 stays 24.
void Normalize24(double& x);

}  // namespace altaz::astro
