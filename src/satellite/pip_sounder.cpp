#include "satellite/pip_sounder.h"

namespace altaz::satellite {

void SwitchPipSounder(System& sys) {
  sys.pip_last_second = sys.clock.second;
  sys.pip_last_minute = sys.clock.minute;
  sys.pip_sounder = !sys.pip_sounder;
}

void SoundPips(System& sys) {
  if (!sys.pip_sounder || sys.clock.second == sys.pip_last_second) return;
  sys.console.SecondTick();
  sys.pip_last_second = sys.clock.second;
  if (sys.clock.minute != sys.pip_last_minute) {
    sys.console.MinuteTick();
    sys.pip_last_minute = sys.clock.minute;
  }
}

}  // namespace altaz::satellite
