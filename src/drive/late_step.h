// The watch on when a ramped run's steps truly went out: a step so late that a loaded
// motor may have stalled is the end of the motor's speed, not of the move.
#pragma once
#include <cstdint>

#include "core/system.h"

namespace altaz::drive {

// One axis's steps as they go out. A step came so late that the motor may not have
// followed it when its lateness cut the rate (steps per second) by more than the ramp's
// first step (from rest to its start delay) asks of the motor, the one change every ramp
// counts on; a ramp's own changes are the motor's to follow. The axis is then to be taken
// as stopped: the caller ramps up again from the ramp's start delay, counting every step
// as made.
class LateStepWatch {
 public:
  // The next step is the first of a run: it comes from whatever went before.
  void Reset() { planned_ns_ = 0; }
  // After each step's write (mount.last_write_ns), inside its delay or once the delay is
  // over; `delay` is the wait after that write in units, `start` the ramp's start delay.
  // True when the step went out too late; the wait after it is then made the start
  // delay's (waited out here), and the next step's is the caller's to set from there.
  // A step already at the start delay or slower is never too late.
  bool Stalled(System& sys, int delay, int start);

 private:
  std::int64_t previous_write_ns_ = 0;  // the write before this one
  std::int64_t planned_ns_ = 0;         // the wait after it as planned; 0 for none
};

}  // namespace altaz::drive
