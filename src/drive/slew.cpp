#include "drive/slew.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

#include "core/key_input.h"
#include "core/setup_files.h"
#include "drive/port_output.h"
#include "platform/terminal.h"
#include "screen/screen.h"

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
void CountedStep(System& sys, StepKind kind, const DuringDelay& also);

// The steps of one slew between its counting and its end; each part returns false when
// Q or q (or the watch) stopped the slew.
class Slew {
 public:
  Slew(System& sys, const SlewWatch& watch)
      : sys_(sys), m_(sys.mount), d_(sys.drive), A_(m_.alt_steps_to_go), Z_(m_.az_steps_to_go),
        Sa_(m_.alt_run_delay), Sz_(m_.az_run_delay), watch_(watch) {}

  SlewEnd Run() {
    bool short_move = A_ <= 2LL * d_.alt_ramp_steps && Z_ <= 2LL * d_.az_ramp_steps;
    if (!short_move) {
      if (!Equalise()) return Stopped();
      if (A_ == Z_) {
        if (!CommonRamp()) return Stopped();
      } else if (!RatioRun()) {
        return Stopped();
      }
    }
    if (!Finish()) return Stopped();
    return SlewEnd::kArrived;
  }

 private:
  bool Aborted() { return stop_ || AbortRequested(sys_); }
  // Which stop ended the slew: the watch's is noted when it comes, before the next test.
  SlewEnd Stopped() const { return stop_ ? SlewEnd::kStoppedByWatch : SlewEnd::kStoppedByKey; }

  // A counted step; the watch, if any, runs inside its delay after the panel update.
  void Step(StepKind kind) {
    if (!watch_) {
      CountedStep(sys_, kind, {});
      return;
    }
    CountedStep(sys_, kind, [this] {
      if (watch_()) stop_ = true;
    });
  }
  void StepAltitude() { Step(StepKind::Altitude); }
  void StepAzimuth() { Step(StepKind::Azimuth); }
  void StepBoth() { Step(StepKind::Both); }

  // A count within a quarter of the other: the larger is brought down to it, alone and
  // at the track speed, so that the rest can share one ramp.
  bool Equalise() {
    if (Z_ > A_ && A_ > 0.75 * Z_) {
      m_.slew_mode = false;
      while (Z_ > A_) {
        if (Aborted()) return false;
        StepAzimuth();
      }
    } else if (A_ > Z_ && Z_ > 0.75 * A_) {
      m_.slew_mode = false;
      while (A_ > Z_) {
        if (Aborted()) return false;
        StepAltitude();
      }
    }
    return true;
  }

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
    m_.slew_mode = true;
    const bool alt_slower = Sa_ > Sz_;
    const bool alt_longer = d_.alt_ramp_steps > d_.az_ramp_steps;
    // When the altitude motor is the slower, the longer ramp with its own factor; else
    // the shorter (the altitude's when the two are equal).
    const bool use_alt_ramp = alt_slower ? alt_longer : !alt_longer;
    const int factor = use_alt_ramp ? d_.alt_ramp_factor : d_.az_ramp_factor;
    const int length = use_alt_ramp ? d_.alt_ramp_steps : d_.az_ramp_steps;
    // The ramp-down counts on the slower axis's ramp length.
    const int down_length = alt_slower ? d_.alt_ramp_steps : d_.az_ramp_steps;
    const int run = alt_slower ? Sa_ : Sz_;
    int& increment = alt_slower ? m_.alt_ramp_increment : m_.az_ramp_increment;
    std::int32_t& count = alt_slower ? A_ : Z_;

    int delay = RampStartDelay(run, factor);
    increment = RampIncrement(delay, run, length);
    SetBothDelays(delay);

    // Steps the ramp-up makes before its delay is back at the run delay.
    std::int64_t above = std::int64_t{delay} - run;
    std::int64_t up_steps = above > 0 ? (above + increment - 1) / increment : 1;

