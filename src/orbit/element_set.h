// One two-line element set: its two 69-column lines checked column by column and turned
// into the mean elements of the orbit model.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "orbit/sgp4.h"

namespace altaz::orbit {

struct ElementSet {
  std::string name;           // the name line before the set, trimmed; may be empty
  std::string catalogue;      // the catalogue number, columns 3-7 as written, trimmed
  int epoch_year = 0;         // four digits: 57..99 are 1957..1999, 00..56 are 2000..2056
  double epoch_day = 0;       // day of the year with its fraction, 1.0 = 1 January 0 h UTC
  MeanElements mean;
};

struct ElementSetRead {
  std::optional<ElementSet> set;  // empty when a line is refused
  int bad_line = 0;               // 1 or 2: the line of the set that was refused
  std::string reason;             // e.g. "checksum 3, expected 7", "inclination not a number"
};

// Checks and reads lines 1 and 2 of a set (only their first 69 columns count; trailing
// blanks and a CR are allowed). check_checksums off reads sets whose last column was not
// kept up to date (test sets written by hand).
ElementSetRead ParseElementSet(std::string_view line1, std::string_view line2,
                               bool check_checksums = true);

// The checksum of a line: digits summed, each minus sign counting 1, modulo 10, over the
// first 68 columns (fewer when the line is shorter).
int LineChecksum(std::string_view line);

}  // namespace altaz::orbit
