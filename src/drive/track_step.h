// The tracking step engine: one call per new target of a tracking run moves both motors
// at the track speeds, without ramps, from the last target to the new one.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>

#include "core/system.h"
#include "drive/port_output.h"

namespace altaz::drive {

// Before the first call of a run the caller calls StartTrackingRun; before each call it
// sets the two targets (degrees). Steps are
// counted from the reference, signed (positive up and clockwise), so that rounding to
// whole steps does not add up over a run. Afterwards alt and az are the counted position,
// the reference plus the steps done times the step angle (within half a step of the
// target, and exactly where the motors are), the windings are on and slew_mode is false. Reads no keys and writes nothing on the screen;
// `during_steps`, if given, is done inside each step's delay (see DuringDelay).
void TrackStep(System& sys, const DuringDelay& during_steps = {});

// The start of a tracking run: each axis's reference becomes its position now and its
// steps-done count 0, so that the run's steps are counted from here.
void StartTrackingRun(MountState& mount);

// TrackStep to the target for a way that may be long (the first step of a run after a
// slew that Q cut short): made in pieces of at most kCatchUpPieceSteps steps on either
// axis, with the slew's abort test before each. False when Q or q stopped it; alt and az
// are then where the mount stopped.
inline constexpr int kCatchUpPieceSteps = 25;
bool CatchUpTrackStep(System& sys);

class BackgroundMove;

// A tracking run, pass by pass. In one thread (tests, on the fake clock) a pass is a
// TrackStep to the pass's target, as a run's passes have always been. With the motion core
// in a thread of its own the run is one move of the core's: each pass hands it the target
// now and the targets to come, and the core steps towards the target of the moment by
// itself, each step when the target has moved on by it. A pass held up (a terminal that
// blocks, a client served) then holds up no step, and the mount is where the target is
// meanwhile. The caller calls StartTrackingRun first, as for TrackStep.
class TrackingRun {
 public:
  // The target `seconds` from now in the mount's angles, worked out on the main thread
  // (the sky's clock reads that much ahead meanwhile; sys.clock and sys.sky are put back
  // afterwards); false where there is none (the target sets). Targets known only up to a
  // moment (the end of a prediction window) lower `seconds` to it and give the last
  // target there; none is asked after it.
  using Ahead = std::function<bool(double& seconds, double& alt, double& az)>;
  struct Options {
    // One thread: done inside each step's delay (TrackStep's during_steps).
    DuringDelay during;
    // A thread of its own: the main thread's work while a pass waits for the next, until
    // the monotonic moment given (clients served). Without it the pass waits for a key.
    std::function<void(std::int64_t until_ns)> serve;
    // The time between the targets handed ahead, and between passes.
    double ahead_step_s = 1;
    std::int64_t pass_ns = 100'000'000;
  };
  explicit TrackingRun(System& sys) : TrackingRun(sys, Options{}) {}
  TrackingRun(System& sys, Options options);
  ~TrackingRun();
  TrackingRun(const TrackingRun&) = delete;
  TrackingRun& operator=(const TrackingRun&) = delete;

  // One pass towards (alt, az), the mount's angles now; `ahead`, if given, gives the
  // targets to come (the target holds where they end). Throws what the core threw (the
  // port gone).
  void Pass(double alt, double az, const Ahead& ahead = {});
  // The first pass after a slew that Q cut short, whose way may be long. In one thread a
  // CatchUpTrackStep (false when Q or q stopped it); in its own thread a Pass, the core
  // going the way a step at a time while the caller's loop hears the keys.
  bool CatchUp(double alt, double az, const Ahead& ahead = {});
  // A client's command read in the middle of a pass, passed on at once (a thread of its
  // own only; in one thread the pass's steps are already made): Halt stops the core's
  // steps where the mount is (End still follows, and a later Pass begins afresh), Retarget
  // hands it a new target that holds.
  void Halt();
  void Retarget(double alt, double az);
  // The core's run ends where the mount is, and the mount's record is the main thread's
  // again (alt and az the counted position). Throws what the core threw.
  void End();

 private:
  System& sys_;
  Options options_;
  std::unique_ptr<BackgroundMove> move_;
};

// How many targets a pass hands ahead.
inline constexpr int kTrackTargetsAhead = 15;

}  // namespace altaz::drive
