/*
 * Compares the clock with the second and minute last sounded, so repeated loop passes within one
 * second give a single pip.
 */
#include "satellite/pip_sounder.h"

namespace altaz::satellite {

void SwitchPipSounder(const System& sys, PipSounder& pips) {
  pips.last_second = sys.clock.second;
  pips.last_minute = sys.clock.minute;
  pips.on = !pips.on;
}

void SoundPips(System& sys, PipSounder& pips) {
  if (!pips.on || sys.clock.second == pips.last_second) return;
  sys.console.SecondTick();
  pips.last_second = sys.clock.second;
  if (sys.clock.minute != pips.last_minute) {
    sys.console.MinuteTick();
    pips.last_minute = sys.clock.minute;
  }
}

}  // namespace altaz::satellite
