// The text screen and keyboard as the program sees them: an 80x25 grid of code page 437
// cells with PC colour attributes, and a stream of PC key codes.
#pragma once
#include <array>
#include <cstdint>

#include "platform/input_watch.h"

namespace altaz::platform {

constexpr int kScreenColumns = 80;
constexpr int kScreenRows = 25;

// One character cell. attr is the PC text attribute: foreground colour in bits 0-3,
// background colour in bits 4-7.
struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t attr = 0x07;
  bool operator==(const Cell&) const = default;
};

struct CellGrid {
  std::array<Cell, kScreenColumns * kScreenRows> cells{};
  // column 1..80, row 1..25
  Cell& at(int column, int row) { return cells[(row - 1) * kScreenColumns + (column - 1)]; }
  const Cell& at(int column, int row) const { return cells[(row - 1) * kScreenColumns + (column - 1)]; }
  bool operator==(const CellGrid&) const = default;
};

enum class CursorShape { Hidden, Underline };

struct CursorState {
  int column = 1;  // screen column 1..80
  int row = 1;     // screen row 1..25
  CursorShape shape = CursorShape::Underline;
  bool operator==(const CursorState&) const = default;
};

// PC key codes. An extended key arrives as 0 followed by one of the second codes.
namespace key {
constexpr std::uint8_t kExtended = 0;
constexpr std::uint8_t kBackspace = 8;
constexpr std::uint8_t kTab = 9;
constexpr std::uint8_t kEnter = 13;
constexpr std::uint8_t kEsc = 27;
constexpr std::uint8_t kUp = 72;
constexpr std::uint8_t kDown = 80;
constexpr std::uint8_t kLeft = 75;
constexpr std::uint8_t kRight = 77;
constexpr std::uint8_t kHome = 71;
constexpr std::uint8_t kEnd = 79;
constexpr std::uint8_t kPageUp = 73;
constexpr std::uint8_t kPageDown = 81;
constexpr std::uint8_t kInsert = 82;
constexpr std::uint8_t kDelete = 83;
constexpr std::uint8_t kF1 = 59;  // F1..F10 are 59..68
constexpr std::uint8_t kF11 = 133;
constexpr std::uint8_t kF12 = 134;
}  // namespace key

// Thrown out of a key test or key read when the program must end at once: SIGHUP or
// SIGTERM arrived, or the terminal went away. The quit sequence still runs.
struct QuitRequest {
  const char* why;
};

class Terminal {
 public:
  virtual ~Terminal() = default;
  // Shows the grid and the cursor. Called by the console, which decides how often.
  virtual void Present(const CellGrid& grid, const CursorState& cursor) = 0;
  // True when a key code is waiting. Returns quickly; an idle caller may be held up to
  // about a millisecond so that a polling loop does not hold a core.
  virtual bool KeyWaiting() = 0;
  // Waits for and returns the next key code. Nothing else wakes the program meanwhile.
  virtual std::uint8_t ReadKey() = 0;
  // For a loop with nothing to do until its next moment: returns true as soon as a key
  // code is waiting, false when `also` has something or the monotonic clock reaches
  // `deadline_ns`, whichever comes first (a signal may end it early; the caller looks
  // again). A deadline already past makes it a plain key test.
  virtual bool WaitForKey(std::int64_t deadline_ns, const InputWatch& also) = 0;
  // The terminal's audible bell.
  virtual void Bell() = 0;
};

}  // namespace altaz::platform
