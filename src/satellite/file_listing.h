// What the listings of prediction files share: the matching names of the current
// directory (the first 100), the page prompt, the typed choice by number, and the lines
// of a listed file (its head) or a chosen one (whole), read without ever stopping the
// program.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/system.h"

namespace altaz::satellite {

inline constexpr int kFileListSize = 100;

struct FileList {
  std::vector<std::string> names;  // numbered from 1 in this order
  bool cut = false;                // more files matched than the list holds
};

// The files of the current directory that match a wildcard pattern, at most 100.
FileList FindFiles(System& sys, const std::string& pattern);

// "Only the first 100 files are listed." on a line, when the list was cut.
void WriteListCutNote(System& sys, const FileList& list);

// The page prompt of a long listing: an empty line first, then "Press S to Select, any
// other key for more " with the cursor behind it; reads one whole key. True for S or s.
bool PagePromptSelects(System& sys);

// Ends the line, shows the prompt and reads a typed whole number until it is one of
// 0..highest (asked again without a message).
int SelectByNumber(System& sys, std::string_view prompt, int highest);

// A file as one text with every line end an LF (CR LF, LF or a lone CR ends a line, a
// leading byte-order mark is skipped and a Ctrl-Z ends the file), for a reader that walks
// its lines in place (core::TextLines) instead of holding each as a string of its own.
// Nothing, with the reason in `reason`, when the file cannot be read.
std::optional<std::string> ReadFileText(System& sys, const std::string& name, std::string& reason);
// The same file's lines, each a string of its own: a last line without its line end
// still counts. Every line of a large file costs far more than its text: for small files.
std::optional<std::vector<std::string>> ReadFileLines(System& sys, const std::string& name, std::string& reason);

// How much of each file a listing reads: far more than the lines it shows.
inline constexpr std::size_t kListingHeadBytes = 64 * 1024;

// The whole lines in the head of a file, for its row of a listing, as ReadFileText gives
// a file. Nothing when the file cannot be read or is too large to choose, with the row's
// text for it in `note`: "(cannot be read)" or "(too large)".
std::optional<std::string> ReadListingText(System& sys, const std::string& name, std::string& note);
// The same lines, each a string of its own.
std::optional<std::vector<std::string>> ReadListingLines(System& sys, const std::string& name, std::string& note);

// Columns first..last (1-based, inclusive) of a line; a shorter line gives a shorter piece.
std::string Columns(std::string_view line, int first, int last);

// A line that holds nothing but blanks and tabs.
bool IsBlankLine(std::string_view line);

}  // namespace altaz::satellite
