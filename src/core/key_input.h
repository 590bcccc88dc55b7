// Whole key presses. An extended key (an arrow, a function key, an Alt combination)
// arrives as the zero byte and a second code; every wait for a key takes both, so that
// the second code never reaches a menu as a plain key ('H' for Up, 'C' for F9).
#pragma once
#include <cstdint>

#include "core/system.h"
#include "platform/terminal.h"

namespace altaz::core {

struct KeyPress {
  std::uint8_t code = 0;    // the plain code; 0 for an extended key
  std::uint8_t second = 0;  // an extended key's second code; 0 for a plain key
  bool extended() const { return code == platform::key::kExtended; }
};

// Waits for one key press and reads it whole.
KeyPress ReadWholeKey(Console& con);
// Waits for one key press and keeps its plain code in key (0 for an extended key).
KeyPress ReadKeyIntoKey(System& sys);

}  // namespace altaz::core
