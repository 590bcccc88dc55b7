#include "astro/text_formats.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/number_text.h"

namespace altaz::astro {

namespace {

double Frac(double x) { return x - std::trunc(x); }

std::string Width(long value, int width) { return core::FormatInteger(value, width); }

// The whole part's size, right-aligned: written from the real value, so a value of any
// size (or one that is not a number) prints instead of overflowing an integer.
std::string WholeField(double x, int width) {
  char buf[512];
  std::snprintf(buf, sizeof buf, "%*.0f", width, std::fabs(std::trunc(x)));
  return buf;
}

// |trunc(v)| of a part that is below 60 for every finite value.
int SixtiethsField(double v) { return std::isfinite(v) ? static_cast<int>(std::fabs(std::trunc(v))) : 0; }

}  // namespace

int MinutesPart(double x) { return SixtiethsField(Frac(x) * 60); }

int SecondsPart(double x) { return SixtiethsField(Frac(Frac(x) * 60) * 60); }

std::string DegreesText(double x) {
  std::string s = x < 0 ? "-" : " ";
  s += WholeField(x, 3);
  s += core::kDegreeSign;
  s += " ";
  s += Width(MinutesPart(x), 2) + "' " + Width(SecondsPart(x), 2) + "\"";
  return s;
}

std::string HoursFromDegreesText(double x) {
  double h = x / 15;
  std::string s = x < 0 ? "-" : " ";
  s += WholeField(h, 3) + "h " + Width(MinutesPart(h), 2) + "m " +
       Width(SecondsPart(h), 2) + "s";
  return s;
}

std::string HoursText(double t) {
  return WholeField(t, 3) + "h " + Width(MinutesPart(t), 2) + "m " +
         Width(SecondsPart(t), 2) + "s";
}

std::string DecimalDegreesText(double x) { return core::FormatFixed(x, 8, 2) + std::string(core::kDegreeSign); }

void WriteDegrees(System& sys, double degrees) { sys.console.Write(DegreesText(degrees)); }
void WriteHoursFromDegrees(System& sys, double degrees) { sys.console.Write(HoursFromDegreesText(degrees)); }
void WriteHours(System& sys, double hours) { sys.console.Write(HoursText(hours)); }
void WriteDecimalDegrees(System& sys, double degrees) { sys.console.Write(DecimalDegreesText(degrees)); }

void TabToColumn(System& sys, int column) {
  auto& con = sys.console;
  int x = con.CursorColumn();
  int y = con.CursorRow();
  if (x < column) x = column;
  if (x >= 80) {
    x = 1;
    ++y;
  }
  con.MoveCursor(x, y);
}

}  // namespace altaz::astro
