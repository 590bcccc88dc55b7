#include "orbit/pass_search.h"

#include <cmath>

namespace altaz::orbit {

namespace {

constexpr double kMinutesPerDay = 1440.0;
constexpr double kSecond = 1.0 / 86400.0;           // days
constexpr double kTimeTolerance = 0.05 * kSecond;   // crossings to within this

// Sample step, days: a low orbit crosses the sky in minutes, a high one in hours.
double SampleStep(const Orbit& orbit) {
  const double period_min = 2.0 * 3.14159265358979323846 / orbit.mean_motion_rad_min();
  // About a 250th of a revolution, from 10 s (the lowest orbits) to 5 minutes.
  double step_s = period_min * 60.0 / 250.0;
  if (step_s < 10.0) step_s = 10.0;
  if (step_s > 300.0) step_s = 300.0;
  return step_s * kSecond;
}

}  // namespace

SkyPoint SatelliteSeen(Orbit& orbit, const SiteLocation& site, double jd_utc) {
  SkyPoint p;
  const auto state = orbit.Propagate((jd_utc - orbit.epoch_jd()) * kMinutesPerDay);
  p.error = state.error;
  if (state.error == OrbitError::kNone) p.look = LookFromSite(state.position_km, jd_utc, site);
  return p;
}

PassSearch FindPasses(Orbit& orbit, const SiteLocation& site, double from_jd, double to_jd,
                      double low_limit_deg) {
  PassSearch out;
  if (!(to_jd > from_jd)) return out;
  bool failed = false;
  // Altitude above the limit at a time; a failure ends the search there.
  auto height = [&](double jd) {
    const SkyPoint p = SatelliteSeen(orbit, site, jd);
    if (p.error != OrbitError::kNone) {
      if (!failed) {
        out.error = p.error;
        out.error_jd = jd;
      }
      failed = true;
      return -1000.0;
    }
    return p.look.altitude_deg - low_limit_deg;
  };
  // The crossing between a (sign of fa) and b by bisection.
  auto crossing = [&](double a, double b, double fa) {
    while (b - a > kTimeTolerance && !failed) {
      const double m = 0.5 * (a + b);
      const double fm = height(m);
      if ((fm > 0) == (fa > 0)) a = m, fa = fm;
      else b = m;
    }
    return 0.5 * (a + b);
  };
  // The highest point between a and b by golden-section search.
  auto highest = [&](double a, double b) {
    const double g = 0.5 * (std::sqrt(5.0) - 1.0);
    double c = b - g * (b - a), d = a + g * (b - a);
    double fc = height(c), fd = height(d);
    while (b - a > kTimeTolerance && !failed) {
      if (fc > fd) {
        b = d, d = c, fd = fc;
        c = b - g * (b - a), fc = height(c);
      } else {
        a = c, c = d, fc = fd;
        d = a + g * (b - a), fd = height(d);
      }
    }
    return 0.5 * (a + b);
  };
  auto finish = [&](Pass& pass) {
    const double lo = pass.rise_jd, hi = pass.set_jd;
    pass.highest_jd = highest(lo, hi);
    const SkyPoint top = SatelliteSeen(orbit, site, pass.highest_jd);
    const SkyPoint rise = SatelliteSeen(orbit, site, pass.rise_jd);
    const SkyPoint set = SatelliteSeen(orbit, site, pass.set_jd);
    if (top.error != OrbitError::kNone || rise.error != OrbitError::kNone || set.error != OrbitError::kNone) return false;
    pass.highest_alt_deg = top.look.altitude_deg;
    pass.rise_az_deg = rise.look.azimuth_deg;
    pass.set_az_deg = set.look.azimuth_deg;
    return true;
  };

  const double step = SampleStep(orbit);
  double t0 = from_jd;
  double f0 = height(t0);
  double fprev = f0;  // the sample before t0, for a peak between samples that stay below
  bool up = f0 > 0;
  Pass pass;
  if (up) {
    pass.rise_jd = from_jd;
    pass.up_at_start = true;
  }
  while (!failed && t0 < to_jd) {
    const double t1 = std::min(t0 + step, to_jd);
    const double f1 = height(t1);
    if (failed) break;
    if (!up && f1 > 0) {
      pass = Pass{};
      pass.rise_jd = crossing(t0, t1, f0);
      up = true;
    } else if (up && f1 <= 0) {
      pass.set_jd = crossing(t0, t1, f0);
      if (!failed && finish(pass)) out.passes.push_back(pass);
      up = false;
    } else if (!up && f0 > fprev && f0 > f1 && f0 > -5.0 && t0 > from_jd) {
      // A peak just below the limit at a sample may hide a short pass above it.
      const double top = highest(t0 - step, t1);
      const double ftop = height(top);
      if (!failed && ftop > 0) {
        pass = Pass{};
        pass.rise_jd = crossing(t0 - step, top, -1.0);
        pass.set_jd = crossing(top, t1, 1.0);
        if (!failed && finish(pass)) out.passes.push_back(pass);
      }
    }
    fprev = f0;
    t0 = t1;
    f0 = f1;
  }
  if (up && !failed) {
    pass.set_jd = to_jd;
    pass.up_at_end = true;
    if (finish(pass)) out.passes.push_back(pass);
  }
  return out;
}

}  // namespace altaz::orbit
