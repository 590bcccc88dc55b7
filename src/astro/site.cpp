#include "astro/site.h"

namespace altaz::astro {

// The site screen is not built yet: the menu item does nothing.
void SetObservingSite(System&) {}

}  // namespace altaz::astro
