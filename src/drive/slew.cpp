#include "drive/slew.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <optional>

#include "astro/pointing_model.h"
#include "core/key_input.h"
#include "core/setup_files.h"
#include "drive/late_step.h"
#include "drive/motion_core.h"
#include "drive/port_output.h"
#include "platform/terminal.h"

namespace altaz::drive {

namespace {

namespace key = platform::key;

// round(|to - from| / step_angle), halves away from zero, kept within 32 bits.
std::int32_t StepCount(double from, double to, double step_angle) {
  if (!(step_angle > 0)) return 0;
  double n = std::round(std::fabs(to - from) / step_angle);
  if (std::isnan(n)) return 0;
  if (n >= static_cast<double>(INT32_MAX)) return INT32_MAX;
  return static_cast<std::int32_t>(n);
}

int Saturated(std::int64_t units) { return static_cast<int>(std::clamp<std::int64_t>(units, INT_MIN, INT_MAX)); }

int Faster(int delay, int increment) { return Saturated(std::int64_t{delay} - increment); }
int Slower(int delay, int increment) { return Saturated(std::int64_t{delay} + increment); }

}  // namespace

// The test asks the terminal itself, so that no screen update lands between a delay's
// end and the next step.
bool AbortRequested(System& sys) {
  if (!sys.platform.terminal.KeyWaiting()) return false;
  const std::uint8_t k = core::ReadKeyIntoKey(sys).code;
  return k == 'Q' || k == 'q';
}

namespace {

// Every way out of a ramped move, an abort or an error included, puts the slew delay
// back at the run speed the move started from.
class DelayRestored {
 public:
  DelayRestored(int& delay, const int& run_delay) : delay_(delay), run_delay_(run_delay) {}
  ~DelayRestored() { delay_ = run_delay_; }
  DelayRestored(const DelayRestored&) = delete;
  DelayRestored& operator=(const DelayRestored&) = delete;

 private:
  int& delay_;
  const int& run_delay_;
};

enum class StepKind { Altitude, Azimuth, Both };
void CountedStep(System& sys, StepKind kind, MoveHooks hooks);
void MoveCount(System& sys, Axis axis);
void ApplyRoute(System& sys, AzimuthRoute route);

// Why a slew is stopping, once a stop has been asked for.
enum class StopCause { kNone, kKey, kWatch, kSignal };

// A ramped phase of a slew: the delay it runs on and how it changes. Two shapes:
//
//   common  both axes step together on one delay (`lead` is Both); the ramp-down
//           counts on `down_length` and comes before each step
//   lead    one axis (`lead`) ramps alone; the other, if it has steps, moves with it
//           in a both-axes step spread evenly over the lead's steps (`follow_total`
//           of `lead_total`), so its rate is a steady fraction of the lead's and its
//           last step comes with the lead's last; the ramp comes after each step
struct RampedPhase {
  StepKind lead = StepKind::Both;
  std::int32_t* count = nullptr;      // the count the ramp-down watches (the lead's)
  std::int32_t* follower = nullptr;   // the other count, lead phases only; else null
  int delay = 0;                      // the delay of the next step, in units
  int start = 0;                      // the delay the ramp starts from
  int run = 0;                        // the run delay it ramps up to
  int increment = 1;
  int down_length = 1;                // ramp length
  int track = 0;                      // the track delay a stop ramps down to
  bool ramping = true;                // still ramping up
  std::int32_t up_left = INT32_MAX;   // ramp-up steps left before it is cut (common)
  std::int64_t lead_total = 0, follow_total = 0, spread = 0;  // the follower's spread
  std::int64_t since_follow = 0;      // lead steps since the follower's last step
};

// The steps of one slew between its counting and its end, as the motion core makes
// them. What it hears (Q, a signal, a watch's stop or new target) comes through the
// motion link; in one thread the hooks give the main thread its moments first.
class Slew {
 public:
  Slew(System& sys, AzimuthRoute route, MoveHooks hooks)
      : sys_(sys), m_(sys.mount), d_(sys.drive), A_(m_.alt.steps_to_go), Z_(m_.az.steps_to_go),
        Sa_(m_.alt.run_delay), Sz_(m_.az.run_delay), route_(route), hooks_(hooks) {}

