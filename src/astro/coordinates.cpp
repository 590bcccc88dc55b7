#include "astro/coordinates.h"

#include <cmath>

#include "astro/sky_clock.h"

namespace altaz::astro {

namespace {

constexpr double kDegreesPerRadian = 180 / kPi;

// General precession rates at 1900, seconds of arc per year, and their change per
// century.
constexpr double kRateM = 46.0851, kRateMPerCentury = 0.0279;
constexpr double kRateN = 20.0468, kRateNPerCentury = -0.0085;
constexpr double kArcsecondsPerDegree = 3600;

}  // namespace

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
  return x >= 1 ? 0 : kPi;
}

double ArcSinDeg(double x) { return ArcSinRad(x) * kDegreesPerRadian; }
double ArcCosDeg(double x) { return ArcCosRad(x) * kDegreesPerRadian; }

void EquatorialToHorizontal(System& sys) {
  auto& p = sys.sky;
  const double lat = sys.site.latitude;
  const double h = 15 * p.hour_angle;
  const double s = CosDeg(h) * CosDeg(lat) * CosDeg(p.dec) + SinDeg(lat) * SinDeg(p.dec);
  p.altitude = ArcSinDeg(s);
  const double c = (SinDeg(p.dec) - SinDeg(lat) * SinDeg(p.altitude)) / (CosDeg(p.altitude) * CosDeg(lat));
  p.azimuth = ArcCosDeg(c);
  if (p.hour_angle > 0) p.azimuth = 360 - p.azimuth;
}

void HorizontalToEquatorial(System& sys) {
  auto& p = sys.sky;
  const double lat = sys.site.latitude;
  const double a = p.azimuth;
  const double s = CosDeg(a) * CosDeg(lat) * CosDeg(p.altitude) + SinDeg(lat) * SinDeg(p.altitude);
  p.dec = ArcSinDeg(s);
  const double c = (SinDeg(p.altitude) - SinDeg(lat) * SinDeg(p.dec)) / (CosDeg(lat) * CosDeg(p.dec));
  p.hour_angle_deg = ArcCosDeg(c);
  Normalize360(p.hour_angle_deg);
  // The side of the meridian is judged on the azimuth brought into 0..360: a held
  // azimuth of 365 points 5 degrees East of North, not West.
  double side = a;
  Normalize360(side);
  if (side > 0 && side < 180) p.hour_angle_deg = -p.hour_angle_deg;
  p.hour_angle = p.hour_angle_deg / 15;
  KeepHourAngle(p.hour_angle);
  p.ra = (sys.clock.lst - p.hour_angle) * 15;
  Normalize360(p.ra);
}

void Precess(System& sys, double& ra, double& dec) {
  const double epoch_now = sys.object.epoch_now;
  const double t = (epoch_now - 1900) / 100;
  const double m = kRateM + kRateMPerCentury * t;
  const double n = kRateN + kRateNPerCentury * t;
  // Both rates from the position as given, seconds of arc per year.
  const double d_ra = m + n * SinDeg(ra) * TanDeg(dec);
  const double d_dec = n * CosDeg(ra);
  const double years = epoch_now - sys.object.epoch;
  ra += years * d_ra / kArcsecondsPerDegree;
  dec += years * d_dec / kArcsecondsPerDegree;
}

bool IsSouthSign(const std::string& dec_sign) { return dec_sign == " -" || dec_sign == "- "; }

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
}

}  // namespace altaz::astro
