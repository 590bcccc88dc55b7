// The seven object catalogues as start-up reads them: pointing's own record, kept by the
// shell for the program's life and handed to the operations that choose an object.
#pragma once
#include <array>
#include <string>

namespace altaz::pointing {

// The catalogues in the order start-up loads them.
enum CatalogueIndex { kMultiple, kOpenClusters, kGlobularClusters, kBright, kNebulae, kGalaxies, kMisc, kCatalogueCount };

struct CatalogueEntry {
  double epoch = 0;
  int ra_h = 0, ra_m = 0, ra_s = 0;
  std::string dec_sign;           // up to 2 characters
  int dec_d = 0, dec_m = 0, dec_s = 0;
  std::string name;               // up to 30 characters
};

constexpr int kCatalogueSize = 100;

struct ObjectCatalogue {
  std::array<CatalogueEntry, kCatalogueSize + 1> entries{};  // index 1..100
  int count = 0;
};

struct Catalogues {
  std::array<ObjectCatalogue, kCatalogueCount> lists{};  // by CatalogueIndex
};

}  // namespace altaz::pointing