  SlewEnd Run() {
    // Each pass plans from rest: the first, and one after a stop that a new target
    // needed. A new target that the slew can take at speed is taken inside the pass.
    for (;;) {
      PlanFromRest();
      if (stop_taken_) break;
      // A new target that came with the last steps (the finish's both-axes steps look
      // at nothing) is planned as any other.
      if (!replan_ && new_target_ && stop_ == StopCause::kNone) {
        replan_ = true;
        replan_target_ = TakeNewTarget();
      }
      if (!replan_) break;
      replan_ = false;
      stopping_ = false;
      Recount(*replan_target_);
    }
    if (!stop_taken_) return SlewEnd::kArrived;  // a stop asked with the last step came too late
    return stop_ == StopCause::kWatch ? SlewEnd::kStoppedByWatch : SlewEnd::kStoppedByKey;
  }

 private:
  void PlanFromRest() {
    bool short_move = A_ <= 2LL * d_.alt.ramp_steps && Z_ <= 2LL * d_.az.ramp_steps;
    if (!short_move) {
      if (!Equalise()) return;
      if (A_ == Z_) {
        if (!CommonRamp()) return;
      } else if (!RatioRun()) {
        return;
      }
    }
    Finish();
  }

  // --- what the keyboard, the watch and the signals ask for -----------------------------

  enum class Asked { kNothing, kStop, kNewTarget };

  // The test before a step: a stop already under way hears nothing more.
  Asked Poll() {
    if (stopping_) return Asked::kNothing;
    if (stop_ == StopCause::kNone) {
      if (hooks_) hooks_->BeforeStopTest();  // one thread: the key test is made here
      TakeAsked();
    }
    if (stop_ != StopCause::kNone) return Asked::kStop;
    if (new_target_) return Asked::kNewTarget;
    return Asked::kNothing;
  }

  // At the track speed a stop is at once, and a new target is planned from here.
  bool TrackSpeedGoesOn() {
    switch (Poll()) {
      case Asked::kNothing: return true;
      case Asked::kStop:
        stop_taken_ = true;
        return false;
      case Asked::kNewTarget:
        replan_ = true;
        replan_target_ = TakeNewTarget();
        return false;
    }
    return true;
  }

  SlewRequest TakeNewTarget() {
    SlewRequest r = *new_target_;
    new_target_.reset();
    return r;
  }

  // What the main thread has asked for since the last look: a stop (the first stands),
  // and a new target while no stop is asked for.
  void TakeAsked() {
    if (stop_ == StopCause::kNone) {
      switch (sys_.motion.TakeStop()) {
        case core::StopAsk::kNone: break;
        case core::StopAsk::kKey: stop_ = StopCause::kKey; break;
        case core::StopAsk::kWatch: stop_ = StopCause::kWatch; break;
        case core::StopAsk::kSignal: stop_ = StopCause::kSignal; break;
      }
    }
    double alt = 0, az = 0;
    if (sys_.motion.TakeTarget(alt, az) && stop_ == StopCause::kNone) {
      const SlewRequest r = SlewRequest::NewTarget(alt, az);
      if (stopping_) {
        replan_target_ = r;  // the newest target is the one planned after the stop
      } else {
        new_target_ = r;
      }
    }
  }

  // A counted step; what was asked meanwhile is taken before the next. In a ramped phase
  // its write time is checked inside its delay (CheckLate).
  void Step(StepKind kind) {
    if (!ramped_) {
      CountedStep(sys_, kind, hooks_);
    } else {
      step_kind_ = kind;
      // Only `this` is taken, so the call allocates nothing.
      const DuringDelay during = [this] {
        if (step_kind_ != StepKind::Azimuth) MoveCount(sys_, Axis::Altitude);
        if (step_kind_ != StepKind::Altitude) MoveCount(sys_, Axis::Azimuth);
        sys_.motion.Publish(m_);
        if (hooks_) hooks_->DuringStep();
        CheckLate();
      };
      switch (kind) {
        case StepKind::Altitude: drive::Step(sys_, Axis::Altitude, during); break;
        case StepKind::Azimuth: drive::Step(sys_, Axis::Azimuth, during); break;
        case StepKind::Both: drive::StepBoth(sys_, during); break;
      }
    }
    TakeAsked();
  }

  // A step of a ramped phase so late that the motor may have stalled (LateStepWatch): the
  // step's delay becomes the ramp's start delay and the ramp begins again from there
  // (within the ramp-down, or during a stop, it only slows from there).
  void CheckLate() {
    RampedPhase& p = *ramped_;
    if (!late_.Stalled(sys_, p.delay, p.start)) return;
    p.delay = p.start;
    SetBothDelays(p.delay);
    if (stopping_) return;
    if (p.lead == StepKind::Both) {
      // Up again as far as the steps left allow before the ramp-down.
      p.ramping = p.down_length < *p.count;
      p.up_left = p.ramping ? *p.count - p.down_length : 0;
    } else {
      p.ramping = p.down_length <= *p.count;
    }
  }

