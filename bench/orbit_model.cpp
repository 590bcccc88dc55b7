// The orbit model's cost: one SGP4 evaluation with the site's look angles, for a low
// (near-earth) and a high (deep-space) orbit, and a 24-hour pass search for 100
// satellites over the sample site, and the model's share of a tracking pass (one look for
// each axis). Goals: under 5 us an evaluation, under 1 s the search; the tracking pass as a
// whole is measured by bench/track_satellite (p99 under 1 ms), to which this adds.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "orbit/pass_search.h"
#include "satellite/orbit_target.h"

namespace {

using Clock = std::chrono::steady_clock;
using altaz::orbit::MeanElements;

constexpr double kEpoch = 2461398.5;  // 2026-12-24 0 h UTC
const altaz::orbit::SiteLocation kSite{-35.2809, 149.13, 0};  // the sample site

MeanElements Satellite(int i) {
  MeanElements m;
  m.epoch_jd = kEpoch - 1.5;
  m.bstar = 1e-4;
  m.inclination_deg = 30 + (i * 37) % 70;
  m.raan_deg = (i * 53) % 360;
  m.arg_perigee_deg = (i * 71) % 360;
  m.mean_anomaly_deg = (i * 97) % 360;
  if (i % 10 == 9) {  // one in ten high: a half-day orbit, eccentric
    m.eccentricity = 0.6;
    m.mean_motion_rev_day = 2.006;
  } else {
    m.eccentricity = 0.001 + 0.0005 * (i % 7);
    m.mean_motion_rev_day = 14.2 + 0.013 * i;
  }
  return m;
}

double EvaluationNs(MeanElements m) {
  altaz::orbit::Orbit orbit(m);
  constexpr int kCount = 200000;
  double sink = 0;
  const auto start = Clock::now();
  for (int i = 0; i < kCount; ++i) {
    const double jd = kEpoch + i * (1.0 / 86400);  // one a second, as a run asks
    sink += altaz::orbit::SatelliteSeen(orbit, kSite, jd).look.altitude_deg;
  }
  const double ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count() / kCount;
  if (sink == 12345.678) std::printf(" ");
  return ns;
}

}  // namespace

int main() {
  std::printf("one evaluation with look angles, near-earth: %.0f ns (goal < 5000)\n", EvaluationNs(Satellite(0)));
  std::printf("one evaluation with look angles, deep-space: %.0f ns (goal < 5000)\n", EvaluationNs(Satellite(9)));

  {
    altaz::orbit::Orbit orbit(Satellite(0));
    altaz::satellite::OrbitTarget target{&orbit, kSite, kEpoch};
    std::vector<double> us;
    double sink = 0;
    for (int i = 0; i < 100000; ++i) {
      const auto start = Clock::now();
      const double hours = i * 0.002 / 3600;  // a pass every 2 ms
      sink += target.At(hours)->altitude_deg + target.At(hours + 1e-7)->azimuth_deg;
      us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    std::sort(us.begin(), us.end());
    std::printf("model work of one tracking pass (both axes): median %.2f us, p99 %.2f us%s\n", us[us.size() / 2],
                us[us.size() * 99 / 100], sink == 1.5 ? " " : "");
  }

  std::vector<double> runs;
  std::size_t passes = 0;
  for (int run = 0; run < 5; ++run) {
    const auto start = Clock::now();
    passes = 0;
    for (int i = 0; i < 100; ++i) {
      altaz::orbit::Orbit orbit(Satellite(i));
      passes += altaz::orbit::FindPasses(orbit, kSite, kEpoch, kEpoch + 1, 10.0).passes.size();
    }
    runs.push_back(std::chrono::duration<double>(Clock::now() - start).count());
  }
  std::sort(runs.begin(), runs.end());
  std::printf("24-hour pass search, 100 satellites: %.3f s median of 5 (goal < 1), %zu passes\n", runs[2], passes);
  return 0;
}
