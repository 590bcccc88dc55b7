// Whole key presses. An extended key (an arrow, a function key, an Alt combination)
// arrives as the zero byte and a second code; every wait for a key takes both, so that
// the second code never reaches a menu as a plain key ('H' for Up, 'C' for F9).
#pragma once
#include <cstdint>
#include <limits>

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

// A monotonic time that never comes.
inline constexpr std::int64_t kNoDeadline = std::numeric_limits<std::int64_t>::max();

// The wait of a screen whose only change is its clock: shows what was written, then
// blocks until a key is waiting (true), or the program's clock reaches its next second or
// the monotonic time `not_after_ns` comes (false). The panels so change at every second
// and nothing else wakes the program; the key is not read. Where the sidereal lines would
// skip a second of theirs before the clock's next one, the wait ends for it as well.
bool WaitForKeyOrSecond(System& sys, std::int64_t not_after_ns = kNoDeadline);

// The monotonic time at which the clock's reading, R when the clock was read just after
// monotonic `read_ns`, first reaches R + `hours` (rounded up to the next hundredth, at
// least the next one); kNoDeadline for a moment already past. The clock's hundredths
// begin on its seconds, which the platform places on the monotonic clock, so the time is
// that of the hundredth itself, not one cut from the reading.
std::int64_t WhenClockReaches(System& sys, std::int64_t read_ns, double hours);

}  // namespace altaz::core
