#include "astro/clock_setting.h"

namespace altaz::astro {

// The clock screen is not built yet: the menu item does nothing.
void SetPcClock(System&) {}

}  // namespace altaz::astro
