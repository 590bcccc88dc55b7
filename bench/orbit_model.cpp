// The orbit model's cost: one SGP4 evaluation with the site's look angles, for a low
// (near-earth) and a high (deep-space) orbit, and a 24-hour pass search for 100
// satellites over the sample site. Goals: under 5 us an evaluation, under 1 s the search.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "orbit/pass_search.h"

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
