// The text forms of angles and times. Every component is truncated, never rounded, and
// there is no carry from seconds to minutes or minutes to degrees. The writers write at
// the console's cursor and never end the line.
#pragma once
#include <string>

#include "core/system.h"

namespace altaz::astro {

// |trunc(frac(x) * 60)|: arc minutes of degrees, or minutes of hours.
int MinutesPart(double x);
// |trunc(frac(frac(x) * 60) * 60)|: arc seconds of degrees, or seconds of hours.
int SecondsPart(double x);

// Degrees as sign, degrees (width 3), minutes and seconds: "  18° 45'  0"" (13 characters).
std::string DegreesText(double degrees);
// A right ascension held in degrees as sign and hours: "   6h 30m  0s".
std::string HoursFromDegreesText(double degrees);
// Hours with no sign: "  1h 45m  0s" (12 characters).
std::string HoursText(double hours);
// Degrees rounded to 2 decimals in 8 characters and the degree sign: "   45.26°".
std::string DecimalDegreesText(double degrees);

void WriteDegrees(System& sys, double degrees);
void WriteHoursFromDegrees(System& sys, double degrees);
void WriteHours(System& sys, double hours);
void WriteDecimalDegrees(System& sys, double degrees);
// Moves the cursor right to the column (never left); at column 80 or more, to column 1
// of the next row.
void TabToColumn(System& sys, int column);

}  // namespace altaz::astro
