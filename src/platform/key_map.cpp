// The terminal keys the program knows, as tables of curses codes and PC key codes.
#include "platform/key_map.h"

#include <curses.h>

#include "platform/cp437.h"
#include "platform/terminal.h"

namespace altaz::platform {

namespace {

constexpr PcKeyCodes Plain(std::uint8_t code) { return {{code, 0}, 1}; }
constexpr PcKeyCodes Extended(std::uint8_t code) { return {{key::kExtended, code}, 2}; }

struct FunctionKey {
  int curses;
  PcKeyCodes pc;
};

// The keypad's corner keys (KEY_A1 ...) are what some terminals send for Home, PgUp,
// End and PgDn. Shifted F1..F12 arrive as F13..F24 (the xterm convention) and get the
// PC's Shift-F codes.
constexpr FunctionKey kFunctionKeys[] = {
    {KEY_UP, Extended(key::kUp)},         {KEY_DOWN, Extended(key::kDown)},
    {KEY_LEFT, Extended(key::kLeft)},     {KEY_RIGHT, Extended(key::kRight)},
    {KEY_HOME, Extended(key::kHome)},     {KEY_A1, Extended(key::kHome)},
    {KEY_END, Extended(key::kEnd)},       {KEY_C1, Extended(key::kEnd)},
    {KEY_PPAGE, Extended(key::kPageUp)},  {KEY_A3, Extended(key::kPageUp)},
    {KEY_NPAGE, Extended(key::kPageDown)}, {KEY_C3, Extended(key::kPageDown)},
    {KEY_IC, Extended(key::kInsert)},     {KEY_DC, Extended(key::kDelete)},
    {KEY_F(1), Extended(key::kF1)},       {KEY_F(2), Extended(key::kF1 + 1)},
    {KEY_F(3), Extended(key::kF1 + 2)},   {KEY_F(4), Extended(key::kF1 + 3)},
    {KEY_F(5), Extended(key::kF1 + 4)},   {KEY_F(6), Extended(key::kF1 + 5)},
    {KEY_F(7), Extended(key::kF1 + 6)},   {KEY_F(8), Extended(key::kF1 + 7)},
    {KEY_F(9), Extended(key::kF1 + 8)},   {KEY_F(10), Extended(key::kF1 + 9)},
    {KEY_F(11), Extended(key::kF11)},     {KEY_F(12), Extended(key::kF12)},
    {KEY_F(13), Extended(84)},            {KEY_F(14), Extended(85)},
    {KEY_F(15), Extended(86)},            {KEY_F(16), Extended(87)},
    {KEY_F(17), Extended(88)},            {KEY_F(18), Extended(89)},
    {KEY_F(19), Extended(90)},            {KEY_F(20), Extended(91)},
    {KEY_F(21), Extended(92)},            {KEY_F(22), Extended(93)},
    {KEY_F(23), Extended(135)},           {KEY_F(24), Extended(136)},
    {KEY_BTAB, Extended(15)},             // Shift-Tab
    {KEY_ENTER, Plain(key::kEnter)},      {KEY_BACKSPACE, Plain(key::kBackspace)},
};

struct TypedKey {
  char32_t ch;
  PcKeyCodes pc;
};

// Typed characters whose PC code differs from the character; every other ASCII
// character (letters, digits, Esc, Tab, Ctrl-letters) is its own code.
constexpr TypedKey kTypedKeys[] = {
    {U'\n', Plain(key::kEnter)},
    {U'\r', Plain(key::kEnter)},
    {0x7F, Plain(key::kBackspace)},  // what most terminals send for Backspace
    {0x00, Extended(3)},             // Ctrl-@, as the PC gives it; a bare 0 would read as a prefix
};

// The PC's Alt codes for the letters A..Z and the digits 1..9, 0.
constexpr std::uint8_t kAltLetters[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                          49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
constexpr std::uint8_t kAltDigitOne = 120;  // Alt+1; Alt+0 is 129

}  // namespace

PcKeyCodes PcAltKey(std::uint32_t value) {
  if (value >= 'a' && value <= 'z') return Extended(kAltLetters[value - 'a']);
  if (value >= 'A' && value <= 'Z') return Extended(kAltLetters[value - 'A']);
  if (value >= '1' && value <= '9') return Extended(static_cast<std::uint8_t>(kAltDigitOne + (value - '1')));
  if (value == '0') return Extended(kAltDigitOne + 9);
  return {};
}

bool StartsControlSequence(std::uint32_t value) { return value == '[' || value == 'O'; }

bool EndsControlSequence(std::uint32_t value) { return value >= 0x40 && value <= 0x7E; }

PcKeyCodes PcKeyFromCurses(bool function_key, std::uint32_t value) {
  if (function_key) {
    for (const auto& k : kFunctionKeys)
      if (static_cast<std::uint32_t>(k.curses) == value) return k.pc;
    return {};
  }
  for (const auto& k : kTypedKeys)
    if (k.ch == value) return k.pc;
  if (value < 0x80) return Plain(static_cast<std::uint8_t>(value));
  if (auto byte = UnicodeToCp437(static_cast<char32_t>(value))) return Plain(*byte);
  return {};
}

}  // namespace altaz::platform