  void StepAltitude() { Step(StepKind::Altitude); }
  void StepAzimuth() { Step(StepKind::Azimuth); }
  void StepBoth() { Step(StepKind::Both); }

  // The counts and directions from where the mount is to a new target, with the slew's
  // route rule; target_alt and target_az become the new target.
  void Recount(const SlewRequest& r) {
    m_.alt.target = r.alt;
    m_.az.target = r.az;
    CountSteps(sys_, Axis::Altitude, m_.alt.position, m_.alt.target);
    ApplyRoute(sys_, route_);
    CountSteps(sys_, Axis::Azimuth, m_.az.position, m_.az.target);
  }

  // --- the phases at the track speed ------------------------------------------------------

  // A count within a quarter of the other: the larger is brought down to it, alone and
  // at the track speed, so that the rest can share one ramp.
  bool Equalise() {
    if (Z_ > A_ && A_ > 0.75 * Z_) {
      m_.slew_mode = false;
      while (Z_ > A_) {
        if (!TrackSpeedGoesOn()) return false;
        StepAzimuth();
      }
    } else if (A_ > Z_ && Z_ > 0.75 * A_) {
      m_.slew_mode = false;
      while (A_ > Z_) {
        if (!TrackSpeedGoesOn()) return false;
        StepAltitude();
      }
    }
    return true;
  }

  // What is left, at the track speeds: together while both have steps, then alone.
  void Finish() {
    m_.slew_mode = false;
    while (A_ > 0 || Z_ > 0) {
      if (A_ > 0 && Z_ > 0) {
        StepBoth();
        continue;
      }
      if (!TrackSpeedGoesOn()) return;
      if (A_ > 0) StepAltitude();
      if (Z_ > 0) StepAzimuth();
    }
  }

  // --- the ramped phases ------------------------------------------------------------------

  // Both axes together on one delay, the slower axis's run delay:
  //
  //   delay
  //   S*F |*                                   *      one '*' per step; the delay
  //       | *                                 *       falls by I per step to S,
  //       |  *                               *        runs, and rises by I per
  //     S |   * * * * * * * * * * * * * * * *         step over the last R steps
  //       +------------------------------------ steps
  //         ramp-up        run        ramp-down
  //
  // A ramp-up that would need more steps than the move has is cut at half the move and
  // mirrored, so that the move ends on its count no faster than it started:
  //
  //   S*F |*                 *
  //       |  *             *
  //       |    *  *  *  *        (u = count div 2 steps down, the rest back up)
  //       +---------------------
  bool CommonRamp() {
    const bool alt_slower = Sa_ > Sz_;
    const bool alt_longer = d_.alt.ramp_steps > d_.az.ramp_steps;
    // When the altitude motor is the slower, the longer ramp with its own factor; else
    // the shorter (the altitude's when the two are equal).
    const Axis slower = alt_slower ? Axis::Altitude : Axis::Azimuth;
    const AxisSetup& ramp = (alt_slower ? alt_longer : !alt_longer) ? d_.alt : d_.az;
    RampedPhase p;
    p.lead = StepKind::Both;
    p.count = &m_.at(slower).steps_to_go;
    // The ramp-down counts on the slower axis's ramp length.
    p.down_length = d_.at(slower).ramp_steps;
    p.run = alt_slower ? Sa_ : Sz_;
    p.track = std::max(d_.alt.track_delay, d_.az.track_delay);
    p.delay = p.start = RampStartDelay(p.run, ramp.ramp_factor);
    p.increment = RampIncrement(p.delay, p.run, ramp.ramp_steps);
    m_.at(slower).ramp_increment = p.increment;
    // Steps the ramp-up makes before its delay is back at the run delay.
    std::int64_t above = std::int64_t{p.delay} - p.run;
    std::int64_t up_steps = above > 0 ? (above + p.increment - 1) / p.increment : 1;
    if (up_steps > *p.count) {
      p.up_left = *p.count / 2;
      p.down_length = INT32_MAX;  // every step after the cut slows
      if (p.up_left == 0) p.ramping = false;
    }
    return RunRamped(p);
  }

