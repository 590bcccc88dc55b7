// How the drive moves as a loaded motor needs it, on the fake clock (the programmed step
// delays, so the figures are exact and the same on every machine), with the test setup:
// 0.01 degree steps, slew delays 10 / 12 units, track delays 30 / 40, ramps of 20 steps
// from 4 times the slew delay. The motors are simulated with a pull-in rate of 400 and
// a pull-out rate of 1100 half-steps a second.
//
//   one-axis slew   a 140 degree azimuth-only slew: its time, and the steps lost
//   Q stop          a Q in the run of a 20/20 degree slew at full speed: the steps made
//                   after it and the steps lost
//   re-target       a new target 1.7 s into a 40/70 degree slew, back past the start on
//                   both axes: the time from it to the first azimuth step towards it, and
//                   to the arrival; and the same for a new target further on the same way
//                   (the first step after it, at speed)
#include <cmath>
#include <cstdio>

#include "drive/port_output.h"
#include "drive/slew.h"
#include "support/harness.h"

namespace {

using altaz::testing::Rig;

constexpr altaz::platform::MotorLimits kLoadedMotor{400, 1100};
constexpr std::uint8_t kPlainPhases[8] = {0x9, 0x8, 0xA, 0x2, 0x6, 0x4, 0x5, 0x1};

struct MotionRig {
  MotionRig() {
    rig.WriteDataFiles();
    rig.PrepareDrive();
    rig.fake.mount.set_limits(kLoadedMotor, kLoadedMotor);
    rig.fake.terminal.idle_poll_limit = 1'000'000;  // every step of a long slew tests the keys
    altaz::drive::Energise(rig.sys);
    rig.sys.mount.motors_off = false;
  }
  double Seconds() { return static_cast<double>(rig.fake.clock.MonotonicNanos()) * 1e-9; }
  long Lost() {
    rig.fake.clock.Advance(1'000'000'000);  // stand a second: a stop too abrupt shows
    return rig.fake.mount.high().lost_steps + rig.fake.mount.low().lost_steps;
  }
  Rig rig;
};

int PhaseOf(int nibble) {
  for (int i = 0; i < 8; ++i)
    if (kPlainPhases[i] == nibble) return i + 1;
  return 0;
}

// Monotonic time of the first azimuth (low nibble) step at or after `from_ns` whose
// phase moves by `dir`; 0 when there is none.
std::int64_t FirstAzimuthStep(const altaz::platform::SimulatedMount& mount, std::int64_t from_ns, int dir) {
  const auto& w = mount.writes();
  for (std::size_t i = 1; i < w.size(); ++i) {
    if (w[i].time_ns < from_ns) continue;
    int a = PhaseOf(w[i - 1].value & 0x0F), b = PhaseOf(w[i].value & 0x0F);
    if (a == 0 || b == 0 || a == b) continue;
    if (((b - a + 8) % 8 == 1 ? 1 : -1) == dir) return w[i].time_ns;
  }
  return 0;
}

void OneAxisSlew() {
  MotionRig r;
  auto& m = r.rig.sys.mount;
  m.alt.target = m.alt.position;
  m.az.target = m.az.position + 140;
  const double t0 = r.Seconds();
  altaz::drive::SlewMount(r.rig.sys);
  const double took = r.Seconds() - t0;
  std::printf("one-axis slew   140 deg of azimuth alone: %.2f s (%ld steps), lost %ld\n", took,
              r.rig.fake.mount.low().steps_up, r.Lost());
}

void QStop() {
  MotionRig r;
  auto& m = r.rig.sys.mount;
  m.alt.target = m.alt.position + 20;
  m.az.target = m.az.position + 20;
  long tests = 0, az_at_q = 0;
  auto& terminal = r.rig.fake.terminal;
  terminal.on_key_test = [&] {
    if (++tests == 500) {
      terminal.Type("q");
      az_at_q = r.rig.fake.mount.low().steps_up;
    }
  };
  altaz::drive::SlewMount(r.rig.sys);
  const long after = r.rig.fake.mount.low().steps_up - az_at_q;
  std::printf("Q stop          at full speed: %ld steps after the Q (ramp length %d), lost %ld\n", after,
              r.rig.sys.drive.az.ramp_steps, r.Lost());
}

void Retarget() {
  MotionRig r;
  auto& sys = r.rig.sys;
  auto& m = sys.mount;
  const double start_alt = m.alt.position, start_az = m.az.position;
  m.alt.target = start_alt + 40;
  m.az.target = start_az + 70;
  const double new_alt = start_alt - 2, new_az = start_az - 85;
  std::int64_t asked_ns = 0;
  const double t0 = r.Seconds();
  altaz::drive::SlewOptions options;
  // The newest target arrives 1.7 s in and goes to the slew under way.
  options.watch = [&]() -> altaz::drive::SlewRequest {
    if (asked_ns != 0 || r.Seconds() - t0 < 1.7) return altaz::drive::SlewRequest::GoOn();
    asked_ns = r.rig.fake.clock.MonotonicNanos();
    return altaz::drive::SlewRequest::NewTarget(new_alt, new_az);
  };
  altaz::drive::SlewMount(sys, options);
  const std::int64_t first = FirstAzimuthStep(r.rig.fake.mount, asked_ns, -1);
  const double latency = static_cast<double>(first - asked_ns) * 1e-9;
  const double arrival = static_cast<double>(r.rig.fake.clock.MonotonicNanos() - asked_ns) * 1e-9;
  std::printf("re-target       1.7 s into the slew: first step towards it after %.4f s, there after %.2f s, "
              "lost %ld, at %.2f/%.2f\n",
              latency, arrival, r.Lost(), m.alt.position, m.az.position);
}

void RetargetSameWay() {
  MotionRig r;
  auto& sys = r.rig.sys;
  auto& m = sys.mount;
  m.alt.target = m.alt.position + 20;
  m.az.target = m.az.position + 20;
  std::int64_t asked_ns = 0;
  const double t0 = r.Seconds();
  altaz::drive::SlewOptions options;
  options.watch = [&]() -> altaz::drive::SlewRequest {
    if (asked_ns != 0 || r.Seconds() - t0 < 1.0) return altaz::drive::SlewRequest::GoOn();
    asked_ns = r.rig.fake.clock.MonotonicNanos();
    return altaz::drive::SlewRequest::NewTarget(m.alt.target + 5, m.az.target + 4);
  };
  altaz::drive::SlewMount(sys, options);
  const std::int64_t first = FirstAzimuthStep(r.rig.fake.mount, asked_ns + 1, +1);
  std::printf("re-target       the same way 1 s into a 20/20 degree slew: next step after %.4f s (the step "
              "delay is %.4f s), lost %ld\n",
              static_cast<double>(first - asked_ns) * 1e-9, sys.drive.az.slew_delay * 1e-4, r.Lost());
}

}  // namespace

int main() {
  std::printf("motion: fake clock, test setup, motors with pull-in 400 and pull-out 1100 half-steps/s\n");
  OneAxisSlew();
  QStop();
  Retarget();
  RetargetSameWay();
  return 0;
}
