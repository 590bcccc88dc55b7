// Whether the mount points at the refracted altitudes of the sky's targets, and the air's
// pressure and temperature that set how much; kept in REFRACT.DAT (core/site_files.h).
#pragma once
#include "core/system.h"

namespace altaz::settings {

// The menu item: Y or N (any other key keeps the setting as it is), then, with refraction
// on, the pressure and the temperature (an empty line keeps the value shown); the answer
// is written to REFRACT.DAT at once.
void SetRefraction(System& sys);

}  // namespace altaz::settings