  // Unequal counts: the axis with fewer steps moves with the other, which alone is
  // ramped; the first part brings the ratio to at least 2. With one axis at most one
  // step, that axis waits and the other runs ramped alone.
  bool RatioRun() {
    if (Z_ > A_ && A_ > 0.5 * Z_) {
      m_.slew_mode = false;
      while (A_ > Z_ / 2) {
        if (!TrackSpeedGoesOn()) return false;
        StepAltitude();
      }
    } else if (A_ > Z_ && Z_ > 0.5 * A_) {
      m_.slew_mode = false;
      while (Z_ > A_ / 2) {
        if (!TrackSpeedGoesOn()) return false;
        StepAzimuth();
      }
    }
    const bool alt_leads = A_ > Z_;
    if ((alt_leads ? A_ : Z_) <= 1) return true;
    RampedPhase p = LeadPhase(alt_leads);
    // A single step of the other axis is left to the finish, at the track speed.
    if (*p.follower <= 1) p.follow_total = 0;
    return RunRamped(p);
  }

  RampedPhase LeadPhase(bool alt_leads) {
    RampedPhase p;
    const Axis lead = alt_leads ? Axis::Altitude : Axis::Azimuth;
    const AxisSetup& a = d_.at(lead);
    p.lead = alt_leads ? StepKind::Altitude : StepKind::Azimuth;
    p.count = &m_.at(lead).steps_to_go;
    p.follower = &m_.at(alt_leads ? Axis::Azimuth : Axis::Altitude).steps_to_go;
    p.run = alt_leads ? Sa_ : Sz_;
    p.track = a.track_delay;
    p.down_length = a.ramp_steps;
    p.delay = p.start = RampStartDelay(p.run, a.ramp_factor);
    p.increment = RampIncrement(p.delay, p.run, p.down_length);
    m_.at(lead).ramp_increment = p.increment;
    p.lead_total = *p.count;
    p.follow_total = *p.follower;
    return p;
  }

  // The steps of a ramped phase until its count is made or a stop ends it; false when
  // the slew is to end or to be planned again from rest.
  bool RunRamped(RampedPhase& p) {
    m_.slew_mode = true;
    SetBothDelays(p.delay);
    ramped_ = &p;
    late_.Reset();  // the first step comes from whatever went before
    struct Unset {
      RampedPhase*& phase;
      ~Unset() { phase = nullptr; }
    } unset{ramped_};
    while (*p.count > 0) {
      const bool common = p.lead == StepKind::Both;
      switch (Poll()) {
        case Asked::kNothing: break;
        case Asked::kStop:
          stop_taken_ = true;
          if (!BeginStop(p)) return false;
          break;
        case Asked::kNewTarget:
          if (!TakeAtSpeed(p)) return false;
          if (*p.count == 0) return true;
          break;
      }
      if (common && !p.ramping && p.down_length >= *p.count) SetBothDelays(p.delay = Slower(p.delay, p.increment));
      bool both = common;
      if (!common && p.follow_total > 0) {
        both = p.spread < p.follow_total && *p.follower > 0;
        p.spread = (p.spread + p.follow_total) % p.lead_total;
        p.since_follow = both ? 1 : p.since_follow + 1;
      }
      Step(both ? StepKind::Both : p.lead);
      if (common) {
        if (p.ramping && --p.up_left >= 0) {
          SetBothDelays(p.delay = Faster(p.delay, p.increment));
          if (p.delay <= p.run || p.up_left == 0) {
            p.ramping = false;
            if (p.delay <= p.run) SetBothDelays(p.delay = p.run);
          }
        }
      } else {
        // Within the ramp-down it only slows, even when a new target cut the move short
        // in the middle of its ramp-up.
        if (p.down_length > *p.count) p.ramping = false;
        if (p.ramping && p.delay > p.run) {
          p.delay = Faster(p.delay, p.increment);
          if (p.delay <= p.run) {
            p.ramping = false;
            p.delay = p.run;
          }
        }
        if (p.down_length > *p.count) p.delay = Slower(p.delay, p.increment);
        SetBothDelays(p.delay);  // a both-axes step waits the lead's delay
      }
    }
    if (stopping_) return false;
    return true;
  }

  // Steps a stop from the delay of the next step needs: the last of them at the track
  // delay or slower, and never more than the ramp length. 0 at the track speed or slower.
  static std::int32_t StopSteps(const RampedPhase& p) {
    if (p.delay >= p.track) return 0;
    std::int64_t needed = (std::int64_t{p.track} - p.delay + p.increment - 1) / p.increment;
    if (p.lead != StepKind::Both) ++needed;  // its ramp comes after the step
    return static_cast<std::int32_t>(std::min<std::int64_t>(needed, std::max(p.down_length, 1)));
  }

