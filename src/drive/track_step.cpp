#include "drive/track_step.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <utility>
#include <optional>

#include "core/setup_files.h"
#include "drive/motion_core.h"
#include "drive/port_output.h"
#include "drive/azimuth.h"
#include "drive/slew.h"
#include "platform/terminal.h"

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

namespace {

// A call's counts: the steps owed to the targets on each axis (in steps_to_go) and their
// directions, the azimuth taken the short way across north. The windings are to be on and
// the steps at the track delays.
void CountOwedSteps(System& sys) {
  auto& m = sys.mount;
  const auto& d = sys.drive;
  m.motors_off = false;
  m.slew_mode = false;

  CountSteps(sys, Axis::Altitude, m.alt.ref, m.alt.target);
  m.alt.steps_to_go = StepsOwed(m.alt.steps_to_go, m.alt.target, m.alt.ref, m.alt.steps_done, m.alt.dir, d.alt.sign);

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
  m.az.steps_to_go = StepsOwed(m.az.steps_to_go, m.az.target, m.az.ref, m.az.steps_done, m.az.dir, d.az.sign);
}

// The counted position, where the motors are: the reference plus the steps done. The
// target itself can be up to half a step away, and a run that took it as the position
// would hand that difference on to the next run as its reference.
void SetCountedPosition(System& sys) {
  auto& m = sys.mount;
  m.alt.position = m.alt.ref + m.alt.steps_done * sys.drive.alt.step_angle;
  m.az.position = m.az.ref + m.az.steps_done * sys.drive.az.step_angle;
}

// The owed steps, made by the core. When the port goes away (or the program must end)
// in the middle of them, only those that went out count, so that the position saved next
// is where the motors are.
void MakeOwedSteps(System& sys, MoveHooks hooks) {
  auto& m = sys.mount;
  const auto& d = sys.drive;
  StepsMade made;
  const std::int32_t alt_owed = m.alt.steps_to_go, az_owed = m.az.steps_to_go;
  const int alt_sense = m.alt.dir == d.alt.sign ? 1 : -1;  // of the counts from the reference
  const int az_sense = m.az.dir == d.az.sign ? 1 : -1;
  try {
    MotionScope motion(sys);
    MakeTrackSteps(sys, hooks, made);
  } catch (...) {
    m.alt.steps_done -= alt_sense * (alt_owed - made.alt);
    m.az.steps_done -= az_sense * (az_owed - made.az);
    SetCountedPosition(sys);
    throw;
  }
}

// The longest the core sleeps while the target holds; a new path or a stop wakes it.
constexpr std::int64_t kHoldNs = 250'000'000;
// A step falls due a little after the target has crossed the half-step, so that the
// count has changed when the core looks.
constexpr std::int64_t kDueMarginNs = 20'000;

// When an axis's count to a target at `x` moving at `rate` (degrees per second) next
// changes: where (x - ref) / step_angle reaches the next half step in its direction.
std::int64_t StepDueAt(std::int64_t now, double x, double rate, double ref, double step_angle) {
  if (!(step_angle > 0) || rate == 0 || !std::isfinite(rate)) return INT64_MAX;
  const double u = (x - ref) / step_angle;
  const double boundary = rate > 0 ? std::floor(u + 0.5) + 0.5 : std::ceil(u - 0.5) - 0.5;
  const double seconds = (boundary - u) * step_angle / rate;
  if (!(seconds >= 0) || seconds * 1e9 > static_cast<double>(kHoldNs)) return INT64_MAX;
  return now + static_cast<std::int64_t>(seconds * 1e9) + kDueMarginNs;
}

// The core's side of a tracking run in its own thread: the target of the moment from the
// newest path, and the steps owed to it, until a stop is asked for. A long way (the first
// target, a target moved by hand) is gone one step of the longer axis at a time, so that a
// stop or a new path is heard after every step; between steps the core sleeps until the
// target has moved on by a step.
void FollowPath(System& sys) {
  auto& m = sys.mount;
  const auto& d = sys.drive;
  platform::MotionThread& thread = sys.platform.motion;
  platform::Clock& clock = sys.platform.clock;
  if (m.motors_off) Energise(sys);  // the windings hold the mount from here on
  m.motors_off = false;
  m.slew_mode = false;
  core::TrackPath path;
  bool have_path = false;
  for (;;) {
    if (sys.motion.TakeStop() != core::StopAsk::kNone) return;
    if (sys.motion.TakePath(path)) have_path = true;
    const std::int64_t now = clock.MonotonicNanos();
    core::TrackPath::Where where;
    if (!have_path || !path.At(now, where)) {
      thread.SleepUntil(now + kHoldNs);
      continue;
    }
    double alt = where.alt;
    double az = ShortWayAzimuth(m.az.position, where.az);
    const double alt_way = d.alt.step_angle > 0 ? std::fabs(alt - m.alt.position) / d.alt.step_angle : 0;
    const double az_way = d.az.step_angle > 0 ? std::fabs(az - m.az.position) / d.az.step_angle : 0;
    const double most = std::max(alt_way, az_way);
    if (most > 2 && std::isfinite(most)) {
      alt = m.alt.position + (alt - m.alt.position) / most;
      az = m.az.position + (az - m.az.position) / most;
    }
    m.alt.target = alt;
    m.az.target = az;
    CountOwedSteps(sys);
    if (m.alt.steps_to_go > 0 || m.az.steps_to_go > 0) {
      MakeOwedSteps(sys, nullptr);
      SetCountedPosition(sys);
      sys.motion.Publish(m);
      continue;
    }
    std::int64_t wake = now + kHoldNs;
    if (where.until_ns > now) wake = std::min(wake, where.until_ns);
    wake = std::min(wake, StepDueAt(now, m.alt.target, where.alt_rate, m.alt.ref, d.alt.step_angle));
    wake = std::min(wake, StepDueAt(now, m.az.target, where.az_rate, m.az.ref, d.az.step_angle));
    thread.SleepUntil(wake);
  }
}

}  // namespace

