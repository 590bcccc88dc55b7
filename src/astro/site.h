// Choosing the observing site: a typed site, or one of the saved sites of PLACES.DAT.
#pragma once
#include "shell/system.h"

namespace altaz::astro {

void SetObservingSite(System& sys);

}  // namespace altaz::astro
