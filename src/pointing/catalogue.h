// The seven object catalogues (*.OBJ): one object per line, read only.
#pragma once
#include <string>

#include "core/system.h"

namespace altaz::pointing {

// File names in the order start-up loads them (the CatalogueIndex order).
inline constexpr const char* kCatalogueFiles[kCatalogueCount] = {
    "MULTIPLE.OBJ", "OCLUSTER.OBJ", "GCLUSTER.OBJ", "BRIGHT.OBJ", "NEBULAE.OBJ", "GALAXIES.OBJ", "MISC.OBJ"};

// Reads one catalogue. Lines past the 100th are left out, and a note says so.
void LoadCatalogue(System& sys, const std::string& file_name, ObjectCatalogue& catalogue);
void LoadCatalogues(System& sys);

}  // namespace altaz::pointing
