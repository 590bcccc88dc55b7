/*
 * Takes the observer from a list of files to a list of passes to one pass loaded into the
 * prediction table. The listing and the loading both find passes by walking the file's text from
 * blank line to blank line, so a pass is held as a position in that text and not as parsed
 * entries. Entries are parsed only for the chosen pass, one line at a time. A file that can't be
 * read, a refused table or a declined confirmation leads back to the file list, while 0 at either
 * prompt leaves.
 */
#include "satellite/vob_file.h"

#include "astro/text_formats.h"
#include "satellite/file_listing.h"

namespace altaz::satellite {

namespace {

// The last field ends at column 45, so cutting a line here loses none of them.
constexpr std::size_t kLineLength = 80;
constexpr int kPassPageLength = 14;
constexpr int kFilePageLength = 12;
constexpr int kFurtherPassColumn = 23;

void WriteHeadings(System& sys) {
  sys.console.WriteLine(" No     Filename      Pass Date   Start Time Place");
  sys.console.WriteLine(" ~~     ~~~~~~~~      ~~~~~~~~~   ~~~~~~~~~~ ~~~~~");
}

// One file of the listing: its number, name and first pass, and under them each further
// pass, then an empty line. Counts the listing lines in c; false when the observer chose
// to select at a page prompt.
bool ListFile(System& sys, int n, const std::string& name, int& c) {
  // The count c runs on from file to file, so page prompts follow the whole listing. A file with
  // three passes adds 4: two further passes, the empty line and the name line.
  auto& con = sys.console;
  std::string note;
  const auto text = ReadListingText(sys, name, note);
  // An unreadable file is walked as empty text: it has no pass, the loop below is skipped and the
  // note stands in place of the first pass.
  VobPasses passes(text ? std::string_view(*text) : std::string_view());
  auto pass = passes.Next();
  con.WriteInteger(n, 2);
  // Right-aligns the name: 12 characters get 4 spaces, 16 or more get none.
  const int pad = 16 - static_cast<int>(name.size());
  if (pad >= 1) con.Write(std::string(pad, ' '));
  con.Write(name);
  con.Write("    ");
  con.WriteLine(!text ? note : pass ? pass->first : "");
  // A line for each further pass and an empty one under them.
  while (pass) {
    // The round that finds no further pass still runs to its end, and writes the empty line.
    pass = passes.Next();
    ++c;
    if (c % kPassPageLength == 0) {
      if (PagePromptSelects(sys)) return false;
      con.WriteLn();
      con.WriteLn();
      WriteHeadings(sys);
    }
    astro::TabToColumn(sys, kFurtherPassColumn);
    con.WriteLine(pass ? pass->first : "");
  }
  ++c;
  if (c % kFilePageLength == 0) {
    if (PagePromptSelects(sys)) return false;
    con.WriteLn();
  }
  return true;
}

}  // namespace

// Only conversion is checked here; hours, minutes and angles out of range are passed on as read.
std::optional<VobPrediction> ParseVobLine(std::string_view line) {
  line = line.substr(0, kLineLength);
  auto h = FieldInteger(Columns(line, 14, 15));
  auto m = FieldInteger(Columns(line, 17, 18));
  auto s = FieldInteger(Columns(line, 20, 21));
  auto az = FieldReal(Columns(line, 27, 36));
  auto alt = FieldReal(Columns(line, 37, 45));
  if (!h || !m || !s || !az || !alt) return std::nullopt;
  return VobPrediction{Columns(line, 1, 12), *h, *m, *s, *az, *alt};
}

std::optional<VobPass> VobPasses::Next() {
  core::TextLines start = lines_;
  auto line = lines_.Next();
  while (line && IsBlankLine(*line)) {
    // Copied before each read, so that start still stands in front of the pass's first line once
    // that line has been taken.
    start = lines_;
    line = lines_.Next();
  }
  if (!line) return std::nullopt;
  VobPass pass{Columns(*line, 1, 26), start};
  while (line && !IsBlankLine(*line)) line = lines_.Next();  // to the empty line after it
  return pass;
}

void ReadVobPass(System& sys, PassTable& table, const VobPass& pass, LoadTally& tally) {
  auto& con = sys.console;
  // Walks a copy, since the pass is const and keeps its starting place.
  core::TextLines lines = pass.lines;
  for (auto line = lines.Next(); line && !IsBlankLine(*line); line = lines.Next()) {
    auto p = ParseVobLine(*line);
    if (!p) {
      tally.Skip(sys, lines.Number(), "a field is not a number");
      continue;
    }
    // A line not appended changes neither the title nor the screen.
    if (!tally.Append(sys, table, lines.Number(), p->hour, p->minute, p->second, p->az, p->alt, "")) continue;
    table.title = p->date;
    con.Write(p->date);
    con.WriteInteger(p->hour, 3);
    con.WriteInteger(p->minute, 3);
    con.WriteInteger(p->second, 3);
    con.WriteReal(p->az, 10, 4);
    con.WriteReal(p->alt, 9, 4);
    con.WriteLn();
  }
}

void LoadVobFile(System& sys, PassTable& table) {
  auto& con = sys.console;
  for (;;) {
    con.SetTextWindow(3, 4, 53, 23);
    con.ClearWindow();
    con.SetTextColour(core::kGreen);
    con.WriteLine("Listing of available TrakStar VOB*.* output Files");
    con.WriteLn();
    WriteHeadings(sys);
    const FileList list = FindFiles(sys, "VOB*.*");
    const int n = static_cast<int>(list.names.size());
    int c = 0;
    for (int i = 1; i <= n; ++i)
      if (!ListFile(sys, i, list.names[i - 1], c)) break;
    WriteListCutNote(sys, list);

    const int k = SelectByNumber(sys, "Select a file by number (0 to abort) : ", n);
    // Cleared before either return for 0, so an earlier pass can't remain in the table.
    ClearPredictions(table);
    if (k == 0) return;

    table.file_name = list.names[k - 1];
    con.ClearWindow();
    std::string reason;
    const auto text = ReadFileText(sys, table.file_name, reason);
    if (!text) {
      con.WriteLine("Cannot read " + table.file_name + ": " + reason);
      NothingLoaded(sys, table);
      continue;
    }
    con.WriteLine("Listing of available passes in file " + table.file_name);
    con.WriteLn();
    con.WriteLine(" No  Pass Date  Start Time Place");
    con.WriteLine(" ~~  ~~~~~~~~~  ~~~~~~~~~~ ~~~~~");
    // Listed as they are found, and found again once one is chosen.
    int p = 0;
    VobPasses passes(*text);
    while (const auto pass = passes.Next()) {
      con.WriteInteger(++p, 2);
      con.Write("  ");
      con.WriteLine(pass->first);
    }
    // A single pass is taken without asking. With none, q stays above p and nothing is read.
    int q = 1;
    if (p > 1) {
      // The empty line under the list stays; the prompt comes below it.
      q = SelectByNumber(sys, "Select a pass by number (0 to abort) : ", p);
      if (q == 0) return;
    }

    con.ClearWindow();
    con.WriteLine("Satellite Prediction data:");
    con.SetTextWindow(3, 6, 53, 23);
    LoadTally tally;
    if (q <= p) {
      VobPasses again(*text);
      // For q = 3 two passes are dropped and the third is read. The same text gives the same p
      // passes, so the one dereferenced below exists.
      for (int i = 1; i < q; ++i) again.Next();
      ReadVobPass(sys, table, *again.Next(), tally);
    }
    WriteLoadNotes(sys, tally);
    if (RefuseOutOfOrder(sys, table, tally) || RefuseTooFewEntries(sys, table)) continue;
    if (!ConfirmTracking(sys, true)) continue;
    return;
  }
}

}  // namespace altaz::satellite