  // Makes the rest of the phase its ramp-down: the count cut to the steps a stop needs
  // (the follower's to the steps it makes in them), every step from here slower.
  // False when no step is needed: the stop is at once.
  bool BeginStop(RampedPhase& p) {
    const std::int32_t steps = StopSteps(p);
    if (steps == 0) return false;
    stopping_ = true;
    p.ramping = false;
    if (*p.count > steps) {
      if (p.follower && p.follow_total > 0) {
        // The follower keeps its rhythm: it makes the both-axes steps that fall in the
        // steps that are left.
        std::int64_t spread = p.spread;
        std::int32_t made = 0;
        for (std::int32_t i = 0; i < steps; ++i) {
          if (spread < p.follow_total) ++made;
          spread = (spread + p.follow_total) % p.lead_total;
        }
        *p.follower = std::min(*p.follower, made);
      } else if (p.follower) {
        *p.follower = 0;  // its single step is not made
      }
      *p.count = steps;
      if (p.lead == StepKind::Both) *(p.count == &A_ ? &Z_ : &A_) = steps;
    }
    if (p.lead == StepKind::Both) p.down_length = INT32_MAX;
    return true;
  }

  // A new target while a ramped phase runs. Taken at speed when the moving axes keep
  // their directions and the phase keeps its shape (both axes together with counts
  // within a quarter of each other; or the same lead with the follower's share at most
  // half and within a quarter of what it was); otherwise the phase ramps down first and
  // the slew is planned again from rest where it stopped. False when the phase is to
  // end so.
  bool TakeAtSpeed(RampedPhase& p) {
    const SlewRequest r = TakeNewTarget();
    const std::int32_t old_A = A_, old_Z = Z_;
    const int old_alt_dir = m_.alt.dir, old_az_dir = m_.az.dir;
    const bool alt_moving = p.lead != StepKind::Azimuth || p.follow_total > 0;
    const bool az_moving = p.lead != StepKind::Altitude || p.follow_total > 0;
    Recount(r);
    const bool alt_keeps = !alt_moving || (A_ > 0 && m_.alt.dir == old_alt_dir);
    const bool az_keeps = !az_moving || (Z_ > 0 && m_.az.dir == old_az_dir);
    bool fits = alt_keeps && az_keeps;
    if (fits && p.lead == StepKind::Both) {
      const std::int32_t fewer = std::min(A_, Z_), more = std::max(A_, Z_);
      fits = fewer > 0.75 * more && fewer >= StopSteps(p);
      // Together for the smaller count, ramping down on it; the rest of the other at the
      // track speed in the finish. A ramp-up that has no room left stops there.
      if (fits) {
        p.count = A_ <= Z_ ? &A_ : &Z_;
        if (*p.count <= p.down_length) p.ramping = false;
      }
    } else if (fits) {
      const bool alt_leads = p.lead == StepKind::Altitude;
      const std::int32_t lead = alt_leads ? A_ : Z_, follow = alt_leads ? Z_ : A_;
      const double old_share = p.follow_total > 0 ? static_cast<double>(p.follow_total) / p.lead_total : 0;
      const double share = lead > 0 ? static_cast<double>(follow) / lead : 1;
      fits = lead >= StopSteps(p) && share <= 0.5 && std::fabs(share - old_share) <= 0.25;
      if (fits) {
        p.lead_total = lead;
        p.follow_total = follow <= 1 && old_share == 0 ? 0 : follow;
        p.spread = FollowerSpread(p);
      }
    }
    if (fits) return true;
    // Back to the old counts and directions, ramp down, and plan again from rest.
    A_ = old_A, Z_ = old_Z;
    m_.alt.dir = old_alt_dir, m_.az.dir = old_az_dir;
    replan_ = true;
    replan_target_ = r;
    if (!BeginStop(p)) return false;
    return true;
  }

  // The spread that makes the follower's next step come one new spacing (lead steps per
  // follower step, at the new counts) after its last, less the lead steps made since:
  // its step rate goes on from where it was, changed only by the new spacing, never by
  // two steps together. The next follower step comes when the spread is below its count,
  // that is after ceil((lead_total - spread) / follow_total) lead steps.
  static std::int64_t FollowerSpread(const RampedPhase& p) {
    if (p.lead_total <= 0 || p.follow_total <= 0) return 0;
    const std::int64_t spacing = p.lead_total / p.follow_total;  // at least 2: a share of at most half
    const std::int64_t wait = std::clamp<std::int64_t>(
        std::llround(static_cast<double>(p.lead_total) / p.follow_total) - p.since_follow, 0, spacing - 1);
    return wait == 0 ? 0 : p.lead_total - wait * p.follow_total;
  }

  void SetBothDelays(int delay) { d_.alt.slew_delay = d_.az.slew_delay = delay; }

