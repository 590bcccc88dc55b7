/*
 * Reads the saved sites into sys.places and reports any overflow in sys.startup_notes.
 */
#include "astro/places.h"

#include <string>

#include "shell/text_file.h"

namespace altaz::astro {

namespace {
constexpr std::size_t kTownLength = 20;
}  // namespace

void LoadPlaces(System& sys) {
  shell::TextReader in(sys.platform.files, kPlacesFile);
  sys.place_count = 0;
  int left_out = 0;
  while (!in.Eof()) {
    SavedPlace p;
    p.town = in.ReadString(kTownLength);
    // Moves past the rest of the line, so that the zone is read from its own.
    in.ReadLn();
    p.zone = static_cast<int>(in.ReadInteger());
    in.ReadLn();
    p.longitude = in.ReadReal();
    in.ReadLn();
    p.latitude = in.ReadReal();
    in.ReadLn();
    // Sites fill entries from 1 upwards. Reading goes on when the table is full, so that left_out
    // counts the remainder.
    if (sys.place_count < kPlaceTableSize) {
      sys.places[++sys.place_count] = p;
    } else {
      ++left_out;
    }
  }
  if (left_out > 0)
    sys.startup_notes.push_back(std::string(kPlacesFile) + ": " + std::to_string(left_out) +
                                " sites past the 50th left out");
}

}  // namespace altaz::astro
