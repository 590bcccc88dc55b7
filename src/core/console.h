// The console services on the 80x25 cell grid: text windows, colours, the cursor, writes
// that wrap and scroll inside the window, key reads, typed lines and the speaker signals.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/terminal.h"
#include "platform/tone.h"

namespace altaz::core {

// PC text colours.
enum Colour : std::uint8_t {
  kBlack = 0, kBlue = 1, kGreen = 2, kCyan = 3, kRed = 4, kMagenta = 5, kBrown = 6,
  kLightGray = 7, kDarkGray = 8, kLightBlue = 9, kLightGreen = 10, kLightCyan = 11,
  kLightRed = 12, kLightMagenta = 13, kYellow = 14, kWhite = 15,
};

// Code page 437 characters the screens use.
inline constexpr std::string_view kDegreeSign = "\xF8";

// The cursor types of the video adapter: start line 0x20 switches the cursor off.
inline constexpr int kCursorOffBit = 0x20;

class Console {
 public:
  Console(platform::Terminal& terminal, platform::Clock& clock, platform::Tone& tone);

  // Window in 1-based screen columns and rows; the cursor goes to its top-left.
  void SetTextWindow(int left, int top, int right, int bottom);
  void ClearWindow();
  // 1-based, relative to the window; a position outside it is ignored.
  void MoveCursor(int column, int row);
  int CursorColumn() const { return x_; }
  int CursorRow() const { return y_; }
  int WindowWidth() const { return right_ - left_ + 1; }
  int WindowHeight() const { return bottom_ - top_ + 1; }
  void SetTextColour(int colour);
  int TextColour() const { return foreground_; }
  void SetTextBackground(int colour);

  // Text in code page 437 bytes. CR returns to column 1 and LF moves down a line; every
  // other byte, the control codes too, is a character of the code page (so a name read
  // from a file can never ring the bell or move the cursor). The text wraps at the
  // window's right edge and a new line on its bottom row scrolls it up.
  void Write(std::string_view text);
  void WriteChar(std::uint8_t ch);
  void WriteInteger(long value, int width = 0);
  void WriteReal(double value, int width, int decimals);
  void WriteScientific(double value);
  void WriteLn();
  void WriteLine(std::string_view text) { Write(text); WriteLn(); }
  // Prose from the cursor on, broken at blanks so that no word is cut at the window's
  // edge (a word longer than a whole line is cut), then the line end. Runs of blanks
  // become one.
  void WriteWrappedLine(std::string_view text);

  void SetCursorShape(int start_line, int end_line);
  void HideCursor() { SetCursorShape(kCursorOffBit, 1); }
  void ShowCursor() { SetCursorShape(10, 11); }

  bool KeyWaiting();
  // The same test, never held up: for a loop that has just waited for a client (an
  // endpoint's run), where the terminal's hold on an idle poll would delay its answers.
  bool KeyWaitingNow();
  // Waits for a key and takes its code; while it waits, the wait refresh (below) runs at
  // every new second of the clock.
  std::uint8_t ReadKeyCode();
  // What keeps a clock on the screen going while a question or a list waits for a key
  // (told false) or the mount moves (told true): run at each new second of the program's
  // clock while ReadKeyCode waits, and from TickWhileMoving. It may write anywhere; the
  // window, cursor and colours are put back after it.
  void SetWaitRefresh(std::function<void(bool moving)> refresh) { wait_refresh_ = std::move(refresh); }
  // Called often while the mount moves: runs the wait refresh once each new second.
  void TickWhileMoving();
  // For a screen with nothing to do until then: shows what was written, then waits until
  // a key is waiting (true), `also` has something or the monotonic clock reaches
  // `deadline_ns` (false).
  bool WaitForKey(std::int64_t deadline_ns, const platform::InputWatch& also = {});
  // A typed line of at most max_length characters, echoed at the cursor with backspace
  // editing, ended by Enter (which moves the cursor to the next line).
  std::string ReadLine(int max_length);

  void ErrorBeep();
  void SecondTick();
  void MinuteTick();

  // Hands the grid to the terminal: at once when forced, otherwise at most about 30
  // times a second, so output never crowds the step timing.
  void Flush(bool force);

  const platform::CellGrid& grid() const { return grid_; }
  // A screen row (1..25) as UTF-8 text.
  std::string RowText(int row) const;
  // The attribute of a screen cell.
  std::uint8_t AttrAt(int column, int row) const { return grid_.at(column, row).attr; }
  platform::CursorState Cursor() const;

 private:
  void NewLine();
  void ScrollUp();
  std::uint8_t Attr() const { return static_cast<std::uint8_t>((background_ << 4) | foreground_); }

  platform::Terminal& terminal_;
  platform::Clock& clock_;
  platform::Tone& tone_;
  platform::CellGrid grid_;
  int left_ = 1, top_ = 1, right_ = platform::kScreenColumns, bottom_ = platform::kScreenRows;
  int x_ = 1, y_ = 1;
  int foreground_ = kLightGray;
  int background_ = kBlack;
  platform::CursorShape shape_ = platform::CursorShape::Underline;
  bool dirty_ = true;
  platform::CursorState presented_cursor_{};
  void RunWaitRefresh(bool moving);
  std::function<void(bool)> wait_refresh_;
  bool refreshing_ = false;
  std::int64_t next_moving_tick_ns_ = 0;
  std::int64_t last_flush_ns_ = 0;
};

}  // namespace altaz::core