  System& sys_;
  MountState& m_;
  DriveSetup& d_;
  std::int32_t& A_;
  std::int32_t& Z_;
  const int Sa_;
  const int Sz_;
  const AzimuthRoute route_;
  const MoveHooks hooks_;
  RampedPhase* ramped_ = nullptr;      // the ramped phase under way, if any
  StepKind step_kind_ = StepKind::Both;  // the step being made, for its delay's work
  LateStepWatch late_;                 // the ramped phase's write times
  StopCause stop_ = StopCause::kNone;
  bool stop_taken_ = false;                   // the stop has cut the slew short
  bool stopping_ = false;                     // a stop's ramp-down is under way
  std::optional<SlewRequest> new_target_;     // asked by the watch, not yet taken
  bool replan_ = false;                       // plan again from rest once stopped
  std::optional<SlewRequest> replan_target_;
};

// One step of the axis counted: one fewer to go, the position moved by a step angle.
void MoveCount(System& sys, Axis axis) {
  AxisMotion& m = sys.mount.at(axis);
  const AxisSetup& a = sys.drive.at(axis);
  --m.steps_to_go;
  m.position += m.dir == a.sign ? a.step_angle : -a.step_angle;
}

// The count and the position are brought up to date and published while the step's delay
// runs. In one thread the main thread's share (the Altitude/Azimuth lines, handed to the
// terminal at most about 30 times a second, and a watch) comes then too, never between a
// delay's end and the next write.
void CountedStep(System& sys, StepKind kind, MoveHooks hooks) {
  auto during = [&sys, kind, hooks] {
    if (kind != StepKind::Azimuth) MoveCount(sys, Axis::Altitude);
    if (kind != StepKind::Altitude) MoveCount(sys, Axis::Azimuth);
    sys.motion.Publish(sys.mount);
    if (hooks) hooks->DuringStep();
  };
  switch (kind) {
    case StepKind::Altitude: Step(sys, Axis::Altitude, during); break;
    case StepKind::Azimuth: Step(sys, Axis::Azimuth, during); break;
    case StepKind::Both: StepBoth(sys, during); break;
  }
}

// The short way across north, unless a cable could snag: then the numerical
// difference, which also brings a wandered azimuth back towards 0..360.
void ApplyRoute(System& sys, AzimuthRoute route) {
  auto& m = sys.mount;
  const bool short_way = route == AzimuthRoute::kShortWay || sys.drive.cable_snag == 0;
  if (short_way && std::fabs(m.az.target - m.az.position) > 180) {
    if (m.az.target > m.az.position) {
      m.az.target -= 360;
    } else {
      m.az.position -= 360;
    }
  }
}

// Interval of the main thread's passes while a slew runs in the core's thread: the screen
// changes no more often than this, and a watch is looked at so often (a key and the
// move's end wake the pass at once).
constexpr std::int64_t kPassNs = 33'000'000;
constexpr std::int64_t kWatchPassNs = 5'000'000;

// The main thread's side of a slew: the Altitude/Azimuth lines from the published
// position, Q and the signals handed on as stops, and the watch's stops and new targets
// as commands (its new targets shown on the slew screen).
class SlewService : public MoveService {
 public:
  SlewService(System& sys, const SlewOptions& options) : sys_(sys), options_(options) {}

  const std::optional<platform::QuitRequest>& quit() const { return quit_; }

  void BeforeStopTest() override { TestKeys(); }
  void DuringStep() override {
    ShowCountedPosition(sys_);
    Watch();
  }

  void Pass(int end_fd) override {
    ShowCountedPosition(sys_);
    const std::int64_t now = sys_.platform.clock.MonotonicNanos();
    if (options_.watch) {
      // The watch serves its clients until this moment.
      sys_.mount.step_delay_end_ns = now + kWatchPassNs;
      Watch();
      // A plain look, never held up: the watch's clients are served again at once.
      if (!quit_ && !stop_asked_) {
        try {
          if (sys_.platform.terminal.WaitForKey(0, {})) TestKeys();
        } catch (const platform::QuitRequest& quit) {
          Quit(quit);
        }
      }
      return;
    }
    if (quit_ || stop_asked_) {
      // A stop is under way and the keys wait for what comes next; only the drawing goes on.
      sys_.platform.motion.WaitForEnd(now + kPassNs);
      return;
    }
    platform::InputWatch watch;
    watch.fds.push_back(end_fd);
    try {
      if (sys_.platform.terminal.WaitForKey(now + kPassNs, watch)) TestKeys();
    } catch (const platform::QuitRequest& quit) {
      Quit(quit);
    }
  }

