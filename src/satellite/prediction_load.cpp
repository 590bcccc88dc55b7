/*
 * Carries predictions from text fields into the table and closes the load. The field readers
 * convert, LoadTally::Append stores through AppendPrediction and counts what was refused, and the
 * closing functions report from those counts. The two Refuse functions have already emptied the
 * table and waited for a key when they return true, so a caller has nothing left to track.
 */
#include "satellite/prediction_load.h"

#include "core/key_input.h"
#include "core/number_text.h"

namespace altaz::satellite {

namespace {

// Only spaces are skipped, a tab stays in the field; a field of nothing but spaces becomes an
// empty view.
std::string_view SkipLeadingBlanks(std::string_view field) {
  std::size_t start = field.find_first_not_of(' ');
  return start == std::string_view::npos ? std::string_view{} : field.substr(start);
}

// "1 line" or "3 lines".
std::string Count(int n, const char* one, const char* many) { return std::to_string(n) + " " + (n == 1 ? one : many); }

// A line of the data screen for a file line that gave no entry (or, with `what` empty,
// one whose entry is wrong).
void WriteSkippedLine(System& sys, int line_number, std::string_view what, std::string_view why) {
  auto& con = sys.console;
  con.Write("  Line ");
  con.WriteInteger(line_number);
  con.Write(what);
  con.Write(": ");
  con.WriteLine(why);
}

void WriteSkippedLine(System& sys, int line_number, std::string_view why) {
  WriteSkippedLine(sys, line_number, " skipped", why);
}

std::string OutOfOrderText(int n) { return Count(n, "entry", "entries") + " out of time order"; }

}  // namespace

std::optional<long> FieldInteger(std::string_view field) {
  auto v = core::ParseInteger(SkipLeadingBlanks(field));
  // A value such as 32768 gives nothing instead of being wrapped or clipped.
  if (!v || *v < -32768 || *v > 32767) return std::nullopt;
  return v;
}

std::optional<double> FieldReal(std::string_view field) { return core::ParseReal(SkipLeadingBlanks(field)); }

void LoadTally::Skip(System& sys, int line_number, std::string_view why) {
  ++skipped;
  WriteSkippedLine(sys, line_number, why);
}

bool LoadTally::Append(System& sys, PassTable& table, int line_number, long hours, long minutes, long seconds, double az, double alt,
                       const std::string& info) {
  // Tested before the table is touched, so a refused altitude has no effect on the azimuth and
  // time continuity of later entries.
  if (!core::kAltitudeRange.Holds(alt)) {
    Skip(sys, line_number, "altitude outside " + core::kAltitudeRange.Text());
    return false;
  }
  // 20:30:36 becomes 20 + 0.5 + 0.01 = 20.51 hours.
  const double time_of_day = (hours + minutes / 60.0) + seconds / 3600.0;
  switch (AppendPrediction(table, time_of_day, az, alt, info)) {
    case Appended::kStored: {
      const int n = table.count;
      // The new entry is at index n, as the table counts from 1. Midnight does not trip this test:
      // 0.1 after 23.9 is stored as 24.1. A smaller step back, 20.5 after 21.0, stays as it is and
      // counts as out of order. The entry is kept all the same; RefuseOutOfOrder turns down the
      // whole pass later.
      if (n > 1 && table.entries[n].time < table.entries[n - 1].time) {
        ++out_of_order;
        WriteSkippedLine(sys, line_number, "", "its time is before the entry above");
      }
      return true;
    }
    // Counted without a line of its own; WriteLoadNotes tells of it once, however many entries
    // were beyond the table.
    case Appended::kTableFull: ++left_out; return false;
    case Appended::kRepeatedTime:
      ++repeated;
      WriteSkippedLine(sys, line_number, "its time is in the table");
      return false;
    case Appended::kNotFinite: ++skipped; return false;
  }
  return false;
}

void WriteLoadNotes(System& sys, const LoadTally& tally) {
  auto& con = sys.console;
  if (tally.skipped > 0) con.WriteLine(Count(tally.skipped, "line", "lines") + " skipped: no prediction read.");
  if (tally.repeated > 0)
    con.WriteLine(Count(tally.repeated, "entry", "entries") + " left out: time already in the table.");
  if (tally.left_out > 0) con.WriteLine("Only the first 100 entries were kept.");
  if (tally.out_of_order > 0) con.WriteLine(OutOfOrderText(tally.out_of_order) + ".");
}

void NothingLoaded(System& sys, PassTable& table) {
  // A count of 0 is enough to empty the table: the old entries stay in the array but are no longer
  // in use.
  table.count = 0;
  sys.console.ErrorBeep();
  sys.console.Write("Nothing loaded - Press any key to return ");
  core::ReadKeyIntoKey(sys);
}

bool RefuseTooFewEntries(System& sys, PassTable& table) {
  // Only stored entries count here, not repeated or skipped ones. SelectWindow needs five to lay a
  // full window.
  if (table.count >= kWindowSize) return false;
  table.count = 0;
  sys.console.WriteLn();
  sys.console.WriteLine("Too few entries, at least five needed for accuracy");
  NothingLoaded(sys, table);
  return true;
}

bool RefuseOutOfOrder(System& sys, PassTable& table, const LoadTally& tally) {
  // A single entry out of order is enough to refuse the pass.
  if (tally.out_of_order == 0) return false;
  table.count = 0;
  sys.console.WriteLn();
  sys.console.WriteLine("The times must run forward through the pass:");
  sys.console.WriteLine(OutOfOrderText(tally.out_of_order));
  NothingLoaded(sys, table);
  return true;
}

bool ConfirmTracking(System& sys, bool ask_date) {
  auto& con = sys.console;
  con.WriteLn();
  if (ask_date) con.WriteLine("NB: Please check the Date yourself!");
  con.Write("Do you want to track this satellite? <Y> ");
  const auto press = core::ReadKeyIntoKey(sys);
  // Every key but N counts as yes, Enter included.
  return press.code != 'N' && press.code != 'n';
}

}  // namespace altaz::satellite
