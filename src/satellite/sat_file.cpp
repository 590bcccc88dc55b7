/*
 * Lists matching prediction files with a short preview, loads the one the observer picks into the
 * pass table and asks for confirmation. The preview and the loading use the same line parser, so a
 * line that yields a start time in the listing also parses when the file is read. The loading loop
 * goes back to the listing whenever a file is unreadable, refused or not confirmed. The table is
 * emptied after each choice, before anything is read into it.
 */
#include "satellite/sat_file.h"

#include "core/number_text.h"
#include "core/text_file.h"
#include "satellite/file_listing.h"

namespace altaz::satellite {

namespace {

constexpr std::size_t kTitleLength = 40;
constexpr std::size_t kInfoLength = 20;
constexpr int kPageLength = 14;

bool IsSeparator(char c) { return c == ' ' || c == '\t'; }

// The next blank-separated word from `pos` on, as a free-format read takes it; `pos`
// is left on the character that ends it.
std::string_view NextWord(std::string_view line, std::size_t& pos) {
  while (pos < line.size() && IsSeparator(line[pos])) ++pos;
  const std::size_t start = pos;
  while (pos < line.size() && !IsSeparator(line[pos])) ++pos;
  // At the end of the line this is an empty word and `pos` equals the line's size, which is still
  // a valid start for a later substr.
  return line.substr(start, pos - start);
}

// Checks the 16-bit range and nothing narrower: 75 passes here as a minute, 40000 does not.
std::optional<long> Integer16(std::string_view word) {
  auto v = core::ParseInteger(word);
  if (!v || *v < -32768 || *v > 32767) return std::nullopt;
  return v;
}

void WriteHeadings(System& sys) {
  sys.console.WriteLine(" No   Filename    Satellite     Date & Start Time");
  sys.console.WriteLine(" ~~   ~~~~~~~~    ~~~~~~~~~     ~~~~~~~~~~~~~~~~~");
}

void WriteListingRow(System& sys, int n, const std::string& name) {
  auto& con = sys.console;
  con.WriteInteger(n, 2);
  // Names are right-aligned to end 16 columns into the row, 2 for the number and 14 here: an
  // 8-character name gets 6 blanks. The test below keeps a longer name from turning a negative pad
  // into a huge string length.
  const int pad = 14 - static_cast<int>(name.size());
  if (pad >= 1) con.Write(std::string(pad, ' '));
  con.Write(name);
  std::string note;
  auto lines = ReadListingLines(sys, name, note);
  const std::string text = lines ? SatListingText(*lines) : note;
  // A name too long for the row puts its listing on the next line, under the headings
  // from "Satellite" on, so that no field is cut at the window's edge.
  if (con.CursorColumn() + 1 + static_cast<int>(text.size()) > con.WindowWidth()) {
    con.WriteLn();
    con.Write(std::string(16, ' '));
  }
  con.Write(" ");
  con.WriteLine(text);
}

}  // namespace

std::optional<SatPrediction> ParseSatLine(std::string_view line) {
  std::size_t pos = 0;
  SatPrediction p;
  // The five reads must stay separate statements in this order, because each one moves `pos` on to
  // the next field.
  auto h = Integer16(NextWord(line, pos));
  auto m = Integer16(NextWord(line, pos));
  auto s = Integer16(NextWord(line, pos));
  auto az = core::ParseReal(NextWord(line, pos));
  auto alt = core::ParseReal(NextWord(line, pos));
  if (!h || !m || !s || !az || !alt) return std::nullopt;
  p.hours = *h;
  p.minutes = *m;
  p.seconds = *s;
  p.az = *az;
  p.alt = *alt;
  // `pos` stands on the separator after the altitude, so the info keeps its leading blank. A line
  // that ends at the altitude gives an empty info.
  p.info = std::string(line.substr(pos, kInfoLength));
  return p;
}

std::string SatListingText(const std::vector<std::string>& lines) {
  if (lines.empty()) return "(empty file)";
  const std::string title = lines[0].substr(0, kTitleLength);
  for (std::size_t i = 1; i < lines.size(); ++i) {
    auto p = ParseSatLine(lines[i]);
    if (!p) continue;
    // The minutes with their leading zero: "23h 3" would read as a time cut short.
    const std::string minutes = core::FormatInteger(p->minutes, 2);
    return Columns(title, 14, 26) + "  " + Columns(title, 1, 12) + " " + core::FormatInteger(p->hours, 2) + "h" +
           (minutes[0] == ' ' ? "0" + minutes.substr(1) : minutes);
  }
  return "(no prediction in it)";
}

std::string SatTitle(std::string_view text) {
  // Text without a first line gives an empty title.
  return std::string(core::TextLines(text).Next().value_or("").substr(0, kTitleLength));
}

void ReadSatEntries(System& sys, PassTable& table, std::string_view text, LoadTally& tally) {
  auto& con = sys.console;
  core::TextLines lines(text);
  lines.Next();  // the title
  while (const auto line = lines.Next()) {
    if (IsBlankLine(*line)) continue;
    auto p = ParseSatLine(*line);
    if (!p) {
      tally.Skip(sys, lines.Number(), "not a prediction");
      continue;
    }
    // A prediction that is not appended gets no data row, since the row below shows the table's
    // newest entry.
    if (!tally.Append(sys, table, lines.Number(), p->hours, p->minutes, p->seconds, p->az, p->alt, p->info)) continue;
    // For values of normal size the numbers take 3 + 3 + 3 + 10 + 9 = 28 columns. With 20
    // characters of info that makes 48, which fits the 51-column window LoadSatFile sets.
    con.WriteInteger(p->hours, 3);
    con.WriteInteger(p->minutes, 3);
    con.WriteInteger(p->seconds, 3);
    con.WriteReal(p->az, 10, 4);
    con.WriteReal(p->alt, 9, 4);
    // After a successful append `count` is itself the index of the new entry, so the info shown is
    // what the table holds.
    con.WriteLine(table.entries[table.count].info);
  }
}

void LoadSatFile(System& sys, PassTable& table) {
  auto& con = sys.console;
  for (;;) {
    con.SetTextWindow(3, 4, 53, 23);
    con.ClearWindow();
    con.SetTextColour(core::kGreen);
    con.WriteLine("Listing of available SAT*.* Prediction Files");
    con.WriteLn();
    WriteHeadings(sys);
    const FileList list = FindFiles(sys, "SAT*.*");
    const int n = static_cast<int>(list.names.size());
    for (int i = 1; i <= n; ++i) {
      WriteListingRow(sys, i, list.names[i - 1]);
      // The window has 20 rows: four go to the title, a blank and the headings, and 14 to files
      // with one-row entries, which leaves two for the prompt. Leaving the listing early still
      // lets the observer choose any number up to `n`.
      if (i % kPageLength == 0) {
        if (PagePromptSelects(sys)) break;
        con.WriteLn();
        con.WriteLn();
        WriteHeadings(sys);
      }
    }
    WriteListCutNote(sys, list);

    const int k = SelectByNumber(sys, "Select a file by number (0 to abort) : ", n);
    // Must come before the test for 0: a file refused in an earlier round may have left entries,
    // and aborting has to return an empty table.
    ClearPredictions(table);
    if (k == 0) return;

    table.file_name = list.names[k - 1];
    std::string reason;
    const auto text = ReadFileText(sys, table.file_name, reason);
    con.ClearWindow();
    if (!text) {
      con.WriteLine("Cannot read " + table.file_name + ": " + reason);
      NothingLoaded(sys, table);
      continue;
    }
    table.title = SatTitle(*text);
    con.WriteLine("Satellite Prediction data:");
    // The smaller window starts two rows further down, so the heading just written stays in place
    // while the entries scroll.
    con.SetTextWindow(3, 6, 53, 23);
    LoadTally tally;
    ReadSatEntries(sys, table, *text, tally);
    con.WriteLine(table.title);
    WriteLoadNotes(sys, tally);
    // The order check comes first, and a file it refuses is not checked for its number of entries.
    // Either refusal leads back to the listing, where the next choice clears the table.
    if (RefuseOutOfOrder(sys, table, tally) || RefuseTooFewEntries(sys, table)) continue;
    if (!ConfirmTracking(sys, true)) continue;
    return;
  }
}

}  // namespace altaz::satellite