 private:
  // A waiting key read (Q or q asks for the stop) until a stop is asked for.
  void TestKeys() {
    if (stop_asked_) return;
    try {
      if (AbortRequested(sys_)) Ask(core::StopAsk::kKey);
    } catch (const platform::QuitRequest& quit) {
      Quit(quit);
    }
  }

  void Quit(const platform::QuitRequest& quit) {
    quit_ = quit;
    Ask(core::StopAsk::kSignal);
  }

  void Ask(core::StopAsk why) {
    if (stop_asked_) return;
    stop_asked_ = true;
    sys_.motion.AskStop(why);
  }

  void Watch() {
    if (!options_.watch) return;
    const SlewRequest r = options_.watch();
    if (r.kind == SlewRequest::Kind::kStop) Ask(core::StopAsk::kWatch);
    if (r.kind == SlewRequest::Kind::kNewTarget && !stop_asked_) {
      sys_.motion.AskTarget(r.alt, r.az);
      const astro::AltAz shown = astro::TruePosition(sys_, r.alt, r.az);  // where the optics will point
      if (sys_.motion_display != nullptr) sys_.motion_display->ShowSlewTarget(sys_, shown.alt, shown.az, options_.screen_top);
    }
  }

  System& sys_;
  const SlewOptions& options_;
  bool stop_asked_ = false;
  std::optional<platform::QuitRequest> quit_;
};

void RampedRunOf(System& sys, Axis axis, bool q_stops, const std::function<void()>& on_stop) {
  auto& m = sys.mount;
  const int length = std::max(sys.drive.at(axis).ramp_steps, 1);
  // Q is heard only while a stop would still shorten the run.
  KeyStopService service(sys, KeyStopService::Keys::kQ, on_stop);
  service.may_stop = [&sys, axis, length, q_stops] {
    return q_stops && core::CountedMotion(sys.motion, sys.mount).at_go(axis) > length;
  };
  if (m.at(axis).steps_to_go > 0) core::MarkMoveBegun(sys);
  RunMove(sys, core::MotionActivity::kRunning, service, [&sys, axis, q_stops, length](MoveHooks hooks) {
    auto& m = sys.mount;
    AxisSetup& a = sys.drive.at(axis);
    std::int32_t& count = m.at(axis).steps_to_go;
    int& delay = a.slew_delay;
    int& run = m.at(axis).run_delay;
    int& increment = m.at(axis).ramp_increment;
    const int factor = std::max(a.ramp_factor, 1);

    MotionScope motion(sys);
    m.slew_mode = true;
    run = delay;
    DelayRestored restored(delay, run);
    delay = RampStartDelay(run, factor);
    increment = RampIncrement(delay, run, length);
    bool ramping = true;
    bool stopped = false;
    // A step so late that the motor may have stalled starts the ramp again, as in a slew.
    struct Late {
      System& sys;
      const int start;
      int& delay;
      bool& ramping;
      const std::int32_t& count;
      const int length;
      const bool& stopped;
      LateStepWatch watch;
      void Check() {
        if (!watch.Stalled(sys, delay, start)) return;
        delay = start;
        ramping = !stopped && count - 1 >= length;
      }
    } late{sys, delay, delay, ramping, count, length, stopped, {}};
    const DuringDelay publish = [&late] {
      late.sys.motion.Publish(late.sys.mount);
      late.Check();
    };
    // Unlike the slew's, this ramp takes its first increment off before the first step,
    // and its ramp-down starts when fewer than `length` steps are left.
    while (count > 0) {
      if (ramping && delay > run) {
        delay = Faster(delay, increment);
        if (delay <= run) {
          ramping = false;
          delay = run;
        }
      }
      if (length > count) delay = Slower(delay, increment);
      // Q or q cuts the run short through its ramp-down: what is left becomes at most one
      // ramp length, so the motor still stops from the speed it reached. SIGTERM or SIGHUP
      // does the same, and the quit goes on once the ramp is made.
      if (q_stops && count > length && !stopped) {
        if (hooks) hooks->BeforeStopTest();
        if (sys.motion.TakeStop() != core::StopAsk::kNone) {
          count = length;
          stopped = true;
        }
      }
      Step(sys, axis, publish);
      --count;
      sys.motion.Publish(m);
    }
  });
  if (service.quit()) throw *service.quit();
}

}  // namespace

int RampStartDelay(int run_delay, int factor) { return Saturated(std::int64_t{run_delay} * factor); }

int RampIncrement(int start_delay, int run_delay, int length) {
  double per_step = static_cast<double>(std::int64_t{start_delay} - run_delay) / std::max(length, 1);
  long long increment = std::llround(per_step);
  return increment < 1 ? 1 : Saturated(increment);
}

void CountSteps(System& sys, Axis axis, double from, double to) {
  AxisMotion& m = sys.mount.at(axis);
  const AxisSetup& a = sys.drive.at(axis);
  m.steps_to_go = StepCount(from, to, a.step_angle);
  m.dir = to - m.position >= 0 ? a.sign : -a.sign;
}

namespace {
// A counted step made by the main thread itself: it draws inside the delay.
class DrawInsideStep : public MoveService {
 public:
  explicit DrawInsideStep(System& sys) : sys_(sys) {}
  void DuringStep() override { ShowCountedPosition(sys_); }
  void Pass(int) override {}

