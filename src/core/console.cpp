/*
 * Draws text into a grid of character cells in memory, which reaches the terminal only through
 * Flush. Writes end in WriteChar, which fills one cell, marks the grid dirty, advances the cursor
 * and wraps or scrolls. The cursor is kept relative to the current window while the grid takes
 * screen positions, so placing a character adds the window's corner. The blocking waits force a
 * flush first, so a question is on the screen before the program stops for its answer; ReadKeyCode
 * also runs the wait refresh meanwhile.
 */
#include "core/console.h"

#include "core/number_text.h"
#include "platform/cp437.h"

namespace altaz::core {

using platform::kScreenColumns;
using platform::kScreenRows;

namespace {
constexpr std::int64_t kFlushIntervalNs = 33'000'000;  // about 30 screen updates a second
constexpr int kErrorHz = 523, kErrorMs = 500;
constexpr int kSecondHz = 1046, kSecondMs = 50;
constexpr int kMinuteHz = 1975, kMinuteMs = 200;
}  // namespace

Console::Console(platform::Terminal& terminal, platform::Clock& clock, platform::Tone& tone)
    : terminal_(terminal), clock_(clock), tone_(tone) {}

// A window that does not fit the screen or is inside out changes nothing: the old window and
// cursor stay.
void Console::SetTextWindow(int left, int top, int right, int bottom) {
  if (left < 1 || top < 1 || right > kScreenColumns || bottom > kScreenRows || left > right || top > bottom)
    return;
  left_ = left, top_ = top, right_ = right, bottom_ = bottom;
  x_ = 1, y_ = 1;
}

void Console::ClearWindow() {
  for (int r = top_; r <= bottom_; ++r)
    for (int c = left_; c <= right_; ++c) grid_.at(c, r) = {' ', Attr()};
  x_ = 1, y_ = 1;
  dirty_ = true;
}

void Console::MoveCursor(int column, int row) {
  if (column < 1 || row < 1 || column > WindowWidth() || row > WindowHeight()) return;
  x_ = column, y_ = row;
}

// Masked to the bits Attr packs into one byte, four for the text and three for the background:
// yellow (14) on blue (1) gives 0x1E.
void Console::SetTextColour(int colour) { foreground_ = colour & 0x0F; }
void Console::SetTextBackground(int colour) { background_ = colour & 0x07; }

void Console::ScrollUp() {
  for (int r = top_; r < bottom_; ++r)
    for (int c = left_; c <= right_; ++c) grid_.at(c, r) = grid_.at(c, r + 1);
  for (int c = left_; c <= right_; ++c) grid_.at(c, bottom_) = {' ', Attr()};
}

// The column is left alone, so a bare LF moves straight down; WriteLn sets column 1 itself.
void Console::NewLine() {
  if (y_ < WindowHeight()) {
    ++y_;
  } else {
    ScrollUp();
  }
  dirty_ = true;
}

void Console::WriteChar(std::uint8_t ch) {
  switch (ch) {
    case '\r': x_ = 1; return;
    case '\n': NewLine(); return;
    default: break;
  }
  grid_.at(left_ + x_ - 1, top_ + y_ - 1) = {ch, Attr()};
  dirty_ = true;
  // The wrap comes as soon as the last column is filled, not with the next character. Filling the
  // bottom right cell therefore scrolls the window at once, and a WriteLn after a full line leaves
  // an empty row.
  if (++x_ > WindowWidth()) {
    x_ = 1;
    NewLine();
  }
}

void Console::Write(std::string_view text) {
  for (char c : text) WriteChar(static_cast<std::uint8_t>(c));
}

void Console::WriteWrappedLine(std::string_view text) {
  bool line_start = x_ == 1;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == ' ') {
      ++i;
      continue;
    }
    std::size_t end = text.find(' ', i);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view word = text.substr(i, end - i);
    i = end;
    // The sum counts the blank before the word. In a window 80 wide with the cursor at 76, a word
    // of 4 fits (76 + 4 = 80) and ends in column 80, while one of 5 goes to the next line.
    if (!line_start && x_ + static_cast<int>(word.size()) > WindowWidth()) {
      WriteLn();
      line_start = true;
    }
    if (!line_start) WriteChar(' ');
    Write(word);
    line_start = x_ == 1;  // a word that filled the line has moved the cursor on
  }
  // A last word that filled its line has already moved the cursor down, so no second line end is
  // written. Empty or blank text still gets one.
  if (x_ != 1 || text.find_first_not_of(' ') == std::string_view::npos) WriteLn();
}

void Console::WriteInteger(long value, int width) { Write(FormatInteger(value, width)); }
void Console::WriteReal(double value, int width, int decimals) { Write(FormatFixed(value, width, decimals)); }
void Console::WriteScientific(double value) { Write(FormatScientific(value)); }

void Console::WriteLn() {
  x_ = 1;
  NewLine();
}

