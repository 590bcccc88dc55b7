// The angle and time text forms: truncation, the separate sign, field widths, and the
// column tab of the list screens.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "astro/text_formats.h"
#include "support/harness.h"

namespace altaz {
namespace {

using testing::Rig;

// The forms in UTF-8, as the screen tests read them; the program writes the CP437 byte.
std::string Utf8(std::string s) {
  for (std::size_t i = s.find('\xF8'); i != std::string::npos; i = s.find('\xF8', i)) s.replace(i, 1, "°");
  return s;
}

TEST(TextFormats, WorkedValues) {
  struct Case {
    const char* call;
    std::string got;
    std::string want;
  };
  const Case cases[] = {
      {"WriteDegrees(0)", astro::DegreesText(0), "   0°  0'  0\""},
      {"WriteDegrees(-12.5)", astro::DegreesText(-12.5), "- 12° 30'  0\""},
      {"WriteDegrees(18.75)", astro::DegreesText(18.75), "  18° 45'  0\""},
      // the sign stands although the degree field is 0
      {"WriteDegrees(-0.25)", astro::DegreesText(-0.25), "-  0° 15'  0\""},
      {"WriteDegrees(1234.5)", astro::DegreesText(1234.5), " 1234° 30'  0\""},
      {"WriteHoursFromDegrees(97.5)", astro::HoursFromDegreesText(97.5), "   6h 30m  0s"},
      {"WriteHoursFromDegrees(352.5)", astro::HoursFromDegreesText(352.5), "  23h 30m  0s"},
      {"WriteHoursFromDegrees(-7.5)", astro::HoursFromDegreesText(-7.5), "-  0h 30m  0s"},
      {"WriteHours(1.75)", astro::HoursText(1.75), "  1h 45m  0s"},
      // a negative time has no sign at all
      {"WriteHours(-1.75)", astro::HoursText(-1.75), "  1h 45m  0s"},
      {"decimal 45.256", astro::DecimalDegreesText(45.256), "   45.26°"},
      {"decimal -0.5", astro::DecimalDegreesText(-0.5), "   -0.50°"},
      {"decimal 359.999", astro::DecimalDegreesText(359.999), "  360.00°"},
  };
  for (const auto& c : cases) EXPECT_EQ(Utf8(c.got), c.want) << c.call;
  EXPECT_EQ(astro::DegreesText(-12.5).size(), 13u);
  EXPECT_EQ(astro::HoursFromDegreesText(352.5).size(), 13u);
  EXPECT_EQ(astro::HoursText(1.75).size(), 12u);
  EXPECT_EQ(astro::DecimalDegreesText(45.256).size(), 9u);
}

TEST(TextFormats, PartsTruncateAndNeverCarry) {
  // Just below a whole number of minutes or seconds shows the lower number.
  const double below_minute = 10 + 59.9999 / 3600;  // 10° 0' 59.9999"
  EXPECT_EQ(astro::MinutesPart(below_minute), 0);
  EXPECT_EQ(astro::SecondsPart(below_minute), 59);
  EXPECT_EQ(Utf8(astro::DegreesText(below_minute)), "  10°  0' 59\"");
  const double below_degree = 29.99999;  // 29° 59' 59.964"
  EXPECT_EQ(Utf8(astro::DegreesText(below_degree)), "  29° 59' 59\"");
  EXPECT_EQ(Utf8(astro::DegreesText(-below_degree)), "- 29° 59' 59\"");
  EXPECT_EQ(astro::HoursText(23.99999), " 23h 59m 59s");
  // Negative values give the same minutes and seconds as positive ones.
  EXPECT_EQ(astro::MinutesPart(-12.758), 45);
  EXPECT_EQ(astro::SecondsPart(-12.758), 28);
}

TEST(TextFormats, ValuesOutOfAnyUsualRangeStillPrint) {
  EXPECT_EQ(Utf8(astro::DegreesText(1e20)), " 100000000000000000000°  0'  0\"");
  EXPECT_EQ(astro::MinutesPart(std::numeric_limits<double>::infinity()), 0);
  EXPECT_NE(astro::DegreesText(std::numeric_limits<double>::quiet_NaN()).find("nan"), std::string::npos);
}

TEST(TextFormats, WritersWriteAtTheCursorWithoutLineEnd) {
  Rig rig;
  auto& con = rig.sys.console;
  con.SetTextWindow(10, 5, 40, 6);
  con.Write("x");
  astro::WriteDegrees(rig.sys, -12.5);
  astro::WriteHours(rig.sys, 1.75);
  EXPECT_EQ(rig.Text(5, 10, 40), "x- 12° 30'  0\"  1h 45m  0s");
  EXPECT_EQ(con.CursorRow(), 1);
  EXPECT_EQ(con.CursorColumn(), 27);
}

TEST(TextFormats, TabToColumnNeverMovesLeftAndWrapsAt80) {
  Rig rig;
  auto& con = rig.sys.console;
  con.SetTextWindow(1, 1, 80, 25);
  struct Case {
    int from_column, from_row, tab, want_column, want_row;
  } const cases[] = {
      {30, 3, 23, 30, 3},  // already past: stays
      {5, 3, 23, 23, 3},   // moves right on the same row
      {23, 3, 23, 23, 3},  // at the column: stays
      {5, 3, 80, 1, 4},    // 80 or more: column 1 of the next row
      {80, 3, 45, 1, 4},   // the cursor itself at 80
  };
  for (const auto& c : cases) {
    con.MoveCursor(c.from_column, c.from_row);
    astro::TabToColumn(rig.sys, c.tab);
    EXPECT_EQ(con.CursorColumn(), c.want_column) << "from column " << c.from_column << ", tab " << c.tab;
    EXPECT_EQ(con.CursorRow(), c.want_row) << "from column " << c.from_column << ", tab " << c.tab;
  }
  // Writes nothing.
  EXPECT_EQ(rig.Text(3, 1, 80), "");
}

}  // namespace
}  // namespace altaz
