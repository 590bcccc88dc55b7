// Terminal keys as PC key codes: arrows and function keys as 0 plus their code, the
// Enter, Esc and Backspace spellings, typed characters through code page 437.
#include <gtest/gtest.h>

#include <curses.h>

#include "platform/key_map.h"
#include "platform/terminal.h"

namespace altaz::platform {
namespace {

// Checks the translation of terminal input into PC key codes by comparing tables of inputs with
// the codes wanted. Codes builds the wanted value: one code for a plain key, 0 and a second code
// for an extended key, and an empty list for input that must give no key. It checks no bound, and
// the tables pass at most two codes. Curses keys and typed characters go through the same
// function, told apart by its first argument, while a key behind Esc has its own.
PcKeyCodes Codes(std::initializer_list<std::uint8_t> codes) {
  PcKeyCodes pc;
  for (std::uint8_t c : codes) pc.codes[pc.count++] = c;
  return pc;
}

TEST(KeyMap, FunctionKeysBecomeExtendedCodes) {
  struct Case {
    int curses;
    PcKeyCodes want;
  } cases[] = {
      {KEY_UP, Codes({0, 72})},      {KEY_DOWN, Codes({0, 80})},   {KEY_LEFT, Codes({0, 75})},
      {KEY_RIGHT, Codes({0, 77})},   {KEY_HOME, Codes({0, 71})},   {KEY_END, Codes({0, 79})},
      {KEY_PPAGE, Codes({0, 73})},   {KEY_NPAGE, Codes({0, 81})},  {KEY_IC, Codes({0, 82})},
      {KEY_DC, Codes({0, 83})},      {KEY_F(1), Codes({0, 59})},   {KEY_F(10), Codes({0, 68})},
      {KEY_F(11), Codes({0, 133})},  {KEY_F(12), Codes({0, 134})}, {KEY_A1, Codes({0, 71})},
      {KEY_C3, Codes({0, 81})},      {KEY_ENTER, Codes({13})},     {KEY_BACKSPACE, Codes({8})},
      {KEY_MOUSE, Codes({})},        {KEY_SUSPEND, Codes({})},
  };
  // The flag `true` marks a curses key. It is needed because the numbers overlap: 258 is KEY_DOWN
  // as a key but U+0102 as a character.
  for (const auto& c : cases)
    EXPECT_EQ(PcKeyFromCurses(true, static_cast<std::uint32_t>(c.curses)), c.want) << "curses key " << c.curses;
}

TEST(KeyMap, TypedCharacters) {
  struct Case {
    char32_t ch;
    PcKeyCodes want;
  } cases[] = {
      {U'\n', Codes({13})}, {U'\r', Codes({13})}, {0x1B, Codes({27})}, {0x7F, Codes({8})},
      {0x08, Codes({8})},   {U'\t', Codes({9})},  {U'q', Codes({'q'})}, {U'Q', Codes({'Q'})},
      {U'0', Codes({'0'})}, {U'-', Codes({'-'})}, {U' ', Codes({' '})}, {0x03, Codes({3})},
      // Ctrl-@ would otherwise look like the first half of an extended key.
      {0x00, Codes({0, 3})},
      // Code page 437 has these ...
      {U'ü', Codes({0x81})}, {U'°', Codes({0xF8})}, {U'±', Codes({0xF1})}, {U'é', Codes({0x82})},
      // ... and not these.
      {U'€', Codes({})}, {U'ő', Codes({})}, {0x1F600, Codes({})},
  };
  // Characters outside ASCII come out as their code page 437 byte, so U+00FC becomes 0x81, and
  // those without one give no key.
  for (const auto& c : cases)
    EXPECT_EQ(PcKeyFromCurses(false, static_cast<std::uint32_t>(c.ch)), c.want) << "U+" << std::hex << static_cast<std::uint32_t>(c.ch);
}

TEST(KeyMap, EscWithAKeyBehindItIsOneAltKey) {
  struct Case {
    char32_t ch;
    PcKeyCodes want;
  } cases[] = {
      {U'q', Codes({0, 16})}, {U'Q', Codes({0, 16})}, {U'a', Codes({0, 30})}, {U'm', Codes({0, 50})},
      {U'z', Codes({0, 44})}, {U'1', Codes({0, 120})}, {U'0', Codes({0, 129})}, {U'-', Codes({})},
      {U' ', Codes({})},      {U'\r', Codes({})},
  };
  // Letters give the same code in either case. The digits run from 120 for 1 to 129 for 0, so 0
  // comes after 9.
  for (const auto& c : cases) EXPECT_EQ(PcAltKey(static_cast<std::uint32_t>(c.ch)), c.want) << char(c.ch);
  // After Esc these two characters open a terminal sequence and so cannot be taken as Alt keys.
  EXPECT_TRUE(StartsControlSequence('[') && StartsControlSequence('O') && !StartsControlSequence('q'));
  // In Esc [ 5 ~ the 5 is a parameter and reading must go on to the ~, which ends the sequence.
  EXPECT_TRUE(EndsControlSequence('A') && EndsControlSequence('~') && !EndsControlSequence('5') &&
              !EndsControlSequence(';'));
}

}  // namespace
}  // namespace altaz::platform
