// The console services on the cell grid: windows, wrap and scroll, the number writes,
// typed lines and the speaker signals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/console.h"
#include "core/number_text.h"
#include "support/harness.h"

namespace altaz {
namespace {

using testing::Rig;

TEST(Console, WritesWrapAtTheWindowEdgeAndScrollInsideIt) {
  Rig rig;
  auto& con = rig.sys.console;
  con.SetTextWindow(1, 1, 80, 25);
  con.Write("outside");
  // The corners are inclusive screen positions, while the cursor counts from 1 inside the window:
  // its row 3 is screen row 5.
  con.SetTextWindow(11, 3, 15, 5);  // 5 wide, 3 high
  EXPECT_EQ(con.CursorColumn(), 1);
  con.Write("abcdefg");
  EXPECT_EQ(rig.Text(3, 11, 15), "abcde");
  EXPECT_EQ(rig.Text(4, 11, 15), "fg");
  con.WriteLn();
  con.Write("third");  // fills the bottom row: the wrap scrolls the window
  // The fifth character wraps at once, without waiting for a sixth, so the row abcde is already
  // lost and the bottom row is empty.
  EXPECT_EQ(rig.Text(3, 11, 15), "fg");
  EXPECT_EQ(rig.Text(4, 11, 15), "third");
  EXPECT_EQ(rig.Text(5, 11, 15), "");
  EXPECT_EQ(rig.Text(1, 1, 80), "outside") << "nothing outside the window moves";
  EXPECT_EQ(con.CursorRow(), 3);
}

TEST(Console, WrappedLinesBreakAtBlanksNeverInsideAWord) {
  struct Case {
    const char* before;  // written first, on the same line
    const char* text;
    std::vector<std::string> rows;  // of the 12-column window, then where the cursor ends
    int end_row;
  } cases[] = {
      {"", "positions may be off.", {"positions", "may be off."}, 3},
      {"", "twelve chars next", {"twelve chars", "next"}, 3},  // the first line exactly full
      {"Ask: ", "elements now", {"Ask: ", "elements now"}, 3},
      {"", "a  b   c", {"a b c"}, 2},
      {"", "abcdefghijklmnop x", {"abcdefghijkl", "mnop x"}, 3},  // longer than a line: cut
      {"", "", {""}, 2},
  };
  for (const auto& c : cases) {
    Rig rig;
    auto& con = rig.sys.console;
    con.SetTextWindow(11, 3, 22, 8);
    // After "Ask: " 7 of the 12 columns are left, too few for the 8 letters of elements, so the
    // whole word goes to the next row.
    con.Write(c.before);
    con.WriteWrappedLine(c.text);
    std::vector<std::string> rows;
    for (std::size_t i = 0; i < c.rows.size(); ++i) rows.push_back(rig.Text(3 + static_cast<int>(i), 11, 22));
    std::vector<std::string> want;
    // Trailing blanks are cut from the expected rows. For an empty row find_last_not_of gives
    // npos, and npos + 1 wraps to 0, so erase leaves it empty.
    for (const auto& r : c.rows) want.push_back(std::string(r).erase(std::string(r).find_last_not_of(' ') + 1));
    EXPECT_EQ(rows, want) << c.text;
    // The line is ended once after the text: two rows leave the cursor on row 3, even when the
    // first is exactly full, and an empty text still moves it to row 2.
    EXPECT_EQ(con.CursorRow(), c.end_row) << c.text;
    EXPECT_EQ(con.CursorColumn(), 1) << c.text;
  }
}

TEST(Console, ControlBytesInTextAreCodePageCharactersNotControls) {
  Rig rig;
  auto& con = rig.sys.console;
  con.SetTextWindow(1, 1, 80, 25);
  // A town or object name as a file may hold it: bell, backspace, Esc, tab, a CP437 letter.
  const std::string name = "Caf\x82\x07\x08\x1B\tX";
  con.Write(name);
  // Each byte takes one cell, tab and backspace included. The cast keeps 0x82 from comparing as a
  // negative number where char is signed.
  for (std::size_t i = 0; i < name.size(); ++i)
    EXPECT_EQ(rig.sys.console.grid().at(static_cast<int>(i) + 1, 1).ch, static_cast<std::uint8_t>(name[i])) << i;
  EXPECT_EQ(con.CursorColumn(), static_cast<int>(name.size()) + 1);
  EXPECT_EQ(rig.fake.terminal.bells, 0);
  EXPECT_EQ(rig.Text(1, 1, 80), "Café•◘←○X");
}

TEST(Console, CursorAndClearStayInsideTheWindow) {
  Rig rig;
  auto& con = rig.sys.console;
  con.SetTextWindow(1, 1, 80, 25);
  con.Write("xxxxxxxxxxxxxxxxxxxx");
  con.SetTextWindow(5, 1, 10, 2);
  con.SetTextBackground(core::kRed);
  con.ClearWindow();
  EXPECT_EQ(rig.Text(1, 1, 20), "xxxx      xxxxxxxxxx");
  EXPECT_EQ(rig.Background(5, 1), core::kRed);
  EXPECT_EQ(rig.Background(11, 1), core::kBlack);
  con.MoveCursor(3, 2);
  EXPECT_EQ(con.CursorColumn(), 3);
  // The window is 6 wide and 2 high. A move outside it is dropped whole: column 1 of the second
  // move is valid, yet the cursor keeps column 3.
  con.MoveCursor(7, 1);  // outside: ignored
  con.MoveCursor(1, 3);
  EXPECT_EQ(con.CursorColumn(), 3);
  EXPECT_EQ(con.CursorRow(), 2);
}

// The width is a minimum: short numbers are padded on the left and long ones are written in full.
// The scientific form has ten decimals after a leading blank or minus, and a negative zero loses
// its sign.
TEST(NumberText, WritesInTheirForms) {
  struct Case {
    std::string got, want;
  } cases[] = {
      {core::FormatInteger(42, 5), "   42"},
      {core::FormatInteger(-123456, 3), "-123456"},
      {core::FormatInteger(7, 0), "7"},
      {core::FormatFixed(45.256, 8, 2), "   45.26"},
      {core::FormatFixed(-0.25, 8, 2), "   -0.25"},
      {core::FormatFixed(51.4778, 5, 6), "51.477800"},
      {core::FormatScientific(12.5), " 1.2500000000E+01"},
      {core::FormatScientific(0), " 0.0000000000E+00"},
      {core::FormatScientific(-0.0), " 0.0000000000E+00"},
      {core::FormatScientific(-0.0125), "-1.2500000000E-02"},
      {core::FormatScientific(123456789012.0), " 1.2345678901E+11"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

// The error is 0, or the position, counted from 1, where the text stops being a number; the value
// is then 0. In "  - 5" it is 3, the sign itself, because no digit follows it directly.
TEST(NumberText, TextToNumberTakesOnlyAWholeNumber) {
  struct Case {
    const char* text;
    double value;
    int error;
  } cases[] = {
      {"  12.5", 12.5, 0}, {"-3", -3, 0}, {"1e3", 1000, 0}, {"", 0, 1},
      {"12 ", 0, 3},  {"4x", 0, 2}, {"abc", 0, 1}, {"  - 5", 0, 3},
  };
  for (const auto& c : cases) {
    int err = -1;
    EXPECT_EQ(core::TextToNumber(c.text, &err), c.value) << c.text;
    EXPECT_EQ(err, c.error) << c.text;
  }
  // These read the leading number up to a blank and ignore the rest; 3.5 gives no integer instead
  // of being cut to 3.
  EXPECT_EQ(core::FirstInteger("  3  and more"), 3);
  EXPECT_EQ(core::FirstInteger("3.5"), std::nullopt);
  EXPECT_EQ(core::FirstInteger("   "), std::nullopt);
  EXPECT_EQ(core::FirstReal(" -1.5e1 x"), -15.0);
}

TEST(Console, TypedLineEchoesEditsAndKeepsToItsLength) {
  Rig rig;
  auto& con = rig.sys.console;
  con.SetTextWindow(3, 5, 52, 23);
  con.Write("n : ");
  // Backspace removes, a function key is ignored, the 21st character is refused.
  rig.fake.terminal.Type("12");
  rig.fake.terminal.Press(8);
  rig.fake.terminal.PressExtended(platform::key::kF1);
  rig.fake.terminal.Type("3456789012345678901234\r");
  // One character is left after the backspace, so 19 of the next 22 fit and the last three are
  // dropped. The prompt does not count towards the 20.
  EXPECT_EQ(con.ReadLine(20), "13456789012345678901");
  EXPECT_EQ(rig.Text(5, 3, 52), "n : 13456789012345678901");
  EXPECT_EQ(con.CursorRow(), 2) << "Enter ends the line";
  EXPECT_EQ(con.CursorColumn(), 1);
}

TEST(Console, SignalsBlockForTheirWholeLength) {
  Rig rig;
  auto& con = rig.sys.console;
  auto t0 = rig.fake.clock.MonotonicNanos();
  con.ErrorBeep();
  con.SecondTick();
  con.MinuteTick();
  EXPECT_EQ(rig.fake.clock.MonotonicNanos() - t0, (500 + 50 + 200) * 1'000'000LL);
  ASSERT_EQ(rig.fake.tone.tones.size(), 3u);
  EXPECT_EQ(rig.fake.tone.tones[0].hertz, 523);
  EXPECT_EQ(rig.fake.tone.tones[1].hertz, 1046);
  EXPECT_EQ(rig.fake.tone.tones[2].hertz, 1975);
  EXPECT_EQ(rig.fake.terminal.bells, 0);
  // Without a sound device the error beep rings the terminal bell; the ticks stay silent.
  rig.fake.tone.has_sound = false;
  con.ErrorBeep();
  con.SecondTick();
  EXPECT_EQ(rig.fake.terminal.bells, 1);
}

TEST(Console, ScreenReachesTheTerminalAtMostThirtyTimesASecondUnlessWaited) {
  Rig rig;
  auto& con = rig.sys.console;
  // The queued key lets the ReadKeyCode below return.
  rig.fake.terminal.Type("k");
  for (int i = 0; i < 100; ++i) {
    con.Write("x");
    con.KeyWaiting();  // the fake clock stands still: no time passes
  }
  int before = rig.fake.terminal.presents;
  EXPECT_LE(before, 1);
  con.ReadKeyCode();  // a read always shows what was written
  EXPECT_EQ(rig.fake.terminal.presents, before + 1);
  EXPECT_EQ(rig.fake.terminal.presented, con.grid());
  EXPECT_EQ(rig.fake.terminal.cursor.shape, platform::CursorShape::Underline);
  con.HideCursor();
  // No time has passed on the fake clock, so the flush is forced to get the hidden cursor past the
  // rate limit.
  con.Flush(true);
  EXPECT_EQ(rig.fake.terminal.cursor.shape, platform::CursorShape::Hidden);
}

}  // namespace
}  // namespace altaz
