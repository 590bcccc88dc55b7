// Step timing on the real clock: 2,000 altitude steps at a slew delay of 10 units
// (1 ms) on the simulated port. Prints how the achieved intervals between port writes
// compare with the programmed one. Goals: median ratio 1.00 +/- 0.01, no interval
// shorter than programmed, p99 lateness under 20 microseconds.
#include "bench_support.h"

#include "drive/slew.h"

namespace {

using altaz::bench::BenchRig;

constexpr int kSteps = 2000;
constexpr int kDelayUnits = 10;

void Measure(bool realtime) {
  BenchRig rig(realtime);
  auto& sys = rig.sys;
  sys.drive.alt_slew_delay = kDelayUnits;
  sys.mount.slew_mode = true;
  bool fifo = false;
  {
    altaz::drive::MotionScope motion(sys);
    fifo = altaz::bench::RunningRealTime();
    for (int i = 0; i < kSteps; ++i) altaz::drive::StepAltitude(sys);
  }
  const auto& t = rig.port.times;
  const double programmed = kDelayUnits * altaz::drive::kDelayUnitNs;
  std::vector<double> ratio, late_us;
  for (std::size_t i = 1; i < t.size(); ++i) {
    double interval = static_cast<double>(t[i] - t[i - 1]);
    ratio.push_back(interval / programmed);
    late_us.push_back((interval - programmed) / 1000.0);
  }
  std::printf("%-26s %s\n", realtime ? "real-time requested:" : "normal scheduling:",
              fifo ? "running SCHED_FIFO" : "running SCHED_OTHER");
  std::printf("  intervals measured          %zu of %d us programmed\n", ratio.size(),
              static_cast<int>(programmed / 1000));
  std::printf("  median achieved/programmed  %.4f\n", altaz::bench::Quantile(ratio, 0.5));
  std::printf("  shortest / programmed       %.4f\n", altaz::bench::Min(ratio));
  std::printf("  lateness p50 / p99 / max    %.1f / %.1f / %.1f us\n", altaz::bench::Quantile(late_us, 0.5),
              altaz::bench::Quantile(late_us, 0.99), altaz::bench::Max(late_us));
}

}  // namespace

int main() {
  std::printf("step_timing: %d steps at %d delay units on the simulated port, real clock\n", kSteps, kDelayUnits);
  Measure(false);
  Measure(true);
  return 0;
}
