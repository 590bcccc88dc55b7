// The satellite tracking run on the real clock and the simulated port, timed pass by pass
// from the fake keyboard's key tests (the run tests the keyboard once per pass): the
// clock refresh with the Date & Times panel, the interpolation at the corrected clock,
// the centring offsets, the tracking step and the Alt/Az and RA/DEC panels. The panels go
// to the cell grid only, nothing reaches a terminal.
//
// 1. A slow pass (0.02 deg/s): the passes with no step due, whose p99 should stay well
//    under 1 ms (the time signal's 0.1 s window assumes passes under 0.2 s).
// 2. A 2 deg/s stretch in azimuth at track delay 20 (2 ms a step): how far the motors lag
//    behind the interpolated target at the end of each pass, in steps.
#include <chrono>
#include <cmath>
#include <ctime>
#include <cstdio>
#include <string>
#include <vector>

#include "astro/sky_clock.h"
#include "bench_support.h"
#include "satellite/track_satellite.h"

namespace {

using altaz::bench::BenchRig;

constexpr double kLeadSeconds = 1.5;  // from the start to the first prediction
constexpr int kEntries = 7;
constexpr double kEntrySeconds = 1.0;

// The local time of day now, in seconds with their fraction (the program's clock reads
// hundredths).
double SecondsOfDay() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t whole = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&whole, &local);
  const double fraction =
      std::chrono::duration<double>(now - std::chrono::system_clock::from_time_t(whole)).count();
  return local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec + fraction;
}

struct Result {
  std::vector<double> idle_us;      // passes with no step due
  std::vector<double> stepping_us;  // passes that stepped
  std::vector<double> lag_steps;    // azimuth lag behind the target at each pass end
  std::vector<double> path_lag_steps;  // the same behind the pass at the moment itself
  long lost = 0;
};

Result Measure(double az_rate, int track_delay) {
  BenchRig rig(false);
  auto& sys = rig.sys;
  auto& clock = *rig.clock;
  auto& d = sys.drive;
  d.alt.track_delay = d.az.track_delay = track_delay;
  d.alt.rate = d.az.rate = 5;  // the mount keeps up: no slew ahead
  d.fudge_factor = 1;
  rig.terminal.idle_poll_limit = 1L << 40;

  // Predictions from where the mount stands, so the first slew has nothing to do.
  altaz::astro::UpdateClock(sys);
  const double start = sys.clock.local_time + kLeadSeconds / 3600;
  const double az0 = sys.mount.az.position, alt0 = sys.mount.alt.position;
  std::string file = "01 Jan 2027  BENCHSAT\r\n";
  for (int k = 0; k < kEntries; ++k) {
    const int s = static_cast<int>(std::lround((start + k * kEntrySeconds / 3600) * 3600)) % 86400;
    char line[96];
    std::snprintf(line, sizeof line, "%d %d %d %.5f %.5f  x\r\n", s / 3600, s / 60 % 60, s % 60,
                  az0 + az_rate * k * kEntrySeconds, alt0);
    file += line;
  }
  // The whole seconds of the file put the first entry up to half a second from `start`.
  const double first = std::floor(start * 3600 + 0.5) / 3600;
  rig.dir.Write("SATBENCH.TXT", file);
  rig.terminal.Type("1\ry");

  Result r;
  altaz::satellite::TrackingRun run;
  std::int64_t last = 0;
  std::size_t last_writes = 0;
  bool auto_on = false;
  const auto& grid = sys.console.grid();
  rig.terminal.on_key_test = [&] {
    const std::int64_t now = clock.MonotonicNanos();
    const bool waiting = grid.at(3, 5).ch == 'S' && grid.at(13, 5).ch == 'p';  // "Satellite predicted"
    if (!auto_on && waiting) {
      rig.terminal.Type("A");
      auto_on = true;
    }
    const bool tracking = grid.at(3, 4).ch == 'B' && grid.at(4, 4).ch == 'u';  // "Busy tracking"
    if (!tracking) {
      last = 0;
      return;
    }
    const std::size_t writes = rig.port.times.size();
    if (last != 0) (writes == last_writes ? r.idle_us : r.stepping_us).push_back((now - last) / 1000.0);
    last_writes = writes;
    // Where the target is now and where the motors are.
    const double t = (sys.clock.local_time - first) * 3600 - run.time_offset * 3600;
    const double motor_az = 180 + rig.mount.low().position * d.az.step_angle;
    const double t_now = SecondsOfDay() - first * 3600;
    if (t > 0.5 && t < (kEntries - 1) * kEntrySeconds) {
      r.lag_steps.push_back((az0 + az_rate * t - motor_az) / d.az.step_angle);
      r.path_lag_steps.push_back((az0 + az_rate * t_now - motor_az) / d.az.step_angle);
    }
    last = clock.MonotonicNanos();
  };
  altaz::satellite::TrackSatellite(sys, run, altaz::satellite::PredictionFormat::kSat);
  r.lost = rig.mount.low().lost_steps + rig.mount.high().lost_steps;
  return r;
}

}  // namespace

int main() {
  std::printf("track_satellite: the tracking run's pass, real clock, simulated port, 0.01 deg steps\n");
  const Result slow = Measure(0.02, 40);
  std::printf("  slow pass, 0.02 deg/s:      %zu passes with no step due: median %.1f us, p99 %.1f us, max %.1f us\n",
              slow.idle_us.size(), altaz::bench::Quantile(slow.idle_us, 0.5), altaz::bench::Quantile(slow.idle_us, 0.99),
              altaz::bench::Max(slow.idle_us));
  std::printf("                              %zu passes that stepped: median %.1f us\n", slow.stepping_us.size(),
              altaz::bench::Quantile(slow.stepping_us, 0.5));
  const Result fast = Measure(2.0, 20);
  std::printf("  2 deg/s at track delay 20:  %zu passes; lag behind the target at pass end: median %.2f, p99 %.2f, "
              "max %.2f steps\n",
              fast.idle_us.size() + fast.stepping_us.size(), altaz::bench::Quantile(fast.lag_steps, 0.5),
              altaz::bench::Quantile(fast.lag_steps, 0.99), altaz::bench::Max(fast.lag_steps));
  std::printf("                              behind the pass at the moment itself (the clock reads hundredths): "
              "median %.2f, p99 %.2f, max %.2f steps\n",
              altaz::bench::Quantile(fast.path_lag_steps, 0.5), altaz::bench::Quantile(fast.path_lag_steps, 0.99),
              altaz::bench::Max(fast.path_lag_steps));
  std::printf("                              %zu passes stepped, median %.1f us; lost steps %ld / %ld\n",
              fast.stepping_us.size(), altaz::bench::Quantile(fast.stepping_us, 0.5), slow.lost, fast.lost);
  return 0;
}
