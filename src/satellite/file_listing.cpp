/*
 * Finds files for a listing, puts the questions of its screens and turns file contents into lines.
 * A listing takes its names from FindFiles, a bounded head of each file from ReadListingText and
 * the answer from SelectByNumber. Both text readers pass what they read through
 * core::NormaliseText, so the code here looks for LF alone. A failed read comes back as nothing
 * plus a text for the screen.
 */
#include "satellite/file_listing.h"

#include "core/key_input.h"
#include "core/number_text.h"
#include "core/text_file.h"

namespace altaz::satellite {

FileList FindFiles(System& sys, const std::string& pattern) {
  FileList list;
  list.names = sys.platform.files.Find(pattern);
  // Exactly 100 names are a full list that is not cut; a 101st sets the flag.
  if (list.names.size() > kFileListSize) {
    list.names.resize(kFileListSize);
    list.cut = true;
  }
  return list;
}

void WriteListCutNote(System& sys, const FileList& list) {
  if (!list.cut) return;
  if (sys.console.CursorColumn() != 1) sys.console.WriteLn();  // behind a page prompt
  sys.console.WriteLine("Only the first 100 files are listed.");
}

bool PagePromptSelects(System& sys) {
  auto& con = sys.console;
  con.WriteLn();
  con.Write("Press S to Select, any other key for more ");
  const auto press = core::ReadKeyIntoKey(sys);
  return press.code == 'S' || press.code == 's';
}

int SelectByNumber(System& sys, std::string_view prompt, int highest) {
  auto& con = sys.console;
  con.WriteLn();
  con.Write(prompt);
  for (;;) {
    auto k = core::FirstInteger(con.ReadLine(core::kTypedLineLength));
    // An answer without a number is treated like one out of range. With an empty list highest is
    // 0, so 0 is the only way out.
    if (k && *k >= 0 && *k <= highest) return static_cast<int>(*k);
    // Asked again on the same line, the answer blanked: the line end of the answer left
    // the prompt's line just above the cursor (the window may have scrolled).
    const int row = con.CursorRow() - 1;
    con.MoveCursor(1, row);
    con.Write(prompt);
    const int column = con.CursorColumn();
    // The blanks stop one short of the window's width, so the cursor stays on this row.
    if (column < con.WindowWidth()) con.Write(std::string(con.WindowWidth() - column, ' '));
    con.MoveCursor(column, row);
  }
}

namespace {

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  core::TextLines walk(text);
  while (const auto line = walk.Next()) lines.emplace_back(*line);
  return lines;
}

}  // namespace

std::optional<std::vector<std::string>> ReadFileLines(System& sys, const std::string& name, std::string& reason) {
  auto text = ReadFileText(sys, name, reason);
  if (!text) return std::nullopt;
  return SplitLines(*text);
}

std::optional<std::string> ReadFileText(System& sys, const std::string& name, std::string& reason) {
  platform::FileError error;
  auto contents = sys.platform.files.Read(name, error);
  if (!contents) {
    reason = error.reason.empty() ? "cannot be read" : error.reason;
    return std::nullopt;
  }
  return core::NormaliseText(std::move(*contents));
}

std::optional<std::string> ReadListingText(System& sys, const std::string& name, std::string& note) {
  platform::FileError error;
  auto head = sys.platform.files.ReadHead(name, kListingHeadBytes, error);
  if (!head) {
    note = "(cannot be read)";
    return std::nullopt;
  }
  if (head->size > platform::kMaxTextFileBytes) {
    note = "(too large)";
    return std::nullopt;
  }
  // Compared in bytes as read, before NormaliseText can shorten the text.
  const bool cut = head->size > head->text.size();
  std::string text = core::NormaliseText(std::move(head->text));
  if (cut) {
    // Drops the last line, the one the head ends inside (or, ended by the head's last
    // byte, may end inside).
    if (!text.empty() && text.back() == '\n') text.pop_back();
    // A cut head "a\nb\nc" becomes "a\nb\n", and "a\nb\n" becomes "a\n"; a head without a line end
    // gives an empty text.
    const std::size_t end = text.rfind('\n');
    text.resize(end == std::string::npos ? 0 : end + 1);
  }
  return text;
}

std::optional<std::vector<std::string>> ReadListingLines(System& sys, const std::string& name, std::string& note) {
  auto text = ReadListingText(sys, name, note);
  if (!text) return std::nullopt;
  return SplitLines(*text);
}

std::string Columns(std::string_view line, int first, int last) {
  if (first < 1) first = 1;
  // Columns 4 to 8 of "12 34" give "34". A start behind the line's end gives an empty piece, where
  // substr could throw.
  if (last < first || static_cast<std::size_t>(first) > line.size()) return {};
  return std::string(line.substr(first - 1, last - first + 1));
}

bool IsBlankLine(std::string_view line) { return line.find_first_not_of(" \t") == std::string_view::npos; }

}  // namespace altaz::satellite
