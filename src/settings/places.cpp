#include "settings/places.h"

#include <string>

#include "core/text_file.h"

namespace altaz::settings {

Places LoadPlaces(System& sys) {
  core::TextReader in(sys.platform.files, kPlacesFile);
  Places places;
  int left_out = 0;
  while (!in.Eof()) {
    SavedPlace p;
    // An empty last line (blank lines to the end) is one more site: its town is that
    // line, its numbers 0. A site cut short anywhere else stops the program.
    bool empty_last_line = in.OnlyBlanksLeft();
    p.town = in.ReadString(kTownLength);
    if (!empty_last_line) {
      in.ReadLn();
      p.zone = static_cast<int>(in.ReadInteger());
      core::CheckFileRange(kPlacesFile, in.line(), p.zone, core::kZoneRange, "the zone");
      in.ReadLn();
      p.longitude = in.ReadReal();
      core::CheckFileRange(kPlacesFile, in.line(), p.longitude, core::kLongitudeRange, "the longitude");
      in.ReadLn();
      p.latitude = in.ReadReal();
      core::CheckFileRange(kPlacesFile, in.line(), p.latitude, core::kLatitudeRange, "the latitude");
      in.ReadLn();
    }
    if (places.count < kPlaceTableSize) {
      places.entries[++places.count] = p;
    } else {
      ++left_out;
    }
    if (empty_last_line) break;
  }
  if (left_out > 0)
    sys.startup_notes.push_back(std::string(kPlacesFile) + ": " + std::to_string(left_out) +
                                " sites past the 50th left out");
  return places;
}

void SavePlaces(System& sys, const Places& places) {
  core::TextWriter out;
  for (int i = 1; i <= places.count; ++i) {
    const SavedPlace& p = places.entries[i];
    out.WriteLine(p.town);
    out.WriteInteger(p.zone);
    out.WriteLn();
    // Degrees with 6 decimals in at least 5 characters: 45.125000, -7.500000.
    out.WriteReal(p.longitude, 5, 6);
    out.WriteLn();
    out.WriteReal(p.latitude, 5, 6);
    out.WriteLn();
  }
  out.Save(sys.platform.files, kPlacesFile);
}

}  // namespace altaz::settings
