// A 5,000-step two-axis slew on the simulated port with the real clock, the Mount
// Position lines rewritten after every step and the fake terminal standing in for the
// screen. The same slew on the fake clock gives the programmed delay of every step; the
// figures compare the two. Goals: overhead median under 5 us, p99 lateness under 20 us,
// run-phase ratio 1.00 +/- 0.01, no interval shorter than programmed.
#include "bench_support.h"

#include "drive/slew.h"
#include "screen/screen.h"

namespace {

using altaz::bench::BenchRig;

constexpr long kSteps = 5000;

void Aim(altaz::System& sys) {
  sys.mount.alt.target = sys.mount.alt.position + kSteps * sys.drive.alt.step_angle;
  sys.mount.az.target = sys.mount.az.position + kSteps * sys.drive.az.step_angle;
}

// The programmed interval after each step write, in nanoseconds.
std::vector<std::int64_t> ProgrammedIntervals() {
  altaz::testing::Rig rig;
  rig.WriteDataFiles();
  rig.PrepareDrive();
  altaz::drive::Energise(rig.sys);
  rig.sys.mount.motors_off = false;
  std::size_t first = rig.fake.mount.writes().size();
  Aim(rig.sys);
  altaz::drive::SlewMount(rig.sys);
  const auto& w = rig.fake.mount.writes();
  std::vector<std::int64_t> out;
  for (std::size_t i = first; i + 1 < w.size(); ++i) out.push_back(w[i + 1].time_ns - w[i].time_ns);
  return out;
}

void Measure(bool realtime, const std::vector<std::int64_t>& programmed) {
  BenchRig rig(realtime);
  altaz::screen::RedrawScreen(rig.sys);
  rig.port.times.clear();
  Aim(rig.sys);
  bool fifo = false;
  {
    // The slew takes the same scope; holding it here lets the bench see what it got.
    altaz::drive::MotionScope motion(rig.sys);
    fifo = altaz::bench::RunningRealTime();
    altaz::drive::SlewMount(rig.sys);
  }
  const auto& t = rig.port.times;
  if (t.size() != programmed.size() + 1) {
    std::printf("  the real run made %zu writes, the programmed one %zu\n", t.size(), programmed.size() + 1);
    return;
  }
  const std::int64_t run_delay = *std::min_element(programmed.begin(), programmed.end());
  std::vector<double> over_us, ratio;
  double run_achieved = 0, run_programmed = 0;
  std::vector<double> run_ratio;
  for (std::size_t i = 0; i < programmed.size(); ++i) {
    double achieved = static_cast<double>(t[i + 1] - t[i]);
    double want = static_cast<double>(programmed[i]);
    over_us.push_back((achieved - want) / 1000.0);
    ratio.push_back(achieved / want);
    if (programmed[i] == run_delay) {
      run_achieved += achieved;
      run_programmed += want;
      run_ratio.push_back(achieved / want);
    }
  }
  std::printf("%-26s %s\n", realtime ? "real-time requested:" : "normal scheduling:",
              fifo ? "running SCHED_FIFO" : "running SCHED_OTHER");
  std::printf("  steps timed                 %zu (run phase %zu at %lld us)\n", programmed.size(), run_ratio.size(),
              static_cast<long long>(run_delay / 1000));
  std::printf("  overhead beyond programmed  median %.1f us, p99 %.1f us, max %.1f us\n",
              altaz::bench::Quantile(over_us, 0.5), altaz::bench::Quantile(over_us, 0.99),
              altaz::bench::Max(over_us));
  std::printf("  run phase achieved/programmed  total %.4f, median %.4f\n", run_achieved / run_programmed,
              altaz::bench::Quantile(run_ratio, 0.5));
  std::printf("  shortest interval / programmed %.4f\n", altaz::bench::Min(ratio));
  std::printf("  screen updates presented    %d\n", rig.terminal.presents);
  std::printf("  motors                      altitude %ld, azimuth %ld steps, lost %ld\n", rig.mount.high().position,
              rig.mount.low().position, rig.mount.high().lost_steps + rig.mount.low().lost_steps);
}

}  // namespace

int main() {
  std::printf("slew: %ld steps on each axis, simulated port, real clock, Alt/Az lines after every step\n", kSteps);
  auto programmed = ProgrammedIntervals();
  Measure(false, programmed);
  Measure(true, programmed);
  return 0;
}
