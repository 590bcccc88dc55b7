// Numbers typed at the pointing screens' prompts. Text that is not a number is never
// taken as 0 here: the caller asks again.
#pragma once
#include <optional>
#include <string>

#include "core/number_text.h"
#include "core/system.h"

namespace altaz::pointing {

// The line typed at a prompt.
std::string ReadTypedLine(System& sys);

// A whole line that is one decimal number, blanks around it allowed.
std::optional<double> WholeNumber(const std::string& line);

// Numbers separated by blanks, read as a numeric read of the keyboard does: blanks and
// line ends before a number are skipped, so the numbers may stand on several lines, and
// the rest of the line of the last one is skipped. Nothing when a word is not a number
// of the kind asked for (a 16-bit integer, or a real).
struct TypedField {
  bool integer;
  double value = 0;
};
bool ReadTypedNumbers(System& sys, TypedField* fields, int count, std::string first_line);

// A typed value outside its range: "Please enter <what> from <range>." in light red on a
// line of its own, the beep, then the colour in use again.
void RefuseRange(System& sys, const char* what, const core::Range& range, const char* unit = "");

// A typed azimuth, any finite number of degrees, brought into 0..360.
double ReducedAzimuth(double degrees);

}  // namespace altaz::pointing
