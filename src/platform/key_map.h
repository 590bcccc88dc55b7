// Terminal keys as the PC keyboard gives them: one key read from curses becomes no code,
// one plain code, or an extended key (0 followed by its second code).
#pragma once
#include <cstdint>

namespace altaz::platform {

struct PcKeyCodes {
  std::uint8_t codes[2] = {0, 0};
  int count = 0;  // 0: the key has no PC code and is dropped
  bool operator==(const PcKeyCodes&) const = default;
};

// `function_key` is true when curses reported a key code (get_wch returned KEY_CODE_YES),
// false for a typed character, whose `value` is then a Unicode code point.
PcKeyCodes PcKeyFromCurses(bool function_key, std::uint32_t value);

// Esc with a typed character right behind it, as a terminal sends Alt and a key: one key.
// Alt with a letter or a digit is the PC's extended Alt code (Alt+Q is 0, 16); any other
// is dropped. Never a plain Esc followed by the character.
PcKeyCodes PcAltKey(std::uint32_t value);

// After Esc: '[' and 'O' begin a control sequence the terminal description did not know
// (the whole sequence, up to its final byte, is one unknown key).
bool StartsControlSequence(std::uint32_t value);
// A byte that ends a control sequence begun by Esc [ or Esc O.
bool EndsControlSequence(std::uint32_t value);

}  // namespace altaz::platform
