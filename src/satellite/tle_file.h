// Element-set files (*.TLE, any case): two-line sets, each with or without a name line in
// front. A set that fails its checks is left out with the line and the reason; the file
// never stops the program. At most 100 sets are kept.
#pragma once
#include <string>
#include <vector>

#include "orbit/element_set.h"

namespace altaz::satellite {

inline constexpr int kTleSetLimit = 100;
inline constexpr const char* kTlePattern = "*.TLE";

struct TleSkip {
  int line = 0;        // 1-based line of the file
  std::string reason;  // e.g. "checksum 3, expected 7"
};

struct TleFile {
  std::vector<orbit::ElementSet> sets;  // in file order; a set without a name line is named by its number
  std::vector<TleSkip> skipped;
  bool cut = false;                      // more than kTleSetLimit good sets: the first ones kept
};

// Reads the lines of an element-set file (line ends already taken off).
TleFile ReadTleLines(const std::vector<std::string>& lines);

// "(skipped: line 12: checksum 3, expected 7)"
std::string SkipText(const TleSkip& skip);

}  // namespace altaz::satellite
