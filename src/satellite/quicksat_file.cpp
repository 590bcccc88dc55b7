/*
 * Lets the observer choose a QUICKSAT file and one pass in it, and loads that pass into the
 * prediction table. LoadQuicksatFile runs the dialogue: ChooseFile gives the file, QuicksatPasses
 * walks its text from pass to pass, and ReadQuicksatPass stores the lines of the chosen one
 * through ParseQuicksatLine and the tally. The passes keep places in the text rather than copies
 * of their lines, so the text must outlive them. A refused pass leads back to the list of passes,
 * with the file read again.
 */
#include "satellite/quicksat_file.h"

#include "astro/text_formats.h"
#include "core/key_input.h"
#include "satellite/file_listing.h"

namespace altaz::satellite {

namespace {

constexpr std::size_t kLineLength = 80;
constexpr std::size_t kHeadingLines = 6;
constexpr std::size_t kPageHeadingLines = 4;
// A line shorter than this ends a pass. QuicksatPasses::Next and ReadQuicksatPass must use the
// same limit, or they would disagree on where a pass stops.
constexpr std::size_t kShortLine = 5;
constexpr std::size_t kPatternLength = 8;
constexpr int kFilePageLength = 12;
constexpr int kPassPageLength = 13;
constexpr int kStartColumn = 39;

bool IsPageHeading(std::string_view line) { return line.substr(0, 3) == "***"; }

void WritePassHeadings(System& sys) {
  sys.console.WriteLine(" No            Satellite             Start Time");
  sys.console.WriteLine(" ~~            ~~~~~~~~~             ~~~~~~~~~~");
}

void WritePassRow(System& sys, int p, const QuicksatPass& pass) {
  auto& con = sys.console;
  con.WriteInteger(p, 2);
  con.Write("    ");
  con.Write(pass.name);
  astro::TabToColumn(sys, kStartColumn);
  con.WriteLine(pass.start);
}

// The file listing and the choice of a file; 0 when the observer aborts.
int ChooseFile(System& sys, PassTable& table, const std::string& pattern, FileList& list) {
  auto& con = sys.console;
  con.WriteLn();
  con.WriteLine("Listing of available " + pattern + " Files");
  con.WriteLn();
  con.WriteLine(" No      Filename        Date");
  con.WriteLine(" ~~      ~~~~~~~~        ~~~~");
  // Emptied before the choice, so an abort leaves no entries of an earlier pass behind.
  ClearPredictions(table);
  list = FindFiles(sys, pattern);
  const int n = static_cast<int>(list.names.size());
  for (int i = 1; i <= n; ++i) {
    const std::string& name = list.names[i - 1];
    con.WriteInteger(i, 2);
    // Sets the name flush right in 16 columns: 12 characters get 4 blanks in front, and a name of
    // 16 or more gets none.
    const int pad = 16 - static_cast<int>(name.size());
    if (pad >= 1) con.Write(std::string(pad, ' '));
    con.Write(name);
    con.Write("    ");
    std::string note;
    const auto text = ReadListingText(sys, name, note);
    if (!text) {
      con.WriteLine(note);
    } else {
      core::TextLines lines(*text);
      // Passes over two lines to reach the third; a file with fewer lines gets an empty date.
      lines.Next();
      lines.Next();
      con.WriteLine(Columns(lines.Next().value_or(""), 6, 30));  // the date on the third line
    }
    if (i % kFilePageLength == 0) {
      // Stops the listing only: n still counts all the names found, so a file not yet shown can be
      // chosen by its number.
      if (PagePromptSelects(sys)) break;
      con.WriteLn();
    }
  }
  WriteListCutNote(sys, list);
  return SelectByNumber(sys, "Select a file by number (0 to abort) : ", n);
}

}  // namespace

std::optional<QuicksatPrediction> ParseQuicksatLine(std::string_view line) {
  line = line.substr(0, kLineLength);
  auto h = FieldInteger(Columns(line, 1, 2));
  auto m = FieldInteger(Columns(line, 4, 5));
  auto s = FieldInteger(Columns(line, 7, 8));
  // A blank third character of the azimuth field: the number is in the three after it.
  const bool short_az = line.size() >= 17 && line[16] == ' ';
  // With "   123" in columns 15 to 20, column 17 is blank and "0123" is converted, giving 123. The
  // length test comes first because line[16] must exist.
  auto az = FieldReal(short_az ? std::string("0").append(Columns(line, 18, 20)) : Columns(line, 15, 20));
  auto alt = FieldReal(Columns(line, 22, 26));
  // One unreadable field refuses the whole line, so no entry is stored with a made-up value.
  if (!h || !m || !s || !az || !alt) return std::nullopt;
  // The pieces and blanks come to 5 + 1 + 4 + 1 + 5 + 1 + 3 = 20 characters, the most that
  // AppendPrediction keeps.
  std::string info = Columns(line, 9, 13) + " " + Columns(line, 34, 37) + " " + Columns(line, 53, 57) + " " +
                     Columns(line, 63, 65);
  return QuicksatPrediction{*h, *m, *s, *az, *alt, info};
}

QuicksatPasses::QuicksatPasses(std::string_view text) : lines_(text) {
  for (std::size_t i = 0; i < kHeadingLines; ++i) lines_.Next();  // to the first name line
}

std::optional<QuicksatPass> QuicksatPasses::Next() {
  // Lines are read as their first 80 characters: a line blank there is blank.
  auto line = lines_.Next();
  while (line && IsBlankLine(line->substr(0, kLineLength))) line = lines_.Next();
  // Skips the "***" line and the three after it; the next line is taken as the name.
  if (line && IsPageHeading(*line))
    for (std::size_t i = 0; i < kPageHeadingLines && line; ++i) line = lines_.Next();
  if (!line) return std::nullopt;
  // The walk is copied while it stands just behind the name line, so a later read of this pass
  // starts at its first prediction.
  QuicksatPass pass{Columns(*line, 1, 28), "", lines_};
  line = lines_.Next();
  // The start time is the text of the first prediction line, not converted; a name at the very end
  // of the file leaves it empty.
  if (line) pass.start = Columns(*line, 1, 8);
  while (line && line->size() >= kShortLine) line = lines_.Next();  // the short line that ends the block
  return pass;
}

void ReadQuicksatPass(System& sys, PassTable& table, const QuicksatPass& pass, LoadTally& tally) {
  auto& con = sys.console;
  table.title = pass.name;
  // A copy is walked, which leaves the pass itself at its first prediction.
  core::TextLines lines = pass.lines;
  for (auto line = lines.Next(); line && line->size() >= kShortLine; line = lines.Next()) {
    auto p = ParseQuicksatLine(*line);
    if (!p) {
      tally.Skip(sys, lines.Number(), "a field is not a number");
      continue;
    }
    // An entry that was not stored gets no row, so the rows show just what the table holds.
    if (!tally.Append(sys, table, lines.Number(), p->hour, p->minute, p->second, p->az, p->alt, p->info)) continue;
    con.WriteInteger(p->hour, 3);
    con.WriteInteger(p->minute, 3);
    con.WriteInteger(p->second, 3);
    con.WriteReal(p->az, 10, 2);
    con.WriteReal(p->alt, 9, 2);
    con.Write("  ");
    con.WriteLine(table.entries[table.count].info);
  }
  con.WriteLine(table.title);
}

std::string QuicksatPattern(const std::string& extension) {
  // The limit of 8 includes the "*.", which leaves six characters for the extension; an empty
  // answer gives "*.QSE".
  return ("*." + (extension.empty() ? std::string("QSE") : extension)).substr(0, kPatternLength);
}

void LoadQuicksatFile(System& sys, PassTable& table) {
  auto& con = sys.console;
  con.SetTextWindow(3, 4, 53, 23);
  con.ClearWindow();
  con.SetTextColour(core::kGreen);
  for (const char* line : {"      Read in QUICKSAT output files.", "", "Note:  Prepared QUICKSAT output files MUST :",
                           "     - have been created with QUICKSAT option E",
                           "     - only contain predictions for one night", "     - have a blank line between objects",
                           "     - have the time in 24-hour format", ""})
    con.WriteLine(line);
  con.Write("Enter QUICKSAT o/p file extension <QSE> : ");
  const std::string pattern = QuicksatPattern(con.ReadLine(static_cast<int>(kPatternLength)));

  FileList list;
  const int k = ChooseFile(sys, table, pattern, list);
  if (k == 0) return;

  // Back to the passes of the same file after a refusal; 0 at the pass prompt returns.
  bool returning = false;
  for (;; returning = true) {
    con.SetTextWindow(3, 6, 53, 23);
    con.ClearWindow();
    ClearPredictions(table);
    // Names are numbered from 1 on the screen but held from 0.
    table.file_name = list.names[k - 1];
    con.WriteLine("Listing of available passes in file " + table.file_name);
    con.WriteLn();
    WritePassHeadings(sys);
    std::string reason;
    const auto text = ReadFileText(sys, table.file_name, reason);
    // Listed as they are found, and found again once one is chosen.
    QuicksatPasses passes(text ? std::string_view(*text) : std::string_view());
    auto pass = passes.Next();
    if (!pass) {
      con.WriteLn();
      con.WriteLine(text ? "No satellite pass in this file." : "Cannot read the file: " + reason);
      NothingLoaded(sys, table);
      return;
    }
    int p = 1;
    WritePassRow(sys, 1, *pass);
    for (p = 2; (pass = passes.Next()); ++p) {
      if (p % kPassPageLength == 0) {
        if (PagePromptSelects(sys)) break;
        con.WriteLn();
        con.WriteLn();
        WritePassHeadings(sys);
      }
      WritePassRow(sys, p, *pass);
    }
    // Three passes leave p at 4 when the listing runs out, so it is brought back to 3. After S at
    // the prompt before row 13, pass 13 has already been found, and p stays 13 as a valid choice.
    if (!pass) --p;  // the listing ran to its end

    int q = 1;
    // A single pass is read without asking, except when the observer has just refused
    // it: then the prompt is the way back to the menu.
    if (p > 1 || returning) {
      q = SelectByNumber(sys, "Select a pass by number (0 to Abort)  :  ", p);
      if (q == 0) return;
    }
    // Walks the text from its start again to reach pass q. Since q is at most the number of passes
    // found above, the last Next gives a pass and it can be dereferenced below.
    QuicksatPasses again(*text);
    for (int i = 1; i < q; ++i) again.Next();
    pass = again.Next();

    con.ClearWindow();
    LoadTally tally;
    ReadQuicksatPass(sys, table, *pass, tally);
    WriteLoadNotes(sys, tally);
    // Time order is tested first, and the second test is not made after a refusal, so the observer
    // gets one closing screen. Either refusal goes back to the list of passes.
    if (RefuseOutOfOrder(sys, table, tally) || RefuseTooFewEntries(sys, table)) continue;
    // A pass turned down here is still in the table; the ClearPredictions at the top of the loop
    // removes it before the next choice.
    if (!ConfirmTracking(sys, false)) continue;
    return;
  }
}

}  // namespace altaz::satellite
