// The saved observing sites of PLACES.DAT: four lines per site, nothing else.
#pragma once
#include "shell/system.h"

namespace altaz::astro {

inline constexpr const char* kPlacesFile = "PLACES.DAT";

// Fills the table from PLACES.DAT; sites past the 50th are left out, and a note says so.
void LoadPlaces(System& sys);

}  // namespace altaz::astro
