// Choosing the observing site: a typed site, or one of the saved sites of PLACES.DAT.
#pragma once
#include <string>

#include "core/system.h"
#include "settings/places.h"

namespace altaz::settings {

// The site screen on the whole screen: K types a site (in force at once, and added to
// PLACES.DAT on Y), D lists the saved sites and sets the chosen one; any other key
// changes nothing. Clears the screen when it returns.
void SetObservingSite(System& sys, Places& places);

// A time zone as the site list and panel show it: "GMT + 2h", "GMT - 5h", and a zone of
// 0 as "GMT - 0h".
std::string ZoneText(int zone);

}  // namespace altaz::settings
