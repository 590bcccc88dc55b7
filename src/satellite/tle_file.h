// Element-set files (*.TLE, any case): two-line sets, each with or without a name line in
// front. A set that fails its checks is left out with the line and the reason; the file
// never stops the program. At most 100 sets are kept, and the reasons of the first few
// lines skipped: the rest are counted. The text is walked in place, so a file of junk
// takes no more memory than its text.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orbit/element_set.h"

namespace altaz::satellite {

inline constexpr int kTleSetLimit = 100;
inline constexpr int kTleSkipsKept = 8;
inline constexpr const char* kTlePattern = "*.TLE";

struct TleSkip {
  int line = 0;        // 1-based line of the file
  std::string reason;  // e.g. "checksum 3, expected 7"
};

struct TleFile {
  std::vector<orbit::ElementSet> sets;  // in file order; a set without a name line is named by its number
  std::vector<TleSkip> skipped;          // the first kTleSkipsKept skips, in file order
  long more_skipped = 0;                 // skips past those
  bool cut = false;                      // more than kTleSetLimit good sets: the first ones kept
};

// Reads an element-set file's text, its lines ended by LF (as core::NormaliseText leaves
// them; a last line without one still counts).
TleFile ReadTleText(std::string_view text);
// Reads the lines of an element-set file (line ends already taken off).
TleFile ReadTleLines(const std::vector<std::string>& lines);

// "(skipped: line 12: checksum 3, expected 7)"
std::string SkipText(const TleSkip& skip);
// "41 more lines skipped." for the skips past the kept ones; empty for none.
std::string MoreSkippedText(const TleFile& file);

}  // namespace altaz::satellite
