// PLACES.DAT: the table of saved sites never holds more than it has room for.
#include "settings/places.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  altaz::fuzz::ReadAs("PLACES.DAT", data, size, [](altaz::System& sys) {
    const auto places = altaz::settings::LoadPlaces(sys);
    altaz::fuzz::Require(places.count >= 0 && places.count <= altaz::settings::kPlaceTableSize,
                         "count within the table");
    for (int i = 1; i <= places.count; ++i)
      altaz::fuzz::Require(places.entries[i].town.size() <= altaz::settings::kTownLength, "towns of at most 20 characters");
  });
  return 0;
}
