// The cost of one body's place (the work of a tracking pass on the Moon or a planet): the
// ephemeris, the light time and ERFA's astrometry to the topocentric apparent place.
// Goal: under 50 us.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "astro/ephemeris.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kStart = 2461409.5;  // 2027-01-04 0 h UTC

void Measure(altaz::astro::Body body) {
  std::vector<double> us;
  double sink = 0;
  for (int i = 0; i < 20000; ++i) {
    const double jd = kStart + i * (0.05 / 86400);  // a pass every 50 ms
    const auto start = Clock::now();
    sink += altaz::astro::BodyPlaceAt(body, jd, -35.2809, 149.13, 600)->altitude;
    us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  std::sort(us.begin(), us.end());
  std::printf("%-8s place: median %.1f us, p99 %.1f us (goal < 50)%s\n",
              std::string(altaz::astro::BodyName(body)).c_str(), us[us.size() / 2], us[us.size() * 99 / 100],
              sink == 1.5 ? " " : "");
}

}  // namespace

int main() {
  for (const auto body : altaz::astro::kBodies) Measure(body);
  return 0;
}