    if (up_steps > count) {
      for (std::int32_t up = count / 2; up > 0; --up) {
        if (Aborted()) return false;
        StepBoth();
        SetBothDelays(delay = Faster(delay, increment));
      }
      while (count > 0) {
        SetBothDelays(delay = Slower(delay, increment));
        if (Aborted()) return false;
        StepBoth();
      }
      return true;
    }

    do {
      if (Aborted()) return false;
      StepBoth();
      SetBothDelays(delay = Faster(delay, increment));
    } while (delay > run);
    SetBothDelays(delay = run);
    while (count > 0) {
      if (down_length >= count) SetBothDelays(delay = Slower(delay, increment));
      if (Aborted()) return false;
      StepBoth();
    }
    return true;
  }

  // Unequal counts: the axis with fewer steps moves once every n steps of the other,
  // which alone is ramped; the first part brings the ratio to at least 2.
  bool RatioRun() {
    if (Z_ > A_ && A_ > 0.5 * Z_) {
      m_.slew_mode = false;
      while (A_ > Z_ / 2) {
        if (Aborted()) return false;
        StepAltitude();
      }
    } else if (A_ > Z_ && Z_ > 0.5 * A_) {
      m_.slew_mode = false;
      while (Z_ > A_ / 2) {
        if (Aborted()) return false;
        StepAzimuth();
      }
    }
    if (Z_ <= 1 || A_ <= 1) return true;
    m_.slew_mode = true;
    if (Z_ > A_) {
      return RatioMain(Z_, A_, Sz_, d_.az_slew_delay, m_.az_ramp_increment, d_.az_ramp_factor, d_.az_ramp_steps,
                       StepKind::Azimuth);
    }
    return RatioMain(A_, Z_, Sa_, d_.alt_slew_delay, m_.alt_ramp_increment, d_.alt_ramp_factor, d_.alt_ramp_steps,
                     StepKind::Altitude);
  }

  // `more` is the count of the ramped axis, `fewer` the other's; a both-axes step comes
  // whenever `more` is a multiple of n, the other steps are of the ramped axis alone.
  bool RatioMain(std::int32_t& more, std::int32_t& fewer, int run, int& delay, int& increment, int factor,
                 int length, StepKind alone) {
    const std::int32_t n = more / fewer;
    if (n <= 1) return true;
    delay = RampStartDelay(run, factor);
    increment = RampIncrement(delay, run, length);
    bool ramping = true;
    auto adjust = [&] {
      if (ramping && delay > run) {
        delay = Faster(delay, increment);
        if (delay <= run) {
          ramping = false;
          delay = run;
        }
      }
      if (length > more) delay = Slower(delay, increment);
    };
    while (fewer > 0 && more > 0) {
      if (more % n == 0) {
        if (Aborted()) return false;
        StepBoth();
        adjust();
        if (more == 0) break;
      }
      if (Aborted()) return false;
      Step(alone);
      adjust();
    }
    return true;
  }

  // What is left, at the track speeds: together while both have steps, then alone.
  bool Finish() {
    m_.slew_mode = false;
    while (A_ > 0 || Z_ > 0) {
      if (A_ > 0 && Z_ > 0) {
        StepBoth();
        continue;
      }
      if (Aborted()) return false;
      if (A_ > 0) StepAltitude();
      if (Z_ > 0) StepAzimuth();
    }
    return true;
  }

  void SetBothDelays(int delay) { d_.alt_slew_delay = d_.az_slew_delay = delay; }

  System& sys_;
  MountState& m_;
  DriveSetup& d_;
  std::int32_t& A_;
  std::int32_t& Z_;
  const int Sa_;
  const int Sz_;
  const SlewWatch& watch_;
  bool stop_ = false;
};

void MoveAltitudeCount(System& sys) {
  auto& m = sys.mount;
  --m.alt_steps_to_go;
  m.alt += m.alt_dir == sys.drive.alt_up_sign ? sys.drive.alt_step_angle : -sys.drive.alt_step_angle;
}

void MoveAzimuthCount(System& sys) {
  auto& m = sys.mount;
  --m.az_steps_to_go;
  m.az += m.az_dir == sys.drive.az_cw_sign ? sys.drive.az_step_angle : -sys.drive.az_step_angle;
}

