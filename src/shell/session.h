// What the shell keeps over one run of the program: the printer port as start-up found it,
// so that every way out can hand the port back as it was, and the modes' own records that
// live from start-up to the end, handed to the operations that use them.
#pragma once
#include <cstdint>

#include "pointing/catalogues.h"
#include "settings/places.h"

namespace altaz::shell {

struct Session {
  std::uint8_t saved_port_control = 0;  // the port's control register as found at start-up
  bool port_searched = false;           // the port search has run: the quit must idle the port
  pointing::Catalogues catalogues;      // loaded at start-up, read only
  settings::Places places;              // PLACES.DAT as start-up read it, with the sites added since
};

}  // namespace altaz::shell
