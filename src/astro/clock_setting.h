// Setting the program's date and time.
#pragma once
#include "shell/system.h"

namespace altaz::astro {

void SetPcClock(System& sys);

}  // namespace altaz::astro
