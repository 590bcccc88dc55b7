/*
 * Turns an object's catalogue place into the angles the mount is to point at, and horizontal
 * angles back into a place on the sky. TargetFromObject runs the whole forward path, from
 * precession through the hour angle to SkyToMount. HorizontalToEquatorial reverses only the
 * geometric part and relies on the sidereal time left by an earlier clock pass. The System forms
 * read and write sys.sky; the functions beneath them work on plain numbers.
 */
#include "astro/coordinates.h"

#include <cmath>

#include "astro/sky_clock.h"
#include "astro/sky_to_mount.h"

namespace altaz::astro {

namespace {

constexpr double kDegreesPerRadian = 180 / kPi;

// General precession rates at 1900, seconds of arc per year, and their change per
// century.
constexpr double kRateM = 46.0851, kRateMPerCentury = 0.0279;
constexpr double kRateN = 20.0468, kRateNPerCentury = -0.0085;
constexpr double kArcsecondsPerDegree = 3600;

}  // namespace

// One turn is enough for the difference of two times within 0..24 h: 1 h - 23 h = -22 becomes 2,
// West of the meridian. Exactly -12 and 12 stay as they are.
void KeepHourAngle(double& hours) {
  if (hours < -12) hours += 24;
  if (hours > 12) hours -= 24;
}

double SinDeg(double degrees) { return std::sin(degrees / kDegreesPerRadian); }
double CosDeg(double degrees) { return std::cos(degrees / kDegreesPerRadian); }
double TanRad(double radians) { return std::sin(radians) / std::cos(radians); }
double TanDeg(double degrees) { return TanRad(degrees / kDegreesPerRadian); }

// The arc tangent forms need |x| < 1; the guard catches the rest (NaN included, which
// takes the negative branch so that every result stays finite).
double ArcSinRad(double x) {
  if (x * x < 1) return std::atan(x / std::sqrt(1 - x * x));
  return x >= 1 ? kPi / 2 : -kPi / 2;
}

double ArcCosRad(double x) {
  if (x * x < 1) return kPi / 2 - std::atan(x / std::sqrt(1 - x * x));
  // A NaN fails both comparisons and comes out as kPi, so the result is still finite.
  return x >= 1 ? 0 : kPi;
}

double ArcSinDeg(double x) { return ArcSinRad(x) * kDegreesPerRadian; }
double ArcCosDeg(double x) { return ArcCosRad(x) * kDegreesPerRadian; }

HorizontalPosition HourAngleToHorizontal(double hour_angle, double dec, double latitude) {
  const double h = 15 * hour_angle;
  const double s = CosDeg(h) * CosDeg(latitude) * CosDeg(dec) + SinDeg(latitude) * SinDeg(dec);
  HorizontalPosition p{ArcSinDeg(s), 0};
  // The arc cosine covers only 0..180, the eastern half, so a positive hour angle is mirrored
  // below: 90 becomes 270. At a pole or the zenith the divisor is close to 0 and the quotient may
  // leave -1..1; ArcCosDeg then gives 0 or 180.
  const double c = (SinDeg(dec) - SinDeg(latitude) * SinDeg(p.altitude)) / (CosDeg(p.altitude) * CosDeg(latitude));
  p.azimuth = ArcCosDeg(c);
  if (hour_angle > 0) p.azimuth = 360 - p.azimuth;
  return p;
}

HourAnglePosition HorizontalToHourAngle(double azimuth, double altitude, double latitude) {
  const double s = CosDeg(azimuth) * CosDeg(latitude) * CosDeg(altitude) + SinDeg(latitude) * SinDeg(altitude);
  HourAnglePosition p{ArcSinDeg(s), 0, 0};
  const double c = (SinDeg(altitude) - SinDeg(latitude) * SinDeg(p.dec)) / (CosDeg(latitude) * CosDeg(p.dec));
  p.hour_angle_deg = ArcCosDeg(c);
  Normalize360(p.hour_angle_deg);
  // The side of the meridian is judged on the azimuth brought into 0..360: a held
  // azimuth of 365 points 5 degrees East of North, not West.
  double side = azimuth;
  Normalize360(side);
  if (side > 0 && side < 180) p.hour_angle_deg = -p.hour_angle_deg;
  p.hour_angle = p.hour_angle_deg / 15;
  KeepHourAngle(p.hour_angle);
  return p;
}

double RightAscensionAt(double lst, double hour_angle) {
  double ra = (lst - hour_angle) * 15;
  Normalize360(ra);
  return ra;
}

EquatorialPosition Precessed(double ra, double dec, double from, double to) {
  const double t = (to - 1900) / 100;
  // The rates of the target epoch serve the whole span in one straight step. For 2000 to 2025, t
  // is 1.25 and m about 46.12, so a star at ra 0, dec 0 moves 1153 seconds of arc, or 0.32
  // degrees, in ra.
  const double m = kRateM + kRateMPerCentury * t;
  const double n = kRateN + kRateNPerCentury * t;
  // Both rates from the position as given, seconds of arc per year.
  const double d_ra = m + n * SinDeg(ra) * TanDeg(dec);
  const double d_dec = n * CosDeg(ra);
  const double years = to - from;
  return {ra + years * d_ra / kArcsecondsPerDegree, dec + years * d_dec / kArcsecondsPerDegree};
}

void EquatorialToHorizontal(System& sys) {
  const auto h = HourAngleToHorizontal(sys.sky.hour_angle, sys.sky.dec, sys.site.latitude);
  sys.sky.altitude = h.altitude;
  sys.sky.azimuth = h.azimuth;
}

void HorizontalToEquatorial(System& sys) {
  auto& p = sys.sky;
  const auto e = HorizontalToHourAngle(p.azimuth, p.altitude, sys.site.latitude);
  p.dec = e.dec;
  p.hour_angle_deg = e.hour_angle_deg;
  p.hour_angle = e.hour_angle;
  p.ra = RightAscensionAt(sys.clock.lst, p.hour_angle);
}

void Precess(System& sys, double& ra, double& dec) {
  const auto e = Precessed(ra, dec, sys.object.epoch, sys.object.epoch_now);
  ra = e.ra;
  dec = e.dec;
}

bool IsSouthSign(const std::string& dec_sign) { return dec_sign == " -" || dec_sign == "- "; }

// The sign comes from dec_sign, not dec_d, so 0 degrees 30 minutes South stays distinct from
// North. The clock pass must precede the reading of lst, and SkyToMount comes last because its
// result replaces the geometric altitude and azimuth.
void TargetFromObject(System& sys) {
  const auto& o = sys.object;
  auto& p = sys.sky;
  p.ra = (o.ra_h + o.ra_m / 60.0 + o.ra_s / 3600) * 15;
  p.dec = std::abs(o.dec_d) + o.dec_m / 60.0 + o.dec_s / 3600;
  if (IsSouthSign(o.dec_sign)) p.dec = -p.dec;
  Precess(sys, p.ra, p.dec);
  UpdateClock(sys);
  p.hour_angle = sys.clock.lst - p.ra / 15;
  KeepHourAngle(p.hour_angle);
  EquatorialToHorizontal(sys);
  const HorizontalPosition pointed = SkyToMount(sys, {p.altitude, p.azimuth});
  p.altitude = pointed.altitude;
  p.azimuth = pointed.azimuth;
}

}  // namespace altaz::astro
