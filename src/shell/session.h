// What only the shell keeps over one run of the program: the printer port as start-up
// found it, so that every way out can hand the port back as it was.
#pragma once
#include <cstdint>

namespace altaz::shell {

struct Session {
  std::uint8_t saved_port_control = 0;  // the port's control register as found at start-up
  bool port_searched = false;           // the port search has run: the quit must idle the port
};

}  // namespace altaz::shell
