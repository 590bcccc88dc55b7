// The seven object catalogues (*.OBJ, one object per line, read only) and the lists that
// let the user choose an object from them.
#pragma once
#include <string>

#include "core/system.h"
#include "pointing/catalogues.h"

namespace altaz::pointing {

// File names in the order start-up loads them (the CatalogueIndex order).
inline constexpr const char* kCatalogueFiles[kCatalogueCount] = {
    "MULTIPLE.OBJ", "OCLUSTER.OBJ", "GCLUSTER.OBJ", "BRIGHT.OBJ", "NEBULAE.OBJ", "GALAXIES.OBJ", "MISC.OBJ"};

// Under a list whose lines ListLineMark marks.
inline constexpr const char* kMarkNote = "* - Object currently above Horizon or Alt low limit";

// Objects listed on one page of a list.
inline constexpr int kListPageLength = 18;

// Reads one catalogue: epoch, RA h m s, the two characters after the RA seconds as the
// declination's sign text, Dec d m s, then up to 30 characters of description. A number
// may stand on a following line. An empty last line adds one entry of zeros; an entry the
// file ends in the middle of stops the program. Lines past the 100th are left out, and a
// start-up note says so.
ObjectCatalogue LoadCatalogue(System& sys, const std::string& file_name);
Catalogues LoadCatalogues(System& sys);

// The lists menu (B, M, O, G, N, X, Z in either case choose a list); returns the number
// of the object chosen in the list, 0 for none (any other key, or 0 typed). For a chosen
// object, sys.object holds it with its epoch_now.
int ObjectListsMenu(System& sys, const Catalogues& catalogues);
// Shows the list, reads the number of an object (0 to abort), copies that entry into
// sys.object and returns the number.
int SelectObject(System& sys, const ObjectCatalogue& catalogue, int count);
// Pages the list, 18 objects a page, marking each object above the altitude limit at the
// moment the list began, and leaves the number prompt standing.
void ShowObjectList(System& sys, const ObjectCatalogue& catalogue, int count);
// " *" for an object above alt_low_limit at the last clock pass's sidereal time (no
// precession), two blanks otherwise; in magenta. Works the entry's position out in sys.sky.
void ListLineMark(System& sys, const CatalogueEntry& entry);

}  // namespace altaz::pointing