void Console::SetCursorShape(int start_line, int /*end_line*/) {
  shape_ = (start_line & kCursorOffBit) ? platform::CursorShape::Hidden : platform::CursorShape::Underline;
}

platform::CursorState Console::Cursor() const {
  return {left_ + x_ - 1, top_ + y_ - 1, shape_};
}

void Console::Flush(bool force) {
  platform::CursorState cursor = Cursor();
  // A cursor move does not set dirty_, so the cursor is compared as well. With nothing changed
  // even a forced flush sends nothing.
  if (!dirty_ && cursor == presented_cursor_) return;
  std::int64_t now = clock_.MonotonicNanos();
  // A flush held back here leaves dirty_ set, so a later call still shows the text: 20 ms after
  // the last update it returns, 40 ms after it presents.
  if (!force && now - last_flush_ns_ < kFlushIntervalNs) return;
  terminal_.Present(grid_, cursor);
  presented_cursor_ = cursor;
  dirty_ = false;
  last_flush_ns_ = now;
}

bool Console::KeyWaiting() {
  Flush(false);
  return terminal_.KeyWaiting();
}

bool Console::KeyWaitingNow() {
  Flush(false);
  return terminal_.WaitForKey(0, {});  // a deadline already past: a plain key test
}

bool Console::WaitForKey(std::int64_t deadline_ns, const platform::InputWatch& also) {
  Flush(true);
  return terminal_.WaitForKey(deadline_ns, also);
}

std::uint8_t Console::ReadKeyCode() {
  // A key read made from inside the refresh skips this loop and blocks plainly, so the refresh
  // cannot start itself again.
  if (wait_refresh_ && !refreshing_) {
    // A wait that keeps ending early without a key (a terminal that has gone) is left to
    // ReadKey, which blocks or reports it.
    for (int early = 0; early < 3;) {
      const std::int64_t deadline = clock_.NextSecondNanos();
      if (WaitForKey(deadline)) break;
      // Back before the deadline without a key counts as early; the third in a row ends the loop,
      // and a wait that lasts its full time sets the count back to 0.
      if (clock_.MonotonicNanos() < deadline) {
        ++early;
        continue;
      }
      early = 0;
      RunWaitRefresh(false);
    }
  }
  Flush(true);
  return terminal_.ReadKey();
}

// Saves the window, cursor and colours around the callback; the cells it writes stay in the grid.
void Console::RunWaitRefresh(bool moving) {
  const int left = left_, top = top_, right = right_, bottom = bottom_, x = x_, y = y_;
  const int foreground = foreground_, background = background_;
  refreshing_ = true;
  wait_refresh_(moving);
  refreshing_ = false;
  left_ = left, top_ = top, right_ = right, bottom_ = bottom, x_ = x, y_ = y;
  foreground_ = foreground, background_ = background;
}

void Console::TickWhileMoving() {
  if (!wait_refresh_ || refreshing_) return;
  if (clock_.MonotonicNanos() < next_moving_tick_ns_) return;
  // Set before the refresh runs, so the next tick is counted from the start of this one. The
  // initial 0 lets the first call through.
  next_moving_tick_ns_ = clock_.NextSecondNanos();
  RunWaitRefresh(true);
}

std::string Console::ReadLine(int max_length) {
  std::string line;
  for (;;) {
    std::uint8_t k = ReadKeyCode();
    if (k == platform::key::kExtended) {
      ReadKeyCode();  // the second code of a function key: ignored while typing
      continue;
    }
    if (k == platform::key::kEnter) break;
    if (k == platform::key::kBackspace || k == 127) {
      if (!line.empty()) {
        line.pop_back();
        if (x_ > 1) {  // the typed character is blanked where it was echoed
          --x_;
          grid_.at(left_ + x_ - 1, top_ + y_ - 1) = {' ', Attr()};
          dirty_ = true;
        }
      }
      continue;
    }
    // Characters beyond max_length are dropped without an echo, and typing goes on until Enter.
    if (k < 32 || static_cast<int>(line.size()) >= max_length) continue;
    line.push_back(static_cast<char>(k));
    WriteChar(k);
  }
  WriteLn();
  return line;
}

void Console::ErrorBeep() {
  // Forced, so that the message the beep belongs to is shown before the tone is asked for.
  Flush(true);
  if (!tone_.HasSound()) terminal_.Bell();
  tone_.Play(kErrorHz, kErrorMs);
}

void Console::SecondTick() {
  Flush(true);
  tone_.Play(kSecondHz, kSecondMs);
}

void Console::MinuteTick() {
  Flush(true);
  tone_.Play(kMinuteHz, kMinuteMs);
}

// Takes a row of the whole screen, not of the window. The result can be longer than 80 bytes,
// since a character may need several in UTF-8.
std::string Console::RowText(int row) const {
  std::string out;
  for (int c = 1; c <= kScreenColumns; ++c) out += platform::Cp437ToUtf8(grid_.at(c, row).ch);
  return out;
}

}  // namespace altaz::core
