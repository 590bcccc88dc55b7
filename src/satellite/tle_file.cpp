/*
 * Turns the lines of an element-set file into the sets it holds and a list of what was left out
 * and why. One pass over the lines carries the latest name line along until a set takes it or an
 * error drops it; blank lines in between do no harm.
 */
#include "satellite/tle_file.h"

#include <string_view>

namespace altaz::satellite {

namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

bool IsBlank(std::string_view s) { return Trim(s).empty(); }

// A line of a set: its number in column 1 and a blank in column 2.
bool IsSetLine(std::string_view s, char number) {
  return s.size() >= 2 && s[0] == number && s[1] == ' ';
}

// Names are shown on one screen line: printable ASCII only, at most 24 characters.
std::string CleanName(std::string_view s) {
  s = Trim(s);
  if (s.size() >= 2 && s[0] == '0' && s[1] == ' ') s = Trim(s.substr(2));  // "0 NAME" form
  std::string name;
  for (char c : s) {
    if (name.size() >= 24) break;
    const auto u = static_cast<unsigned char>(c);
    name += (u >= 32 && u < 127) ? c : '?';
  }
  return name;
}

}  // namespace

std::string SkipText(const TleSkip& skip) {
  return "(skipped: line " + std::to_string(skip.line) + ": " + skip.reason + ")";
}

TleFile ReadTleLines(const std::vector<std::string>& lines) {
  TleFile file;
  std::string name;
  int name_line = 0;
  const int n = static_cast<int>(lines.size());
  for (int i = 0; i < n; ++i) {
    const std::string_view line = lines[i];
    if (IsBlank(line)) continue;
    if (IsSetLine(line, '1')) {
      if (i + 1 >= n || !IsSetLine(lines[i + 1], '2')) {
        file.skipped.push_back({i + 1, "line 1 of a set without its line 2"});
        name.clear();
        continue;
      }
      const auto read = orbit::ParseElementSet(lines[i], lines[i + 1]);
      const int first = i + 1;
      ++i;
      if (!read.set) {
        file.skipped.push_back({first + read.bad_line - 1, read.reason});
        name.clear();
        continue;
      }
      // Tested after the parse, so that only a good set beyond the limit marks the file as cut.
      if (static_cast<int>(file.sets.size()) >= kTleSetLimit) {
        file.cut = true;
        break;
      }
      orbit::ElementSet set = *read.set;
      set.name = name.empty() ? "#" + set.catalogue : name;
      file.sets.push_back(std::move(set));
      name.clear();
      continue;
    }
    if (IsSetLine(line, '2')) {
      file.skipped.push_back({i + 1, "line 2 of a set without its line 1"});
      name.clear();
      continue;
    }
    if (!name.empty()) file.skipped.push_back({name_line, "name line without a set"});
    name = CleanName(line);
    name_line = i + 1;
  }
  // After a cut, a name still held belongs to the set that found no room, so it is not reported.
  if (!name.empty() && !file.cut) file.skipped.push_back({name_line, "name line without a set"});
  return file;
}

}  // namespace altaz::satellite
