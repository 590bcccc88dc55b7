// Degree trigonometry, the conversions between right ascension/declination and
// altitude/azimuth for the observing site, and low-precision precession. The converters
// work on sys.sky (SkyPosition) with the site's latitude and the clock's lst.
//
// Conventions: altitude in degrees above the horizon; azimuth in degrees from North (0)
// through East (90), South (180) and West (270); right ascension held in degrees
// (15 per hour); declination and latitude in degrees, North positive; hour angle in
// hours, -12..+12, positive West of the meridian (local sidereal time - right ascension).
// No nutation, aberration or refraction: the altitude is the geometric one.
#pragma once
#include "core/system.h"

namespace altaz::astro {

// The value of pi the program has always used; degrees become radians by dividing by
// 180 / kPi.
inline constexpr double kPi = 3.14159265359;

double SinDeg(double degrees);
double CosDeg(double degrees);
double TanRad(double radians);
double TanDeg(double degrees);
// Inverse sine in radians, -pi/2..+pi/2. An argument at or beyond +/-1 (a rounding
// overshoot of an exact +/-1) gives +/-pi/2; no square root of a negative number.
double ArcSinRad(double x);
// Inverse cosine in radians, 0..pi. At or beyond 1 gives 0, at or beyond -1 gives pi.
double ArcCosRad(double x);
// The same in degrees: -90..+90 and 0..180.
double ArcSinDeg(double x);
double ArcCosDeg(double x);

// Brings an hour angle (hours) into -12..+12 with one correction of 24 each way.
void KeepHourAngle(double& hours);

// sys.sky.hour_angle and dec with the site's latitude give altitude (-90..+90) and
// azimuth (0..360). An hour angle above 0 puts the object West (azimuth 180..360); an
// hour angle of exactly 0 keeps the azimuth of the arc cosine, 0..180.
void EquatorialToHorizontal(System& sys);

// sys.sky.azimuth and altitude with the site's latitude and the lst of the last clock
// pass give dec (-90..+90), hour_angle_deg (-180..+180), hour_angle (-12..+12) and ra
// (0..360). The azimuth may lie outside 0..360; an azimuth of exactly 0 or 180 counts
// as West of the meridian. Reads no clock.
void HorizontalToEquatorial(System& sys);

// Carries ra and dec (degrees) from sys.object.epoch to sys.object.epoch_now (decimal
// years) with the general precession rates. The ra is not brought into 0..360.
void Precess(System& sys, double& ra, double& dec);

// The object of sys.object as it stands now: ra and dec precessed to epoch_now, a fresh
// clock pass, hour_angle (-12..+12), then altitude and azimuth, all in sys.sky.
void TargetFromObject(System& sys);

// True when an object's dec_sign says South: exactly " -" or "- ".
bool IsSouthSign(const std::string& dec_sign);

}  // namespace altaz::astro
