// The saved observing sites of PLACES.DAT: four lines per site (town, zone, longitude,
// latitude), nothing else.
#pragma once
#include <array>
#include <string>

#include "core/system.h"

namespace altaz::settings {

inline constexpr const char* kPlacesFile = "PLACES.DAT";
// A town is held to this many characters.
inline constexpr std::size_t kTownLength = 20;
inline constexpr int kPlaceTableSize = 50;

struct SavedPlace {
  std::string town;
  int zone = 0;
  double longitude = 0;
  double latitude = 0;
};

// The saved sites as start-up read them, with those added since; the site screen lists
// and extends them, and every addition rewrites the whole file from here.
struct Places {
  std::array<SavedPlace, kPlaceTableSize + 1> entries{};  // index 1..50
  int count = 0;
};

// The table of PLACES.DAT; sites past the 50th are left out, and a start-up note says so.
// An empty line at the end of the file reads as one more site, with an empty town and
// zeros. A missing or unreadable file stops the program (RunTimeError).
Places LoadPlaces(System& sys);
// Rewrites PLACES.DAT from entries 1..count, atomically; a failure stops the program
// (RunTimeError).
void SavePlaces(System& sys, const Places& places);

}  // namespace altaz::settings
