// The sky clock: one pass over the PC clock gives the time of day, the day of the year,
// universal time and the Greenwich and local sidereal times, all kept in sys.clock. The
// sidereal time itself is a function of plain numbers.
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

// The universal and sidereal times of one moment.
struct SiderealTime {
  double ut;                 // hours, 0..24
  double t_centuries;        // Julian centuries from JD 2415020 to 0 January of the year
  double gst_year_constant;  // hours
  double gst;                // Greenwich sidereal time, hours 0..24
  double lst;                // local sidereal time, hours 0..24
};

// The times at `local_time` (hours of the local clock, 0..24) on day `day_of_year`
// (1 January = 1) of `year`, at a site `zone` hours ahead of universal time and
// `longitude` degrees East. day_of_year is that of the local date; when the zone moves
// ut across midnight, the sidereal time is worked out for the Greenwich date, the day
// before or after.
SiderealTime SiderealTimeAt(double local_time, int year, int day_of_year, double zone, double longitude);

// SiderealTimeAt of sys.clock's local_time, year and day_of_year with the site's zone
// and longitude, into sys.clock's ut, t_centuries, gst_year_constant, gst and lst.
void ComputeSiderealTime(System& sys);

// Julian date (UTC) of the program's clock as the last clock pass left it.
double ClockJulianDate(const System& sys);

// Degrees into the closed range 0..360: 360 stays 360, 720 becomes 0.
void Normalize360(double& x);
// Hours into the closed range 0..24: 24 stays 24.
void Normalize24(double& x);

}  // namespace altaz::astro
