// The tracking step engine following a target that moves at 2 degrees per second in
// azimuth and 0.5 in altitude, on the simulated port with the real clock, for five
// seconds. Each pass computes the target for the present moment and makes one tracking
// step; nothing is written to the screen. Prints the pass time and how far the counted
// position lags the moving target when a pass ends.
#include <cmath>

#include "bench_support.h"
#include "drive/slew.h"
#include "drive/track_step.h"

namespace {

using altaz::bench::BenchRig;

constexpr double kAzRate = 2.0;    // degrees per second
constexpr double kAltRate = 0.5;   // degrees per second
constexpr double kRunSeconds = 5.0;

void Measure(bool realtime) {
  BenchRig rig(realtime);
  auto& sys = rig.sys;
  auto& m = sys.mount;
  auto& clock = *rig.clock;
  m.alt.ref = m.alt.position;
  m.az.ref = m.az.position;
  m.alt.steps_done = m.az.steps_done = 0;
  const double alt0 = m.alt.position, az0 = m.az.position;

  std::vector<double> pass_us, az_lag, alt_lag;
  long passes_with_steps = 0;
  bool fifo = false;
  {
    altaz::drive::MotionScope motion(sys);
    fifo = altaz::bench::RunningRealTime();
    const std::int64_t t0 = clock.MonotonicNanos();
    for (;;) {
      const std::int64_t start = clock.MonotonicNanos();
      const double t = static_cast<double>(start - t0) * 1e-9;
      if (t > kRunSeconds) break;
      m.alt.target = alt0 + kAltRate * t;
      m.az.target = az0 + kAzRate * t;
      std::size_t writes = rig.port.times.size();
      altaz::drive::TrackStep(sys);
      const std::int64_t end = clock.MonotonicNanos();
      if (rig.port.times.size() == writes) continue;  // the target had not yet moved a step
      ++passes_with_steps;
      pass_us.push_back(static_cast<double>(end - start) / 1000.0);
      const double t_end = static_cast<double>(end - t0) * 1e-9;
      az_lag.push_back(az0 + kAzRate * t_end - m.az.position);
      alt_lag.push_back(alt0 + kAltRate * t_end - m.alt.position);
    }
  }
  const double step = sys.drive.az.step_angle;
  std::printf("%-26s %s\n", realtime ? "real-time requested:" : "normal scheduling:",
              fifo ? "running SCHED_FIFO" : "running SCHED_OTHER");
  std::printf("  passes that stepped         %ld in %.0f s (track delays %d/%d units)\n", passes_with_steps,
              kRunSeconds, sys.drive.alt.track_delay, sys.drive.az.track_delay);
  std::printf("  pass time                   median %.0f us, p99 %.0f us, max %.0f us\n",
              altaz::bench::Quantile(pass_us, 0.5), altaz::bench::Quantile(pass_us, 0.99),
              altaz::bench::Max(pass_us));
  std::printf("  azimuth lag at pass end     median %.4f deg (%.2f steps), max %.4f deg\n",
              altaz::bench::Quantile(az_lag, 0.5), altaz::bench::Quantile(az_lag, 0.5) / step,
              altaz::bench::Max(az_lag));
  std::printf("  altitude lag at pass end    median %.4f deg (%.2f steps), max %.4f deg\n",
              altaz::bench::Quantile(alt_lag, 0.5), altaz::bench::Quantile(alt_lag, 0.5) / sys.drive.alt.step_angle,
              altaz::bench::Max(alt_lag));
  std::printf("  motor vs count              azimuth %ld / %d steps, lost %ld\n", rig.mount.low().position,
              static_cast<int>(m.az.steps_done), rig.mount.low().lost_steps + rig.mount.high().lost_steps);
}

}  // namespace

int main() {
  std::printf("track: a target at %.1f deg/s in azimuth and %.1f deg/s in altitude, 0.01 deg steps\n", kAzRate,
              kAltRate);
  Measure(false);
  Measure(true);
  return 0;
}