void ShowCountedPosition(System& sys) {
  screen::ShowAltAz(sys);
  sys.console.Flush(false);
}

// The count, the position and the Altitude/Azimuth lines are brought up to date while
// the step's delay runs; the screen is handed to the terminal then too (at most about 30
// times a second), never between a delay's end and the next write.
void CountedStep(System& sys, StepKind kind, const DuringDelay& also) {
  auto during = [&sys, kind, &also] {
    if (kind != StepKind::Azimuth) MoveAltitudeCount(sys);
    if (kind != StepKind::Altitude) MoveAzimuthCount(sys);
    ShowCountedPosition(sys);
    if (also) also();
  };
  switch (kind) {
    case StepKind::Altitude: StepAltitude(sys, during); break;
    case StepKind::Azimuth: StepAzimuth(sys, during); break;
    case StepKind::Both: StepBoth(sys, during); break;
  }
}

void DrawSlewScreen(System& sys) {
  auto& con = sys.console;
  // The Mount Position values: the counted steps rewrite Alt/Az, RA/DEC stay empty.
  con.SetTextWindow(58, 19, 78, 23);
  con.ClearWindow();
  con.SetTextWindow(3, 4, 52, 23);
  con.ClearWindow();
  con.SetTextColour(core::kGreen);
  con.WriteLn();
  con.WriteLine("Mount busy slewing to :");
  con.WriteLn();
  screen::WriteAltAzLines(sys, sys.mount.target_alt, sys.mount.target_az);
  con.WriteLn();
  con.SetTextColour(core::kYellow);
  con.Write("Press Q to Abort");
}

void ClearSlewWindow(System& sys) {
  sys.console.SetTextWindow(3, 4, 52, 23);
  sys.console.ClearWindow();
}

// The slew screen's refusal of a setup it cannot work with: nothing moves.
void RefuseSlew(System& sys, const std::vector<std::string>& problems) {
  auto& con = sys.console;
  con.HideCursor();
  ClearSlewWindow(sys);
  con.SetTextColour(core::kLightRed);
  con.WriteLn();
  con.WriteLine("Cannot slew with this drive setup:");
  for (const auto& line : problems) con.WriteLine(line);
  con.WriteLine("Correct it in the Mount Calibration menu.");
  con.ErrorBeep();
  con.WriteLn();
  con.SetTextColour(core::kCyan);
  con.Write("Press any key to continue.");
  core::ReadKeyIntoKey(sys);
  ClearSlewWindow(sys);
}

enum class Axis { Altitude, Azimuth };

void RampedRun(System& sys, Axis axis, bool q_stops) {
  auto& m = sys.mount;
  auto& d = sys.drive;
  const bool alt = axis == Axis::Altitude;
  std::int32_t& count = alt ? m.alt_steps_to_go : m.az_steps_to_go;
  int& delay = alt ? d.alt_slew_delay : d.az_slew_delay;
  int& run = alt ? m.alt_run_delay : m.az_run_delay;
  int& increment = alt ? m.alt_ramp_increment : m.az_ramp_increment;
  const int length = std::max(alt ? d.alt_ramp_steps : d.az_ramp_steps, 1);
  const int factor = std::max(alt ? d.alt_ramp_factor : d.az_ramp_factor, 1);

  MotionScope motion(sys);
  m.slew_mode = true;
  run = delay;
  DelayRestored restored(delay, run);
  delay = RampStartDelay(run, factor);
  increment = RampIncrement(delay, run, length);
  bool ramping = true;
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
    // ramp length, so the motor still stops from the speed it reached.
    if (q_stops && count > length && AbortRequested(sys)) count = length;
    if (alt) {
      StepAltitude(sys);
    } else {
      StepAzimuth(sys);
    }
    --count;
  }
}

}  // namespace

int RampStartDelay(int run_delay, int factor) { return Saturated(std::int64_t{run_delay} * factor); }

int RampIncrement(int start_delay, int run_delay, int length) {
  double per_step = static_cast<double>(std::int64_t{start_delay} - run_delay) / std::max(length, 1);
  long long increment = std::llround(per_step);
  return increment < 1 ? 1 : Saturated(increment);
}

