#include "drive/track_step.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>

#include "drive/port_output.h"
#include "drive/slew.h"

namespace altaz::drive {

namespace {

// The steps of this call from a signed count from the reference: the count's size comes
// from the step count (to - ref), its sign from the side of the reference the target is
// on. The direction follows the steps still owed, so a target across the reference takes
// the mount across it as well.
std::int32_t StepsOwed(std::int32_t count, double to, double ref, std::int32_t& done, int& dir, int positive_sign) {
  std::int64_t total = to - ref >= 0 ? std::int64_t{count} : -std::int64_t{count};
  std::int64_t owed = total - done;
  done = static_cast<std::int32_t>(total);
  if (owed != 0) dir = owed > 0 ? positive_sign : -positive_sign;
  std::int64_t size = std::llabs(owed);
  return size > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(size);
}

}  // namespace

void StartTrackingRun(MountState& mount) {
  mount.alt.ref = mount.alt.position;
  mount.az.ref = mount.az.position;
  mount.alt.steps_done = 0;
  mount.az.steps_done = 0;
}

void TrackStep(System& sys, const DuringDelay& during_steps) {
  auto& m = sys.mount;
  const auto& d = sys.drive;
  const bool windings_were_off = m.motors_off;
  m.motors_off = false;
  m.slew_mode = false;

  CountSteps(sys, Axis::Altitude, m.alt.ref, m.alt.target);
  std::int32_t& A = m.alt.steps_to_go;
  A = StepsOwed(m.alt.steps_to_go, m.alt.target, m.alt.ref, m.alt.steps_done, m.alt.dir, d.alt.sign);

  // Always the short way across north: a tracked object never jumps half a turn.
  if (std::fabs(m.az.target - m.az.position) > 180) {
    if (m.az.target > m.az.position) {
      m.az.target -= 360;
    } else {
      m.az.position -= 360;
      m.az.ref -= 360;
    }
  }
  CountSteps(sys, Axis::Azimuth, m.az.ref, m.az.target);
  std::int32_t& Z = m.az.steps_to_go;
  Z = StepsOwed(m.az.steps_to_go, m.az.target, m.az.ref, m.az.steps_done, m.az.dir, d.az.sign);
  const bool any_steps = A > 0 || Z > 0;
  // Real-time scheduling only while steps are made: most passes of a tracking run owe
  // none, and they should not pay two scheduler calls each.
  std::optional<MotionScope> motion;
  if (any_steps) motion.emplace(sys);

  // Spread the steps of the axis with more so that both arrive together: n - 1 alone,
  // then one together, as many times as the other axis has steps.
  if (A > 1 && Z > 1) {
    if (Z > A) {
      std::int32_t n = Z / A;
      if (n > 1) {
        for (std::int32_t i = 0; i < A; ++i) {
          for (std::int32_t j = 1; j < n; ++j) Step(sys, Axis::Azimuth, during_steps);
          StepBoth(sys, during_steps);
        }
        Z -= n * A;
        A = 0;
      }
    } else if (A > Z) {
      std::int32_t n = A / Z;
      if (n > 1) {
        for (std::int32_t i = 0; i < Z; ++i) {
          for (std::int32_t j = 1; j < n; ++j) Step(sys, Axis::Altitude, during_steps);
          StepBoth(sys, during_steps);
        }
        A -= n * Z;
        Z = 0;
      }
    }
  }
  while (A > 0 || Z > 0) {
    if (A > 0 && Z > 0) {
      StepBoth(sys, during_steps);
      --A, --Z;
      continue;
    }
    if (A > 0) {
      Step(sys, Axis::Altitude, during_steps);
      --A;
    }
    if (Z > 0) {
      Step(sys, Axis::Azimuth, during_steps);
      --Z;
    }
  }

  // The windings hold the mount from here on, even after a call of no steps.
  if (windings_were_off && !any_steps) Energise(sys);
  // The counted position, where the motors are: the reference plus the steps done. The
  // target itself can be up to half a step away, and a run that took it as the position
  // would hand that difference on to the next run as its reference.
  m.alt.position = m.alt.ref + m.alt.steps_done * d.alt.step_angle;
  m.az.position = m.az.ref + m.az.steps_done * d.az.step_angle;
}

bool CatchUpTrackStep(System& sys) {
  auto& m = sys.mount;
  const double to_alt = m.alt.target, to_az = m.az.target;
  const double from_alt = m.alt.position, from_az = m.az.position;
  const double alt_steps = sys.drive.alt.step_angle > 0 ? std::fabs(to_alt - from_alt) / sys.drive.alt.step_angle : 0;
  const double az_steps = sys.drive.az.step_angle > 0 ? std::fabs(to_az - from_az) / sys.drive.az.step_angle : 0;
  const double most = std::max(alt_steps, az_steps);
  const long pieces = std::max(1L, static_cast<long>(std::ceil(std::min(most, 1e9) / kCatchUpPieceSteps)));
  for (long k = 1; k <= pieces; ++k) {
    if (AbortRequested(sys)) return false;
    const double f = static_cast<double>(k) / static_cast<double>(pieces);
    m.alt.target = k == pieces ? to_alt : from_alt + (to_alt - from_alt) * f;
    m.az.target = k == pieces ? to_az : from_az + (to_az - from_az) * f;
    TrackStep(sys);
  }
  return true;
}

}  // namespace altaz::drive
