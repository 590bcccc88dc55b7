/*
 * Reads the two lines of an element set into mean elements, or refuses them with a line number and
 * a reason at the first fault found. ParseElementSet strips the line ends, then checks both lines
 * for number, length, characters and checksum, and only after that cuts out fields by column. The
 * helpers that index into a field do not check its length, so they depend on that order. They
 * return an empty optional for bad text, and ParseElementSet adds the field's name. The set goes
 * into the result only at the very end, so a half-read one never gets out.
 */
#include "orbit/element_set.h"

#include <cmath>

namespace altaz::orbit {

namespace {

// The last of these columns holds the checksum, which is why LineChecksum stops one short.
constexpr std::size_t kLineLength = 69;

// Compares the character directly, so the locale plays no part and a negative char is simply not a
// digit.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Gives a view into the same characters, not a copy; a field of blanks becomes empty.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

// Columns first..last (1-based, inclusive) of a line known to be long enough.
std::string_view Columns(std::string_view line, int first, int last) {
  // Columns 3 to 7 become substr(2, 5). On a line shorter than first - 1 characters substr would
  // throw, hence the length check before any call.
  return line.substr(static_cast<std::size_t>(first - 1), static_cast<std::size_t>(last - first + 1));
}

// A fixed-column decimal: blanks around, an optional sign, digits with at most one point,
// at least one digit.
std::optional<double> Decimal(std::string_view field) {
  // Only the ends are trimmed, so a blank between digits is refused. "5." and ".5" are both read;
  // a lone sign or point fails the digits test at the end.
  std::string_view s = Trim(field);
  if (s.empty()) return std::nullopt;
  bool negative = false;
  if (s.front() == '-' || s.front() == '+') {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  double value = 0, scale = 0;
  bool digits = false, point = false;
  for (char c : s) {
    if (IsDigit(c)) {
      digits = true;
      if (point) {
        // After the point each digit counts a tenth of the one before: "51.64" gives 51, then adds
        // 6 * 0.1 and 4 * 0.01.
        value += (c - '0') * scale;
        scale /= 10;
      } else {
        value = value * 10 + (c - '0');
      }
    } else if (c == '.' && !point) {
      point = true;
      scale = 0.1;
    } else {
      return std::nullopt;
    }
  }
  if (!digits) return std::nullopt;
  return negative ? -value : value;
}

// Digits only (blanks allowed in front), e.g. the eccentricity's 7 digits.
std::optional<double> Digits(std::string_view field) {
  // Unlike Decimal, this refuses a blank after the digits, as it would shift the value of a field
  // whose decimal point is implied.
  std::string_view s = field;
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  double value = 0;
  for (char c : s) {
    if (!IsDigit(c)) return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

// The packed exponent form of columns 45-52 and 54-61: sign, five digits of mantissa with
// the point before them, the exponent's sign and digit (" 28098-4" is 0.28098e-4).
std::optional<double> PackedExponent(std::string_view field) {
  // The field must be 8 characters, as both callers pass. For " 28098-4", m becomes 28098, the
  // factor 1.0e-5 makes it 0.28098, and the exponent of -4 gives 0.000028098.
  const char sign = field[0];
  if (sign != ' ' && sign != '-' && sign != '+') return std::nullopt;
  std::string_view mantissa = field.substr(1, 5);
  // Blanks stand for leading zeros in some older sets.
  double m = 0;
  // Tells leading blanks from later ones: "  123" is read as 123, but a blank after the first
  // digit is refused. An all-blank mantissa counts as 0, though the exponent digit must still be
  // there.
  bool digits = false;
  for (char c : mantissa) {
    if (c == ' ' && !digits) continue;
    if (!IsDigit(c)) return std::nullopt;
    digits = true;
    m = m * 10 + (c - '0');
  }
  const char esign = field[6];
  const char edigit = field[7];
  if (esign != '-' && esign != '+' && esign != ' ') return std::nullopt;
  if (!IsDigit(edigit)) return std::nullopt;
  if (!digits) m = 0;
  // A blank exponent sign counts as plus.
  const int exponent = (esign == '-' ? -1 : 1) * (edigit - '0');
  const double value = m * 1.0e-5 * std::pow(10.0, exponent);
  return sign == '-' ? -value : value;
}

// Leaves set empty, which is how the caller sees the refusal.
ElementSetRead Refuse(int line, std::string reason) {
  ElementSetRead r;
  r.bad_line = line;
  r.reason = std::move(reason);
  return r;
}

// Line text without its line end and trailing blanks beyond column 69.
std::string_view Body(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
  // Blanks within the first 69 columns stay, so a line whose last columns are blank keeps its full
  // length for the length check.
  while (line.size() > kLineLength && (line.back() == ' ' || line.back() == '\t'))
    line.remove_suffix(1);
  return line;
}

// Julian date of 0 h UTC on 1 January of a Gregorian year.
double JulianDateOfNewYear(int year) {
  // Both inner floors are constants for January, 0 and 30. For 2000: 734000 - 3500 + 30 + 1 +
  // 1721013.5 = 2451544.5.
  return 367.0 * year - std::floor(7.0 * (year + std::floor(10.0 / 12.0)) * 0.25) +
         std::floor(275.0 / 9.0) + 1.0 + 1721013.5;
}

}  // namespace

// Letters, blanks, points and plus signs count nothing. "-11606-4" sums to 1+1+1+6+0+6+1+4 = 20,
// so its checksum is 0.
int LineChecksum(std::string_view line) {
  int sum = 0;
  const std::size_t n = std::min<std::size_t>(line.size(), kLineLength - 1);
  for (std::size_t i = 0; i < n; ++i) {
    if (IsDigit(line[i])) sum += line[i] - '0';
    else if (line[i] == '-') sum += 1;
  }
  return sum % 10;
}

ElementSetRead ParseElementSet(std::string_view raw1, std::string_view raw2, bool check_checksums) {
  const std::string_view l1 = Body(raw1);
  const std::string_view l2 = Body(raw2);
  struct Line {
    int number;
    std::string_view text;
  };
  for (const Line& line : {Line{1, l1}, Line{2, l2}}) {
    const char want = static_cast<char>('0' + line.number);
    if (line.text.empty() || line.text[0] != want)
      return Refuse(line.number, std::string("line ") + want + " does not start with '" + want + "'");
    if (line.text.size() < kLineLength)
      return Refuse(line.number, "line cut short (" + std::to_string(line.text.size()) +
                                     " of 69 columns)");
    for (std::size_t i = 0; i < kLineLength; ++i) {
      // Unsigned, so that bytes above 127 compare as large numbers, not negative ones. A tab is
      // refused as well, since it would upset the columns.
      const auto c = static_cast<unsigned char>(line.text[i]);
      if (c < 32 || c > 126) return Refuse(line.number, "bad character in column " + std::to_string(i + 1));
    }
    // With the check off, column 69 may hold any printable character.
    if (check_checksums) {
      const char last = line.text[kLineLength - 1];
      const int sum = LineChecksum(line.text);
      if (!IsDigit(last)) return Refuse(line.number, "checksum column is not a digit");
      if (last - '0' != sum)
        return Refuse(line.number, "checksum " + std::string(1, last) + ", expected " + std::to_string(sum));
    }
  }

  ElementSet set;
  const std::string_view number1 = Trim(Columns(l1, 3, 7));
  const std::string_view number2 = Trim(Columns(l2, 3, 7));
  if (number1.empty()) return Refuse(1, "no catalogue number");
  // Capital letters pass in any place, and the number is kept as text. The comparison below is
  // therefore of text too: "00900" and "  900" do not match.
  for (char c : number1)
    if (!IsDigit(c) && !(c >= 'A' && c <= 'Z')) return Refuse(1, "catalogue number not a number");
  if (number1 != number2) return Refuse(2, "catalogue number differs from line 1");
  set.catalogue = std::string(number1);

  // Epoch: two-digit year, day of the year with its fraction.
  const std::string_view year_field = Columns(l1, 19, 20);
  if (!IsDigit(year_field[0]) || !IsDigit(year_field[1])) return Refuse(1, "epoch year not a number");
  const int yy = (year_field[0] - '0') * 10 + (year_field[1] - '0');
  set.epoch_year = yy < 57 ? 2000 + yy : 1900 + yy;
  const auto day = Decimal(Columns(l1, 21, 32));
  if (!day) return Refuse(1, "epoch day not a number");
  const bool leap = (set.epoch_year % 4 == 0 && set.epoch_year % 100 != 0) || set.epoch_year % 400 == 0;
  // Day 366 runs up to, but not including, 367.0: 366.5 is taken in 2024 and refused in 2023.
  if (*day < 1.0 || *day >= (leap ? 367.0 : 366.0)) return Refuse(1, "epoch day out of range");
  set.epoch_day = *day;
  // Day 1.0 is the new year itself, hence the - 1.0: day 1.5 of 2000 gives 2451545.0.
  set.mean.epoch_jd = JulianDateOfNewYear(set.epoch_year) + (*day - 1.0);

  // This and the next field are checked but not kept: bad text in them refuses the set, while
  // their values are dropped.
  if (!Decimal(Columns(l1, 34, 43))) return Refuse(1, "first derivative of mean motion not a number");
  if (!PackedExponent(Columns(l1, 45, 52))) return Refuse(1, "second derivative of mean motion not a number");
  const auto bstar = PackedExponent(Columns(l1, 54, 61));
  if (!bstar) return Refuse(1, "drag term (B*) not a number");
  set.mean.bstar = *bstar;

  struct Field {
    int first, last;
    const char* name;
    double low, high;  // allowed range, high excluded
    double* target;
  };
  // The targets point into set, so the table must be used up before set is moved away. The added
  // 1e-9 lets exactly 180 or 360 through although the upper bound is excluded.
  const Field fields[] = {
      {9, 16, "inclination", 0.0, 180.0 + 1e-9, &set.mean.inclination_deg},
      {18, 25, "right ascension of the node", 0.0, 360.0 + 1e-9, &set.mean.raan_deg},
      {35, 42, "argument of perigee", 0.0, 360.0 + 1e-9, &set.mean.arg_perigee_deg},
      {44, 51, "mean anomaly", 0.0, 360.0 + 1e-9, &set.mean.mean_anomaly_deg},
      {53, 63, "mean motion", 0.0, 100.0, &set.mean.mean_motion_rev_day},
  };
  for (const Field& f : fields) {
    const auto value = Decimal(Columns(l2, f.first, f.last));
    if (!value) return Refuse(2, std::string(f.name) + " not a number");
    if (*value < f.low || *value >= f.high) return Refuse(2, std::string(f.name) + " out of range");
    *f.target = *value;
  }
  // The table's lower bound is included, so a 0 gets past it and is refused here.
  if (set.mean.mean_motion_rev_day <= 0.0) return Refuse(2, "mean motion of 0");
  const auto ecc = Digits(Columns(l2, 27, 33));
  // Digits allows blanks in front, but here all seven columns must be filled. "0006703" gives
  // 6703, scaled below to 0.0006703, so the result stays under 1.
  if (!ecc || Columns(l2, 27, 33).front() == ' ') return Refuse(2, "eccentricity not a number");
  set.mean.eccentricity = *ecc * 1.0e-7;
  ElementSetRead read;
  // On success bad_line stays 0 and reason empty. The name is not set here, as it is not in either
  // line.
  read.set = std::move(set);
  return read;
}

}  // namespace altaz::orbit