void CountAltitudeSteps(System& sys, double from, double to) {
  auto& m = sys.mount;
  m.alt_steps_to_go = StepCount(from, to, sys.drive.alt_step_angle);
  m.alt_dir = to - m.alt >= 0 ? sys.drive.alt_up_sign : -sys.drive.alt_up_sign;
}

void CountAzimuthSteps(System& sys, double from, double to) {
  auto& m = sys.mount;
  m.az_steps_to_go = StepCount(from, to, sys.drive.az_step_angle);
  m.az_dir = to - m.az >= 0 ? sys.drive.az_cw_sign : -sys.drive.az_cw_sign;
}

void SlewStepAltitude(System& sys) { CountedStep(sys, StepKind::Altitude, {}); }
void SlewStepAzimuth(System& sys) { CountedStep(sys, StepKind::Azimuth, {}); }
void SlewStepBoth(System& sys) { CountedStep(sys, StepKind::Both, {}); }

std::vector<std::string> SlewSetupProblems(const System& sys) {
  const auto& d = sys.drive;
  std::vector<std::string> problems;
  if (!(d.alt_step_angle > 0)) problems.push_back("  Altitude step angle must be above 0.");
  if (!(d.az_step_angle > 0)) problems.push_back("  Azimuth step angle must be above 0.");
  if (d.alt_ramp_steps < 1) problems.push_back("  Altitude ramp length must be at least 1.");
  if (d.az_ramp_steps < 1) problems.push_back("  Azimuth ramp length must be at least 1.");
  if (d.alt_ramp_factor < 1) problems.push_back("  Altitude ramp factor must be at least 1.");
  if (d.az_ramp_factor < 1) problems.push_back("  Azimuth ramp factor must be at least 1.");
  return problems;
}

SlewEnd SlewMount(System& sys, const SlewOptions& options) {
  auto& m = sys.mount;
  auto& d = sys.drive;
  if (auto problems = SlewSetupProblems(sys); !problems.empty()) {
    RefuseSlew(sys, problems);
    return SlewEnd::kRefused;
  }

  const bool windings_were_off = m.motors_off;
  sys.console.HideCursor();
  m.motors_off = false;
  m.slew_mode = true;
  DrawSlewScreen(sys);

  CountAltitudeSteps(sys, m.alt, m.target_alt);
  // The short way across north, unless a cable could snag: then the numerical
  // difference, which also brings a wandered azimuth back towards 0..360.
  const bool short_way = options.route == AzimuthRoute::kShortWay || d.cable_snag == 0;
  if (short_way && std::fabs(m.target_az - m.az) > 180) {
    if (m.target_az > m.az) {
      m.target_az -= 360;
    } else {
      m.az -= 360;
    }
  }
  CountAzimuthSteps(sys, m.az, m.target_az);
  const std::int64_t steps_counted = std::int64_t{m.alt_steps_to_go} + m.az_steps_to_go;

  m.alt_run_delay = d.alt_slew_delay;
  m.az_run_delay = d.az_slew_delay;
  SlewEnd end = SlewEnd::kArrived;
  {
    MotionScope motion(sys);
    DelayRestored alt_restored(d.alt_slew_delay, m.alt_run_delay);
    DelayRestored az_restored(d.az_slew_delay, m.az_run_delay);
    end = Slew(sys, options.watch).Run();
  }

  // The windings hold the mount from here on, even after a move of no steps.
  if (windings_were_off && std::int64_t{m.alt_steps_to_go} + m.az_steps_to_go == steps_counted) Energise(sys);
  ClearSlewWindow(sys);
  core::SavePositionIfMoved(sys);
  return end;
}

void RampedRunAltitude(System& sys, RampedRunStop stop) { RampedRun(sys, Axis::Altitude, stop == RampedRunStop::OnQ); }
void RampedRunAzimuth(System& sys, RampedRunStop stop) { RampedRun(sys, Axis::Azimuth, stop == RampedRunStop::OnQ); }

}  // namespace altaz::drive