void TrackStep(System& sys, const DuringDelay& during_steps) {
  auto& m = sys.mount;
  const bool windings_were_off = m.motors_off;
  CountOwedSteps(sys);
  const bool any_steps = m.alt.steps_to_go > 0 || m.az.steps_to_go > 0;
  // The steps are the motion core's; the move marker goes down first, from here. Real-time
  // scheduling only while steps are made: most passes of a tracking run owe none, and
  // they should not pay two scheduler calls and a hand-over each.
  if (any_steps) {
    core::MarkMoveBegun(sys);
    TrackService service(sys, during_steps);
    RunMove(sys, core::MotionActivity::kTracking, service, [&sys](MoveHooks hooks) { MakeOwedSteps(sys, hooks); });
  }

  // The windings hold the mount from here on, even after a call of no steps.
  if (windings_were_off && !any_steps) Energise(sys);
  SetCountedPosition(sys);
}

TrackingRun::TrackingRun(System& sys, Options options) : sys_(sys), options_(std::move(options)) {}

TrackingRun::~TrackingRun() { move_.reset(); }

void TrackingRun::Pass(double alt, double az, const Ahead& ahead) {
  auto& m = sys_.mount;
  platform::MotionThread& thread = sys_.platform.motion;
  if (!thread.threaded()) {
    m.alt.target = alt;
    m.az.target = az;
    TrackStep(sys_, options_.during);
    return;
  }
  if (move_ && !move_->running()) End();  // the core's run ended of itself: what it threw
  if (!move_) {
    core::MarkMoveBegun(sys_);
    move_ = std::make_unique<BackgroundMove>(sys_, core::MotionActivity::kTracking, [this] { FollowPath(sys_); });
  }
  const std::int64_t now = sys_.platform.clock.MonotonicNanos();
  core::TrackPath path;
  path.Add(now, alt, az);
  if (ahead) {
    const SkyClock clock = sys_.clock;
    const SkyPosition sky = sys_.sky;
    for (int k = 1; k <= kTrackTargetsAhead; ++k) {
      const double asked = k * options_.ahead_step_s;
      double seconds = asked, a = 0, z = 0;
      sys_.clock.lead_s = seconds;
      if (!ahead(seconds, a, z) || !path.Add(now + static_cast<std::int64_t>(seconds * 1e9), a, z)) break;
      if (seconds < asked) break;
    }
    sys_.clock = clock;
    sys_.sky = sky;
  }
  sys_.motion.AskPath(path);
  thread.Wake();
  const std::int64_t until = now + options_.pass_ns;
  if (options_.serve) {
    options_.serve(until);
  } else {
    platform::InputWatch watch;
    watch.fds.push_back(thread.end_fd());
    sys_.console.WaitForKey(until, watch);
  }
}

bool TrackingRun::CatchUp(double alt, double az, const Ahead& ahead) {
  if (!sys_.platform.motion.threaded()) {
    sys_.mount.alt.target = alt;
    sys_.mount.az.target = az;
    return CatchUpTrackStep(sys_);
  }
  Pass(alt, az, ahead);
  return true;
}

void TrackingRun::Halt() {
  if (!move_ || !move_->running()) return;
  sys_.motion.AskStop(core::StopAsk::kWatch);
  sys_.platform.motion.Wake();
}

void TrackingRun::Retarget(double alt, double az) {
  if (!move_ || !move_->running()) return;
  core::TrackPath path;
  path.Add(sys_.platform.clock.MonotonicNanos(), alt, az);
  sys_.motion.AskPath(path);
  sys_.platform.motion.Wake();
}

void TrackingRun::End() {
  if (!move_) return;
  const std::unique_ptr<BackgroundMove> move = std::move(move_);
  move->End(core::StopAsk::kWatch);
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
