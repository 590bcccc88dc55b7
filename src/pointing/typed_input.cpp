/*
 * Reads keyboard lines and turns them into numbers, either one number filling a line or several
 * spread over as many lines as it takes. Range tests are left to the caller, which hands the range
 * it used to the refusal message.
 */
#include "pointing/typed_input.h"

#include <cmath>
#include <sstream>

#include "core/number_text.h"

namespace altaz::pointing {

std::string ReadTypedLine(System& sys) {
  return sys.console.ReadLine(core::kTypedLineLength);
}

std::optional<double> WholeNumber(const std::string& line) {
  std::size_t end = line.find_last_not_of(" \t");
  if (end == std::string::npos) return std::nullopt;
  int bad = 0;
  double v = core::TextToNumber(std::string_view(line).substr(0, end + 1), &bad);
  if (bad != 0 || !std::isfinite(v)) return std::nullopt;
  return v;
}

bool ReadTypedNumbers(System& sys, TypedField* fields, int count, std::string line) {
  int done = 0;
  for (;;) {
    std::istringstream words(line);
    std::string word;
    while (done < count && words >> word) {
      TypedField& f = fields[done];
      if (f.integer) {
        auto v = core::FirstInteger(word);
        // Fields filled before the bad word keep their new values.
        if (!v) return false;
        f.value = static_cast<double>(*v);
      } else {
        auto v = core::FirstReal(word);
        if (!v) return false;
        f.value = *v;
      }
      ++done;
    }
    // Words beyond the count are dropped with the stream. With a count of 3, a line "5 10" leaves
    // done at 2 and one more line is read.
    if (done == count) return true;
    line = ReadTypedLine(sys);
  }
}

void RefuseRange(System& sys, const char* what, const core::Range& range, const char* unit) {
  auto& con = sys.console;
  const int colour = con.TextColour();
  if (con.CursorColumn() != 1) con.WriteLn();
  con.SetTextColour(core::kLightRed);
  con.WriteLine(std::string("Please enter ") + what + " from " + range.Text() + unit + ".");
  con.ErrorBeep();
  con.SetTextColour(colour);
}

double ReducedAzimuth(double degrees) {
  double az = std::fmod(degrees, 360.0);
  // fmod keeps the sign, so -30 stays -30 and becomes 330 here. A tiny negative such as -1e-20
  // rounds to exactly 360, which the return turns into 0.
  if (az < 0) az += 360.0;
  return az >= 360.0 ? 0.0 : az;
}

}  // namespace altaz::pointing
