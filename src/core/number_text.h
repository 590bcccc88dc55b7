// Numbers as text: the free-format forms the program reads and the fixed forms it writes.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace altaz::core {

// A whole decimal integer with an optional sign, nothing else.
std::optional<long> ParseInteger(std::string_view text);
// A decimal real: optional sign, digits with an optional fraction, optional exponent.
std::optional<double> ParseReal(std::string_view text);

// Typed numeric answers are lines of up to this many characters.
constexpr int kTypedLineLength = 20;

// The first blank-separated word of a typed line read as a number, as a direct numeric
// read of the line does; nothing when the line holds no word or the word is no number.
std::optional<long> FirstInteger(std::string_view line);
std::optional<double> FirstReal(std::string_view line);

// Leading blanks skipped, the rest must be a number in full; otherwise 0, with the
// 1-based position of the first bad character in error_position (0 when fine).
double TextToNumber(std::string_view text, int* error_position = nullptr);

// Integer right-aligned in a field of `width` (a wider number widens the field).
std::string FormatInteger(long value, int width = 0);
// Real rounded to `decimals`, right-aligned in `width`.
std::string FormatFixed(double value, int width, int decimals);
// The default scientific form: blank or minus, one digit, point, 10 digits, E, sign,
// two exponent digits; 12.5 is " 1.2500000000E+01".
std::string FormatScientific(double value);

// The ranges of the values the program reads (from a file or typed), inclusive.
struct Range {
  double low;
  double high;
  bool Holds(double v) const { return v >= low && v <= high; }  // false for nan
  std::string Text() const;  // "-90 to 90"
};
inline constexpr Range kLatitudeRange{-90, 90};      // degrees, north +
inline constexpr Range kLongitudeRange{-180, 360};   // degrees, east +
inline constexpr Range kZoneRange{-12, 14};          // hours, east +
inline constexpr Range kDelayRange{1, 32767};        // delay units
inline constexpr Range kAltitudeRange{-90, 90};      // degrees

// The number as a range message shows it: as short as it is exact to 6 digits.
std::string ShortNumber(double value);

}  // namespace altaz::core
