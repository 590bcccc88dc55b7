/*
 * Lists the .SAW files, reads the chosen one into the slew-and-wait table and asks whether to
 * track from it. Words are checked here against a strict number syntax before conversion, and each
 * line comes out as a prediction, a blank or a bad line with its reason. The reader stores the
 * predictions from index 1 on and shows what it left out; a bad line does not stop the reading.
 * Declining the file starts over with a new listing.
 */
#include "satellite/saw_file.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <vector>

#include "core/key_input.h"
#include "core/number_text.h"
#include "core/text_file.h"
#include "satellite/file_listing.h"
#include "satellite/pass_time.h"

namespace altaz::satellite {

namespace {

constexpr int kListingPage = 14;   // names between two page prompts
constexpr std::size_t kShownWord = 18;  // characters of a bad number quoted on the screen
// The numbers and the blank before the description take 3+3+3+10+9+1 = 29 columns; 21 more make
// 50, which fits the window of columns 3 to 53 without wrapping.
constexpr std::size_t kDataScreenDescription = 21;
// The listing's names end in column 20 of the screen, under the last letter of "Filename".
constexpr int kNameEndColumn = 18;

// Without the cast, bytes from 80h up would be negative where char is signed and would count as
// separators.
bool IsSeparator(char c) { return static_cast<unsigned char>(c) <= 0x20; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Digits from `i` on; returns how many.
std::size_t Digits(std::string_view s, std::size_t& i) {
  std::size_t start = i;
  while (i < s.size() && IsDigit(s[i])) ++i;
  return i - start;
}

// An optional sign and digits, within -32768..32767.
std::optional<long> WholeNumber(std::string_view word) {
  std::size_t i = (!word.empty() && (word[0] == '+' || word[0] == '-')) ? 1 : 0;
  std::size_t first = i;
  // The digits must reach the end of the word: "5.5" stops at the point and is refused.
  if (Digits(word, i) == 0 || i != word.size()) return std::nullopt;
  long value = 0;
  for (std::size_t k = first; k < word.size(); ++k) {
    value = value * 10 + (word[k] - '0');
    // Leaving early keeps the value small, so a long run of digits cannot overflow. 32768 is let
    // through here because it is valid with a minus sign; the test after the sign refuses the
    // positive one.
    if (value > 32768) return std::nullopt;
  }
  if (word[0] == '-') value = -value;
  if (value > 32767) return std::nullopt;
  return value;
}

// Sign, digits, optionally a point and digits, optionally E and a whole exponent.
std::optional<double> RealNumber(std::string_view word) {
  // The syntax is checked by hand because strtod alone would also take "inf", "nan", hexadecimal
  // forms and ".5", and would stop quietly at trailing text.
  std::size_t i = (!word.empty() && (word[0] == '+' || word[0] == '-')) ? 1 : 0;
  if (Digits(word, i) == 0) return std::nullopt;
  if (i < word.size() && word[i] == '.') {
    ++i;
    if (Digits(word, i) == 0) return std::nullopt;
  }
  if (i < word.size() && (word[i] == 'e' || word[i] == 'E')) {
    // The sign belongs to the exponent: in "1.5E-3" the start is index 4 and the text checked is
    // "-3".
    std::size_t exponent_start = ++i;
    if (i < word.size() && (word[i] == '+' || word[i] == '-')) ++i;
    if (Digits(word, i) == 0) return std::nullopt;
    if (!WholeNumber(word.substr(exponent_start, i - exponent_start))) return std::nullopt;
  }
  if (i != word.size()) return std::nullopt;
  errno = 0;
  // The copy supplies the terminating null that strtod needs and a string_view does not promise.
  // "1E999" has a valid exponent but converts to infinity, which the next test refuses.
  double value = std::strtod(std::string(word).c_str(), nullptr);
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

// The free-format read of one number from a line: the characters at or below 20h before
// it are skipped, the word is the run above 20h, and the character that ends it stays.
std::string_view NextWord(std::string_view line, std::size_t& pos) {
  while (pos < line.size() && IsSeparator(line[pos])) ++pos;
  std::size_t start = pos;
  while (pos < line.size() && !IsSeparator(line[pos])) ++pos;
  return line.substr(start, pos - start);
}

// A bad word as the load screen quotes it: short enough for the line, and every byte
// outside printable ASCII shown as \xNN, as in every error report.
std::string Quoted(std::string_view word) {
  // Cut before quoting, so the limit counts characters of the file and no \xNN is split.
  std::string quoted = core::QuoteFileText(word.substr(0, kShownWord));
  // The dots tell the observer that the word went on; they are added only behind a closing quote.
  if (word.size() > kShownWord && quoted.back() == '"') quoted += "...";
  return quoted;
}

}  // namespace

SawLine ParseSawLine(std::string_view line) {
  SawLine out;
  std::size_t pos = 0;
  const char* whole_fields[] = {"hours", "minutes", "seconds"};
  int* whole_values[] = {&out.hours, &out.minutes, &out.seconds};
  // The order is that of the file, azimuth first, while SawEntry declares the altitude first.
  // Names and target pointers must be kept in step.
  const char* real_fields[] = {"azimuth", "altitude"};
  double* real_values[] = {&out.entry.az, &out.entry.alt};

  // Returns a copy of `out` as filled so far, so a bad line keeps the numbers read before the
  // problem.
  auto bad = [&](std::string problem) {
    out.kind = SawLine::Kind::kBad;
    out.problem = std::move(problem);
    return out;
  };
  for (int f = 0; f < 3; ++f) {
    std::string_view word = NextWord(line, pos);
    if (word.empty()) {
      // The kind is still kBlank here. Once one number has been found a missing one is an error:
      // "21" alone gives "no minutes".
      if (f == 0) return out;  // nothing but separators: a blank line
      return bad(std::string("no ") + whole_fields[f]);
    }
    auto v = WholeNumber(word);
    if (!v) return bad(std::string("bad ") + whole_fields[f] + ": " + Quoted(word));
    *whole_values[f] = static_cast<int>(*v);
  }
  for (int f = 0; f < 2; ++f) {
    std::string_view word = NextWord(line, pos);
    if (word.empty()) return bad(std::string("no ") + real_fields[f]);
    auto v = RealNumber(word);
    if (!v) return bad(std::string("bad ") + real_fields[f] + ": " + Quoted(word));
    *real_values[f] = *v;
  }
  if (!core::kAltitudeRange.Holds(out.entry.alt))
    return bad("altitude outside " + core::kAltitudeRange.Text() + ": " + core::ShortNumber(out.entry.alt));
  // `pos` is at most the line's length, so a line that ends with the altitude gives an empty
  // description. A tab after the altitude is kept at first and becomes a blank below.
  std::string description(line.substr(pos, kSawDescriptionLength));
  for (char& c : description)
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  out.entry.description = std::move(description);
  // 21 30 36 gives 21 + 0.5 + 0.01 = 21.51 hours.
  out.entry.time = (out.hours + out.minutes / 60.0) + out.seconds / 3600.0;
  out.kind = SawLine::Kind::kPrediction;
  return out;
}

void ReadSawPredictions(System& sys, SawTable& table, const std::string& name) {
  auto& con = sys.console;
  con.SetTextWindow(3, 4, 53, 23);
  con.ClearWindow();
  con.Write("Prediction Data in file ");
  con.Write(name);
  con.WriteLn();
  con.SetTextWindow(3, 6, 53, 23);
  // Set before the file is opened, so that a failed read leaves an empty table and not the
  // previous one.
  table.count = 0;

  platform::FileError error;
  auto contents = sys.platform.files.Read(name, error);
  if (!contents) {
    con.WriteLine("The file cannot be read:");
    con.WriteLine("  " + error.reason);
    return;
  }
  core::TextReader in(std::move(*contents), name);
  int line_number = 0;
  while (!in.Eof()) {
    ++line_number;
    std::string text = in.ReadString(std::string::npos);
    in.ReadLn();
    // Lines ending in CR LF would otherwise carry the CR into the description as a trailing blank.
    if (!text.empty() && text.back() == '\r') text.pop_back();
    SawLine line = ParseSawLine(text);
    if (line.kind == SawLine::Kind::kBlank) continue;
    if (line.kind == SawLine::Kind::kBad) {
      con.WriteLine("Line " + std::to_string(line_number) + " skipped, " + line.problem);
      continue;
    }
    // Tested after blank and bad lines are out of the way, so the message appears only when a
    // valid 101st prediction exists.
    if (table.count == kSawTableSize) {
      con.WriteLine("Only the first 100 predictions are kept.");
      break;
    }
    // Incremented first: entries start at index 1 and count is also the index of the last one.
    SawEntry& entry = table.entries[++table.count];
    entry = line.entry;
    // The earlier time passed on has itself been continued, so entries after midnight build on
    // each other. The first entry has no predecessor and keeps its time of day.
    if (table.count > 1)
      entry.time = ContinueTime(table.entries[table.count - 1].time, entry.time);
    // The row shows the time as written in the file, not the continued one, which may be past 24.
    con.WriteInteger(line.hours, 3);
    con.WriteInteger(line.minutes, 3);
    con.WriteInteger(line.seconds, 3);
    con.WriteReal(entry.az, 10, 4);
    con.WriteReal(entry.alt, 9, 4);
    con.Write(" ");
    con.Write(std::string_view(entry.description).substr(0, kDataScreenDescription));
    con.WriteLn();
  }
}

void LoadSawFile(System& sys, SawTable& table) {
  auto& con = sys.console;
  for (;;) {
    // Listing.
    con.SetTextWindow(3, 4, 53, 23);
    con.ClearWindow();
    con.SetTextColour(core::kGreen);
    con.WriteLine("Listing of available .SAW Prediction Files");
    con.WriteLn();
    con.WriteLine(" No         Filename");
    con.WriteLine(" ~~         ~~~~~~~~");
    std::vector<std::string> found = sys.platform.files.Find(kSawPattern);
    // Holds just the names listed so far. Breaking off after the first page leaves 14, so a file
    // that was not shown cannot be chosen.
    std::vector<std::string> names;
    for (const std::string& name : found) {
      if (static_cast<int>(names.size()) == kFileListSize) break;
      names.push_back(name);
      const int n = static_cast<int>(names.size());
      con.WriteInteger(n, 2);
      // "PASS.SAW" has 8 characters and gets 10 blanks, ending in column 20 after the two-digit
      // number.
      const int pad = kNameEndColumn - static_cast<int>(name.size());
      if (pad >= 1) con.Write(std::string(pad, ' '));
      con.Write(name);
      platform::FileError error;
      // An unreadable file keeps its number and can still be chosen; the reading step then shows
      // the reason.
      if (!sys.platform.files.CanRead(name, error)) con.Write("  (cannot be read)");
      con.WriteLn();
      if (n % kListingPage == 0) {
        if (PagePromptSelects(sys)) break;
        con.WriteLn();
      }
    }
    // The second condition keeps the note away when the observer broke off the listing before the
    // limit.
    if (static_cast<int>(found.size()) > kFileListSize && static_cast<int>(names.size()) == kFileListSize)
      con.WriteLine("Only the first 100 .SAW files are listed.");

    // Selection.
    const int k = SelectByNumber(sys, "Select a file by number (0 to abort) : ", static_cast<int>(names.size()));
    // Before the test for 0, so that an abort after a declined file does not return that file's
    // predictions.
    table.count = 0;
    if (k == 0) return;

    // Reading.
    table.file_name = names[k - 1];
    ReadSawPredictions(sys, table, table.file_name);

    // Confirmation.
    con.Write("Do you want to track from this file? <Y> ");
    const core::KeyPress answer = core::ReadKeyIntoKey(sys);
    // Every key but N accepts, Enter included. A table with no entries can be accepted too, so the
    // caller has to test count.
    if (answer.code != 'N' && answer.code != 'n') return;
  }
}

}  // namespace altaz::satellite
