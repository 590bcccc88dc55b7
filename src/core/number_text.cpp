/*
 * Converts text to numbers and numbers to text of a set form. The parsers share RealPrefix, which
 * measures how much of the text is a number, and accept only when that prefix is the whole of it.
 * Then strtol or strtod converts a std::string copy, because a string_view need not end in a null.
 * Forms that strtod alone would take, such as "inf" or hexadecimal, are thereby refused.
 */
#include "core/number_text.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace altaz::core {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Length of the longest prefix of `text` that is a real number, 0 when there is none.
std::size_t RealPrefix(std::string_view text, bool allow_fraction_and_exponent) {
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  // Digits on both sides of the point are counted together, so "5." and ".5" are numbers but "."
  // is not.
  std::size_t digits = 0;
  while (i < text.size() && IsDigit(text[i])) ++i, ++digits;
  if (!allow_fraction_and_exponent) return digits ? i : 0;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && IsDigit(text[i])) ++i, ++digits;
  }
  if (digits == 0) return 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    // The exponent is scanned with a separate index and joins the prefix only if it has a digit:
    // "12e+" gives length 2, "12e+3" gives 5.
    std::size_t j = i + 1;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
    std::size_t exp_digits = 0;
    while (j < text.size() && IsDigit(text[j])) ++j, ++exp_digits;
    if (exp_digits) i = j;
  }
  return i;
}

}  // namespace

std::optional<long> ParseInteger(std::string_view text) {
  std::size_t n = RealPrefix(text, false);
  // The limit counts the sign too, so at most 18 digits pass, which fit a 64-bit long.
  if (n == 0 || n != text.size() || n > 18) return std::nullopt;
  return std::strtol(std::string(text).c_str(), nullptr, 10);
}

std::optional<double> ParseReal(std::string_view text) {
  std::size_t n = RealPrefix(text, true);
  if (n == 0 || n != text.size()) return std::nullopt;
  double v = std::strtod(std::string(text).c_str(), nullptr);
  // A well-formed number can still overflow: "1e999" becomes infinity and is refused.
  if (!std::isfinite(v)) return std::nullopt;
  return v;
}

namespace {
// For "  12 abc" this is "12"; a blank line gives an empty view, which the parsers refuse.
std::string_view FirstWord(std::string_view line) {
  std::size_t start = line.find_first_not_of(" \t");
  if (start == std::string_view::npos) return {};
  std::size_t end = line.find_first_of(" \t", start);
  return line.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}
}  // namespace

std::optional<long> FirstInteger(std::string_view line) {
  auto v = ParseInteger(FirstWord(line));
  // Values outside the signed 16-bit range are refused, not wrapped: 40000 gives nothing.
  if (!v || *v < -32768 || *v > 32767) return std::nullopt;
  return v;
}

std::optional<double> FirstReal(std::string_view line) { return ParseReal(FirstWord(line)); }

double TextToNumber(std::string_view text, int* error_position) {
  std::size_t start = 0;
  while (start < text.size() && text[start] == ' ') ++start;
  std::string_view rest = text.substr(start);
  std::size_t n = RealPrefix(rest, true);
  if (n != 0 && n == rest.size()) {
    double v = std::strtod(std::string(rest).c_str(), nullptr);
    if (std::isfinite(v)) {
      if (error_position) *error_position = 0;
      return v;
    }
  }
  // For " 12x", start is 1 and n is 2, so the position is 4, that of the x. A number too large for
  // a double reports one past its end.
  if (error_position) *error_position = static_cast<int>(start + n + 1);
  return 0;
}

std::string FormatInteger(long value, int width) {
  std::string s = std::to_string(value);
  if (static_cast<int>(s.size()) < width) s.insert(0, width - s.size(), ' ');
  return s;
}

std::string FormatFixed(double value, int width, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%*.*f", width, decimals, value);
  std::string s = buf;
  // A value that rounds to zero is written without a sign.
  if (s.find_first_not_of(" -0.") == std::string::npos && s.find('-') != std::string::npos) {
    // Printing zero afresh, not just deleting the sign, keeps the field width: -0.004 at width 6
    // with 2 decimals becomes "  0.00".
    std::snprintf(buf, sizeof buf, "%*.*f", width, decimals, 0.0);
    s = buf;
  }
  return s;
}

std::string FormatScientific(double value) {
  if (value == 0) value = 0;  // no "-0.0000000000E+00"
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.10E", value);
  std::string s = buf;
  if (s[0] != '-') s.insert(0, 1, ' ');
  return s;
}

// The g format drops trailing zeros, so -90 shows as "-90", and turns to an exponent from a
// million up: 1234567 shows as "1.23457e+06".
std::string ShortNumber(double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.6g", value);
  return buffer;
}

std::string Range::Text() const { return ShortNumber(low) + " to " + ShortNumber(high); }

}  // namespace altaz::core