 private:
  System& sys_;
};
}  // namespace

void SlewStep(System& sys, Axis axis) {
  DrawInsideStep draw(sys);
  CountedStep(sys, axis == Axis::Altitude ? StepKind::Altitude : StepKind::Azimuth, &draw);
}
void SlewStepBoth(System& sys) {
  DrawInsideStep draw(sys);
  CountedStep(sys, StepKind::Both, &draw);
}

std::vector<DriveSetupProblem> SlewSetupProblems(const System& sys) {
  using Value = DriveSetupProblem::Value;
  std::vector<DriveSetupProblem> problems;
  for (Axis axis : {Axis::Altitude, Axis::Azimuth})
    if (!(sys.drive.at(axis).step_angle > 0)) problems.push_back({axis, Value::kStepAngle});
  for (Axis axis : {Axis::Altitude, Axis::Azimuth})
    if (sys.drive.at(axis).ramp_steps < 1) problems.push_back({axis, Value::kRampLength});
  for (Axis axis : {Axis::Altitude, Axis::Azimuth})
    if (sys.drive.at(axis).ramp_factor < 1) problems.push_back({axis, Value::kRampFactor});
  return problems;
}

SlewEnd SlewMount(System& sys, const SlewOptions& options) {
  auto& m = sys.mount;
  auto& d = sys.drive;
  if (auto problems = SlewSetupProblems(sys); !problems.empty()) {
    if (sys.motion_display != nullptr) sys.motion_display->RefuseSlew(sys, problems);
    return SlewEnd::kRefused;
  }

  const bool windings_were_off = m.motors_off;
  sys.console.HideCursor();
  m.motors_off = false;
  m.slew_mode = true;
  // The target as the observer gave it: where the pointing model puts the optics for it.
  const astro::AltAz shown = astro::TruePosition(sys, sys.mount.alt.target, sys.mount.az.target);
  if (sys.motion_display != nullptr) sys.motion_display->DrawSlewScreen(sys, shown.alt, shown.az, options.screen_top);

  CountSteps(sys, Axis::Altitude, m.alt.position, m.alt.target);
  ApplyRoute(sys, options.route);
  CountSteps(sys, Axis::Azimuth, m.az.position, m.az.target);
  const std::int64_t steps_counted = std::int64_t{m.alt.steps_to_go} + m.az.steps_to_go;

  m.alt.run_delay = d.alt.slew_delay;
  m.az.run_delay = d.az.slew_delay;
  // The marker goes down before the first step, from here: the core writes no file.
  if (steps_counted > 0) core::MarkMoveBegun(sys);
  SlewEnd end = SlewEnd::kArrived;
  SlewService service(sys, options);
  RunMove(sys, core::MotionActivity::kSlewing, service, [&sys, &options, &end](MoveHooks hooks) {
    MotionScope motion(sys);
    DelayRestored alt_restored(sys.drive.alt.slew_delay, sys.mount.alt.run_delay);
    DelayRestored az_restored(sys.drive.az.slew_delay, sys.mount.az.run_delay);
    end = Slew(sys, options.route, hooks).Run();
  });
  if (service.quit()) throw *service.quit();  // the ramp is made: the quit sequence runs now

  // The windings hold the mount from here on, even after a move of no steps.
  if (windings_were_off && std::int64_t{m.alt.steps_to_go} + m.az.steps_to_go == steps_counted) Energise(sys);
  if (sys.motion_display != nullptr) sys.motion_display->ClearSlewWindow(sys, options.screen_top);
  core::SavePositionIfMoved(sys);
  return end;
}

void RampedRun(System& sys, Axis axis, RampedRunStop stop, const std::function<void()>& on_stop) {
  RampedRunOf(sys, axis, stop == RampedRunStop::OnQ, on_stop);
}

}  // namespace altaz::drive
