// Degree trigonometry, the conversions between right ascension/declination and
// altitude/azimuth for the observing site, and low-precision precession. Each conversion
// is a function of plain numbers; the System& forms are the callers' shorthand for it on
// sys.sky (SkyPosition) with the site's latitude and the clock's lst.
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

// Where a position stands above the horizon, degrees.
struct HorizontalPosition {
  double altitude;  // -90..+90
  double azimuth;   // 0..360, from North through East
};

// Where a position stands on the sky as seen from the site, degrees and hours.
struct HourAnglePosition {
  double dec;             // -90..+90
  double hour_angle_deg;  // -180..+180, positive West
  double hour_angle;      // hours, -12..+12, positive West
};

// A right ascension and declination, degrees.
struct EquatorialPosition {
  double ra;
  double dec;
};

// Hour angle (hours, positive West) and declination (degrees) seen from latitude
// (degrees, North positive) give altitude (-90..+90) and azimuth (0..360). An hour angle
// above 0 puts the object West (azimuth 180..360); an hour angle of exactly 0 keeps the
// azimuth of the arc cosine, 0..180.
HorizontalPosition HourAngleToHorizontal(double hour_angle, double dec, double latitude);

// Azimuth and altitude (degrees) seen from latitude (degrees) give the declination and
// hour angle. The azimuth may lie outside 0..360; an azimuth of exactly 0 or 180 counts
// as West of the meridian.
HourAnglePosition HorizontalToHourAngle(double azimuth, double altitude, double latitude);

// The right ascension (degrees, 0..360) of a position at hour angle `hour_angle` (hours)
// when the local sidereal time is `lst` (hours).
double RightAscensionAt(double lst, double hour_angle);

// Carries ra and dec (degrees) from epoch `from` to epoch `to` (decimal years) with the
// general precession rates. The ra is not brought into 0..360.
EquatorialPosition Precessed(double ra, double dec, double from, double to);

// HourAngleToHorizontal of sys.sky.hour_angle and dec at the site's latitude, into
// sys.sky.altitude and azimuth.
void EquatorialToHorizontal(System& sys);

// HorizontalToHourAngle of sys.sky.azimuth and altitude at the site's latitude into
// sys.sky.dec, hour_angle_deg and hour_angle, and the ra (0..360) at the lst of the last
// clock pass. Reads no clock.
void HorizontalToEquatorial(System& sys);

// Precessed from sys.object.epoch to sys.object.epoch_now, in place.
void Precess(System& sys, double& ra, double& dec);

// The object of sys.object as it stands now: ra and dec precessed to epoch_now, a fresh
// clock pass, hour_angle (-12..+12), then the altitude and azimuth the mount is to point
// at (SkyToMount of the geometric ones: refracted when refraction is on), all in sys.sky.
void TargetFromObject(System& sys);

// True when an object's dec_sign says South: exactly " -" or "- ".
bool IsSouthSign(const std::string& dec_sign);

}  // namespace altaz::astro
