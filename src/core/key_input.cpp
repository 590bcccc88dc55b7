#include "core/key_input.h"

namespace altaz::core {

KeyPress ReadWholeKey(Console& con) {
  KeyPress press;
  press.code = con.ReadKeyCode();
  if (press.extended()) press.second = con.ReadKeyCode();
  return press;
}

KeyPress ReadKeyIntoKey(System& sys) {
  KeyPress press = ReadWholeKey(sys.console);
  sys.key = press.code;
  return press;
}

}  // namespace altaz::core
