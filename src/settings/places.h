// The saved observing sites of PLACES.DAT: four lines per site (town, zone, longitude,
// latitude), nothing else.
#pragma once
#include "core/system.h"

namespace altaz::settings {

inline constexpr const char* kPlacesFile = "PLACES.DAT";
// A town is held to this many characters.
inline constexpr std::size_t kTownLength = 20;

// Fills the table from PLACES.DAT; sites past the 50th are left out, and a note says so.
// An empty line at the end of the file reads as one more site, with an empty town and
// zeros. A missing or unreadable file stops the program (RunTimeError).
void LoadPlaces(System& sys);
// Rewrites PLACES.DAT from entries 1..place_count, atomically; a failure stops the
// program (RunTimeError).
void SavePlaces(System& sys);

}  // namespace altaz::settings
