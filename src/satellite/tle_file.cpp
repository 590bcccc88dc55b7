#include "satellite/tle_file.h"

#include <string_view>

#include "core/text_file.h"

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
  // The line is tested untrimmed: with a blank in front of its number it counts as a name line
  // instead.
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

std::string MoreSkippedText(const TleFile& file) {
  if (file.more_skipped == 0) return {};
  return std::to_string(file.more_skipped) + (file.more_skipped == 1 ? " more line" : " more lines") + " skipped.";
}

namespace {

// The lines of a file one after another, with one line of look-ahead.
using NextLine = std::function<std::optional<std::string_view>()>;

// Only the first skips keep their reason: a file of junk lines counts the rest.
void Skip(TleFile& file, int line, std::string_view reason) {
  if (static_cast<int>(file.skipped.size()) < kTleSkipsKept) {
    file.skipped.push_back({line, std::string(reason)});
  } else {
    ++file.more_skipped;
  }
}

// An empty `name` means no name is pending, which works because CleanName gives at least one
// character for a non-blank line. Views from `next_line` must stay valid over later calls: while a
// set is parsed, its two lines and the one ahead are all held.
TleFile ReadTle(const NextLine& next_line) {
  TleFile file;
  std::string name;
  int name_line = 0;
  int number = 0;  // of the line in hand
  std::optional<std::string_view> ahead = next_line();
  auto take = [&] {
    std::optional<std::string_view> line = ahead;
    if (line) {
      // Counts lines taken, not lines fetched, so `number` is not one too high because of the
      // look-ahead.
      ++number;
      ahead = next_line();
    }
    return line;
  };
  while (const auto taken = take()) {
    const std::string_view line = *taken;
    if (IsBlank(line)) continue;
    if (IsSetLine(line, '1')) {
      if (!ahead || !IsSetLine(*ahead, '2')) {
        Skip(file, number, "line 1 of a set without its line 2");
        name.clear();
        continue;
      }
      const int first = number;
      const std::string_view second = *take();
      const auto read = orbit::ParseElementSet(line, second);
      if (!read.set) {
        Skip(file, first + read.bad_line - 1, read.reason);
        name.clear();
        continue;
      }
      // Tested after parsing, so `cut` means that a further readable set was left out; a file with
      // exactly the limit is not marked.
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
      Skip(file, number, "line 2 of a set without its line 1");
      name.clear();
      continue;
    }
    // Of two name lines in a row the later one wins, and the earlier is reported under its own
    // line number.
    if (!name.empty()) Skip(file, name_line, "name line without a set");
    name = CleanName(line);
    name_line = number;
  }
  // After a cut the pending name may belong to the set left out, so it is not reported as lacking
  // one.
  if (!name.empty() && !file.cut) Skip(file, name_line, "name line without a set");
  return file;
}

}  // namespace

TleFile ReadTleText(std::string_view text) {
  core::TextLines lines(text);
  return ReadTle([&lines] { return lines.Next(); });
}

TleFile ReadTleLines(const std::vector<std::string>& lines) {
  std::size_t i = 0;
  return ReadTle([&]() -> std::optional<std::string_view> {
    if (i >= lines.size()) return std::nullopt;
    return std::string_view(lines[i++]);
  });
}

}  // namespace altaz::satellite
