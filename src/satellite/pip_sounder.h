// The pip sounder of the satellite runs: while it is on, a short pip at every new second
// of the clock and a longer, higher tone at every new minute, so that the observer at the
// eyepiece can count down to a predicted time without looking at the screen.
#pragma once
#include "core/system.h"

namespace altaz::satellite {

struct PipSounder {
  bool on = false;
  int last_second = 0;  // the clock's second and minute sounded last
  int last_minute = 0;
};

// The P key of a waiting screen: switches the sounder and takes the clock's present second
// and minute as the last ones sounded, so the first pip comes at the next change of second.
// Reads the clock fields as the last clock refresh left them.
void SwitchPipSounder(const System& sys, PipSounder& pips);

// One pass of a waiting loop, after the clock refresh: with the sounder on, a second pip
// (1046 Hz, 50 ms) when the second has changed, and right after it a minute tone
// (1975 Hz, 200 ms) when the minute has changed too. The minute is looked at only in a
// pass in which the second changed.
void SoundPips(System& sys, PipSounder& pips);

}  // namespace altaz::satellite
