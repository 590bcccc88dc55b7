// Slews with acceleration ramps, the step counts they and the tracking steps share, the
// counted slew steps that keep the position up to date, and the ramped one-axis run of
// the calibration screens. What a slew shows is drawn through
// System::motion_display (screen/slew_screen.h gives the one that draws).
//
// Delays are counts of the 100-microsecond unit held in 32-bit ints: a slew delay times a
// ramp factor never wraps. Step counts are 32-bit.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "core/system.h"

namespace altaz::drive {

// Motion begins and ends with the scope: real-time scheduling where the process may have
// it (nested scopes keep it until the outermost ends).
class MotionScope {
 public:
  explicit MotionScope(System& sys) : clock_(sys.platform.clock) { clock_.BeginMotion(); }
  ~MotionScope() { clock_.EndMotion(); }
  MotionScope(const MotionScope&) = delete;
  MotionScope& operator=(const MotionScope&) = delete;

 private:
  platform::Clock& clock_;
};

// The ramp arithmetic every ramped move shares. The delay a ramp starts from: the run
// delay times the ramp factor, kept within 32 bits.
int RampStartDelay(int run_delay, int factor);
// Units added or removed per ramp step: round((start - run) / length), halves away from
// zero, and at least 1; a length below 1 is taken as 1.
int RampIncrement(int start_delay, int run_delay, int length);

// The axis's steps_to_go := round(|to - from| / step_angle) (halves away from zero); its
// dir points from its present position towards `to` (to - position >= 0 is the positive
// way: up, clockwise). Angles in degrees. A step angle of 0 or less, or a count beyond 32
// bits, gives no steps or the largest count.
void CountSteps(System& sys, Axis axis, double from, double to);

// The abort test made before a slew's steps: a waiting key is read into `key` (an
// extended key whole, leaving 0 so that its second code is never taken for a letter);
// true for Q or q. Other keys are dropped.
bool AbortRequested(System& sys);

// One step of a slew: the port step, the count less one, the position moved by a step
// angle, and the Altitude/Azimuth lines rewritten.
void SlewStep(System& sys, Axis axis);
void SlewStepBoth(System& sys);

// What in the drive setup a slew cannot work with, altitude before azimuth for each
// value; empty when all is usable.
std::vector<DriveSetupProblem> SlewSetupProblems(const System& sys);

// How a slew ended.
enum class SlewEnd {
  kArrived,         // every counted step was made
  kStoppedByKey,    // Q or q stopped it
  kStoppedByWatch,  // the watch stopped it
  kRefused,         // the drive setup is one it cannot work with: no step was made
};

// Which way round the azimuth goes when the target is more than 180 degrees away.
enum class AzimuthRoute {
  kAsSetUp,   // the short way across 0/360 unless the setup's cable-snag option is set
  kShortWay,  // always the short way (a satellite pass), whatever the option says
};

// What a watch asks of the slew under way: to go on, a ramped stop, or a new target.
// A watch that answers true or false reads as a stop or going on.
struct SlewRequest {
  enum class Kind { kGoOn, kStop, kNewTarget };
  Kind kind = Kind::kGoOn;
  double alt = 0;  // the new target, degrees: altitude
  double az = 0;   // and azimuth (any value; the slew's route rule applies)

  SlewRequest() = default;
  SlewRequest(bool stop) : kind(stop ? Kind::kStop : Kind::kGoOn) {}  // NOLINT: a yes/no watch
  static SlewRequest GoOn() { return {}; }
  static SlewRequest Stop() { return SlewRequest(true); }
  static SlewRequest NewTarget(double alt, double az) {
    SlewRequest r;
    r.kind = Kind::kNewTarget;
    r.alt = alt;
    r.az = az;
    return r;
  }
};

// A watch is called inside the delay of each counted step, after the panel update, so
// that it never holds up a step; what it asks for is taken before the next step.
using SlewWatch = std::function<SlewRequest()>;

struct SlewOptions {
  AzimuthRoute route = AzimuthRoute::kAsSetUp;
  SlewWatch watch;  // none when empty
  // The slew screen's top row: 4 takes the whole menu area; a run that keeps its own
  // rows above it gives a lower one (at most 16).
  int screen_top = 4;
};

// Moves the mount from its axes' positions to their targets with ramps. On return the
// positions are where the mount stopped (the counted steps), the targets the last it
// went for, the slew delays are as before, the window is columns 3..52,
// rows screen_top..23, cleared, and POSITION.DAT is up to date. A setup it cannot work with is
// refused with a message and no step.
//
// Stops. Q or q, a watch's Stop() and SIGTERM or SIGHUP (the terminal's QuitRequest)
// stop the slew; at the track speed or slower at once, faster through a ramp-down
// from the present delay to the track delay, of at most the ramp length, so that a
// loaded motor loses no step. Those steps are counted: the mount ends a little past
// where the stop was asked for. A stop asked during that ramp-down changes nothing. A
// signal's QuitRequest is thrown on once the ramp is made, so the quit sequence (windings
// off, POSITION.DAT) follows within one ramp.
//
// New targets. A watch's NewTarget(alt, az) re-plans the slew from where the mount is,
// before its next step, so the first step towards the new target comes within one step
// delay. At the track speed it plans again as a new slew would. At speed it goes on
// without slowing when every moving axis keeps its direction and the move keeps its
// shape: both axes together with counts within a quarter of each other (together for
// the smaller count, the rest of the other at the track speed), or the same axis ramped
// alone with the other's share of the steps at most half and changed by at most a
// quarter. Otherwise (a reversal, or a move of another shape) it ramps down as for a
// stop and plans again from rest; a newer target during that ramp-down replaces it. The
// slew screen shows each new target. Counts stay exact throughout.
//
// A caller that serves a remote client (rotator, planetarium) keeps the newest position
// the client asked for and answers NewTarget with it, and Stop() for the client's stop:
//
//   drive::SlewMount(sys, {.route = drive::AzimuthRoute::kAsSetUp, .watch = [&] {
//     ServeClients();
//     if (client_stop) return drive::SlewRequest::Stop();
//     if (auto p = TakeNewestPosition()) return drive::SlewRequest::NewTarget(p->alt, p->az);
//     return drive::SlewRequest::GoOn();
//   }});
SlewEnd SlewMount(System& sys, const SlewOptions& options = {});

// The axis's steps_to_go steps in its dir at the slew speed, ramped at both ends; its
// position is not changed and nothing is written on the screen. A ramp length or factor
// below 1 is taken as 1. With OnQ a Q or q makes the rest of the run its
// ramp-down (other keys are read and dropped), and so does SIGTERM or SIGHUP, whose
// QuitRequest is thrown on after it; otherwise no key is looked at. `on_stop`, if given,
// is called once when such a stop begins, before the ramp-down's first step (the caller
// says so on its screen).
enum class RampedRunStop { Never, OnQ };
void RampedRun(System& sys, Axis axis, RampedRunStop stop = RampedRunStop::Never,
               const std::function<void()>& on_stop = {});

}  // namespace altaz::drive
