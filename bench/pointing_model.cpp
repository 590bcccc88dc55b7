// The pointing model's cost: one solve of the inverse (a true place to the mount's angles,
// Newton to 1e-6 degrees), which every target of a tracking pass makes, one forward place
// (every position shown or reported), and one fit from six alignment points (every sync).
// Goal: under 20 us a solve.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "astro/pointing_model.h"

namespace {

using Clock = std::chrono::steady_clock;

const altaz::ModelTerms kTerms{.alt_index = 0.6, .az_index = -1.1, .tilt_north = 0.41, .tilt_east = 1.13, .cone = 0.25,
                               .axis_skew = 0.05};

template <typename F>
void Measure(const char* what, const char* goal, int count, F f) {
  std::vector<double> ns;
  ns.reserve(count);
  double sink = 0;
  for (int i = 0; i < count; ++i) {
    const auto start = Clock::now();
    sink += f(i);
    ns.push_back(std::chrono::duration<double, std::nano>(Clock::now() - start).count());
  }
  std::sort(ns.begin(), ns.end());
  std::printf("%s: median %.0f ns, p99 %.0f ns%s%s\n", what, ns[ns.size() / 2], ns[ns.size() * 99 / 100], goal,
              sink == 1.5 ? " " : "");
}

}  // namespace

int main() {
  Measure("one solve (true place to mount angles)", " (goal < 20000)", 200000, [](int i) {
    const double alt = 20 + (i % 500) * 0.1, az = (i % 3600) * 0.1;
    return altaz::astro::MountFromSky(kTerms, alt, az).az;
  });
  Measure("one forward place (mount angles to true place)", "", 200000, [](int i) {
    return altaz::astro::SkyFromMount(kTerms, 20 + (i % 500) * 0.1, (i % 3600) * 0.1).alt;
  });
  std::vector<altaz::AlignmentPoint> points;
  for (int k = 0; k < 6; ++k) {
    altaz::AlignmentPoint p;
    p.mount_alt = 25 + 8 * k;
    p.mount_az = 60 * k + 10;
    const auto sky = altaz::astro::SkyFromMount(kTerms, p.mount_alt, p.mount_az);
    p.true_alt = sky.alt;
    p.true_az = sky.az;
    points.push_back(p);
  }
  Measure("one fit from six points", "", 2000, [&](int) { return altaz::astro::FitModel(points).cone; });
  return 0;
}
