// What the three prediction readers share once a file is chosen: the number fields of a
// line, the count of lines that gave no entry, and the closing screens (too few entries,
// the question whether to track the pass).
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "core/system.h"
#include "satellite/prediction_table.h"

namespace altaz::satellite {

// A number field cut out of a line and converted as a whole: blanks in front are
// skipped and the rest must be the number in full. Whole numbers are 16-bit.
std::optional<long> FieldInteger(std::string_view field);
std::optional<double> FieldReal(std::string_view field);

// Lines of a load that gave no entry, for the closing screens.
struct LoadTally {
  int skipped = 0;   // lines that hold no prediction the program can read
  int repeated = 0;  // entries at a time that an earlier entry already has
  int left_out = 0;  // entries beyond the 100 the table holds
  int out_of_order = 0;  // entries earlier than the entry before them

  // A file line that holds no prediction: counted, and a line of the data screen says why.
  void Skip(System& sys, int line_number, std::string_view why);

  // Appends the prediction of file line line_number, at hours:minutes:seconds, and counts
  // it when it is left out; one whose time the table already has gets a line of the data
  // screen. True when it was stored.
  bool Append(System& sys, PassTable& table, int line_number, long hours, long minutes, long seconds, double az, double alt,
              const std::string& info);
};

// One line for each kind of line the load left out; nothing when it kept every line.
void WriteLoadNotes(System& sys, const LoadTally& tally);

// Empties the table, sounds the error tone and shows "Nothing loaded - Press any key to
// return "; returns after a key.
void NothingLoaded(System& sys, PassTable& table);

// Fewer than five entries: the table is emptied and the observer told so; returns after
// a key. True when that was the case.
bool RefuseTooFewEntries(System& sys, PassTable& table);

// Entries out of time order: a pass cannot be followed through them, so the table is
// emptied and the observer told how many; returns after a key. True when that was the case.
bool RefuseOutOfOrder(System& sys, PassTable& table, const LoadTally& tally);

// "Do you want to track this satellite? <Y> " (after "NB: Please check the Date
// yourself!" when ask_date): false for N or n.
bool ConfirmTracking(System& sys, bool ask_date);

}  // namespace altaz::satellite
