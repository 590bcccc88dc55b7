#include "drive/track_step.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>

#include "core/setup_files.h"
#include "drive/motion_core.h"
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

// How often the main thread looks at the work it does while the core makes a call's
// steps in its own thread (a key and the move's end wake it at once).
constexpr std::int64_t kPassNs = 33'000'000;
constexpr std::int64_t kServePassNs = 2'000'000;

// The main thread's side of a tracking step: the caller's work (a client served, the
// screen handed on), inside each step's delay in one thread, beside the steps in two.
class TrackService : public MoveService {
 public:
  TrackService(System& sys, const DuringDelay& during) : sys_(sys), during_(during) {}
  void DuringStep() override {
    if (during_) during_();
  }
  void Pass(int) override {
    const std::int64_t now = sys_.platform.clock.MonotonicNanos();
    if (!during_) {
      sys_.platform.motion.WaitForEnd(now + kPassNs);
      return;
    }
    // The caller's work is to be done by this moment (as by a step's delay's end).
    sys_.mount.step_delay_end_ns = now + kServePassNs;
    during_();
  }

 private:
  System& sys_;
  const DuringDelay& during_;
};

// The steps of one call that went out, per axis.
struct StepsMade {
  std::int32_t alt = 0;
  std::int32_t az = 0;
};

// The steps of one call, as the motion core makes them: the axis with more spread so
// that both arrive together (n - 1 alone, then one together, as many times as the other
// axis has steps), then what is left. `made` counts each step once its write is done.
void MakeTrackSteps(System& sys, MoveHooks hooks, StepsMade& made) {
  auto& m = sys.mount;
  std::int32_t& A = m.alt.steps_to_go;
  std::int32_t& Z = m.az.steps_to_go;
  // Two pointers: the call allocates nothing.
  const DuringDelay during = [&sys, hooks] {
    sys.motion.Publish(sys.mount);
    if (hooks) hooks->DuringStep();
  };
  const auto alt_step = [&sys, &during, &made] {
    Step(sys, Axis::Altitude, during);
    ++made.alt;
  };
  const auto az_step = [&sys, &during, &made] {
    Step(sys, Axis::Azimuth, during);
    ++made.az;
  };
  const auto both_step = [&sys, &during, &made] {
    StepBoth(sys, during);
    ++made.alt;
    ++made.az;
  };
  if (A > 1 && Z > 1) {
    if (Z > A) {
      std::int32_t n = Z / A;
      if (n > 1) {
        for (std::int32_t i = 0; i < A; ++i) {
          for (std::int32_t j = 1; j < n; ++j) az_step();
          both_step();
        }
        Z -= n * A;
        A = 0;
      }
    } else if (A > Z) {
      std::int32_t n = A / Z;
      if (n > 1) {
        for (std::int32_t i = 0; i < Z; ++i) {
          for (std::int32_t j = 1; j < n; ++j) alt_step();
          both_step();
        }
        A -= n * Z;
        Z = 0;
      }
    }
  }
  while (A > 0 || Z > 0) {
    if (A > 0 && Z > 0) {
      both_step();
      --A, --Z;
      continue;
    }
    if (A > 0) {
      alt_step();
      --A;
    }
    if (Z > 0) {
      az_step();
      --Z;
    }
  }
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
  // The steps are the motion core's; the move marker goes down first, from here. Real-time
  // scheduling only while steps are made: most passes of a tracking run owe none, and
  // they should not pay two scheduler calls and a hand-over each.
  if (any_steps) {
    core::MarkMoveBegun(sys);
    TrackService service(sys, during_steps);
    StepsMade made;
    const std::int32_t alt_owed = A, az_owed = Z;
    const int alt_sense = m.alt.dir == d.alt.sign ? 1 : -1;  // of the counts from the reference
    const int az_sense = m.az.dir == d.az.sign ? 1 : -1;
    try {
      RunMove(sys, core::MotionActivity::kTracking, service, [&sys, &made](MoveHooks hooks) {
        MotionScope motion(sys);
        MakeTrackSteps(sys, hooks, made);
      });
    } catch (...) {
      // The port went away (or the program must end) in the middle of the steps: only
      // those that went out count, so that the position saved next is where the motors are.
      m.alt.steps_done -= alt_sense * (alt_owed - made.alt);
      m.az.steps_done -= az_sense * (az_owed - made.az);
      m.alt.position = m.alt.ref + m.alt.steps_done * d.alt.step_angle;
      m.az.position = m.az.ref + m.az.steps_done * d.az.step_angle;
      throw;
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
