// SAT*.* prediction files: listing and reading never stop the program, and the table
// keeps every promise of the prediction readers.
#include <string>

#include "fuzz_support.h"
#include "prediction_checks.h"
#include "satellite/file_listing.h"
#include "satellite/sat_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const bool finished = altaz::fuzz::ReadAs("SATFUZZ.TXT", data, size, [](altaz::System& sys) {
    std::string reason;
    auto lines = altaz::satellite::ReadFileLines(sys, "SATFUZZ.TXT", reason);
    altaz::fuzz::Require(lines.has_value(), "the file is read");
    altaz::satellite::SatListingText(*lines);
    altaz::satellite::PassTable table;
    altaz::satellite::LoadTally tally;
    altaz::satellite::ReadSatEntries(sys, table, *lines, tally);
    altaz::fuzz::RequirePredictionTable(sys, table);
  });
  altaz::fuzz::Require(finished, "a SAT file never stops the program");
  return 0;
}
