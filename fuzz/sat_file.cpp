// SAT*.* prediction files: listing and reading never stop the program, and the table
// keeps every promise of the prediction readers.
#include <string>

#include "fuzz_support.h"
#include "prediction_checks.h"
#include "satellite/file_listing.h"
#include "satellite/sat_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const bool finished = altaz::fuzz::ReadAs("SATFUZZ.TXT", data, size, [](altaz::System& sys) {
    std::string reason, note;
    const auto head = altaz::satellite::ReadListingLines(sys, "SATFUZZ.TXT", note);
    altaz::fuzz::Require(head.has_value(), "the head is read");
    // The text is thrown away; the call is here so that formatting a listing also meets arbitrary
    // input.
    altaz::satellite::SatListingText(*head);
    const auto text = altaz::satellite::ReadFileText(sys, "SATFUZZ.TXT", reason);
    altaz::fuzz::Require(text.has_value(), "the file is read");
    altaz::fuzz::Require(altaz::satellite::SatTitle(*text).size() <= 40, "a title of 40 columns");
    altaz::satellite::PassTable table;
    altaz::satellite::LoadTally tally;
    // The reader starts from a fresh table and tally, so whatever the check below sees was left by
    // this input alone.
    altaz::satellite::ReadSatEntries(sys, table, *text, tally);
    altaz::fuzz::RequirePredictionTable(sys, table);
  });
  // ReadAs returns false after a RunTimeError, which it otherwise counts as a clean stop;
  // requiring true makes such a stop fail the run here.
  altaz::fuzz::Require(finished, "a SAT file never stops the program");
  return 0;
}
