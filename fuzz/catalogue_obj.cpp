// *.OBJ catalogues: the table never holds more than it has room for, and the texts keep
// their lengths.
#include "pointing/catalogue.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  altaz::fuzz::ReadAs("MISC.OBJ", data, size, [](altaz::System& sys) {
    const auto catalogue = altaz::pointing::LoadCatalogue(sys, "MISC.OBJ");
    altaz::fuzz::Require(catalogue.count >= 0 && catalogue.count <= altaz::pointing::kCatalogueSize,
                         "count within the table");
    for (int i = 1; i <= catalogue.count; ++i) {
      const auto& e = catalogue.entries[i];
      altaz::fuzz::Require(e.dec_sign.size() <= 2 && e.name.size() <= 30, "sign and name lengths");
    }
  });
  return 0;
}
