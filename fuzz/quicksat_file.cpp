// QUICKSAT option-E files: every pass of a file is read without stopping the program,
// and each leaves a table that keeps every promise of the prediction readers.
#include <algorithm>
#include <string>

#include "fuzz_support.h"
#include "prediction_checks.h"
#include "satellite/file_listing.h"
#include "satellite/quicksat_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const bool finished = altaz::fuzz::ReadAs("FUZZ.QSE", data, size, [](altaz::System& sys) {
    std::string reason;
    auto lines = altaz::satellite::ReadFileLines(sys, "FUZZ.QSE", reason);
    altaz::fuzz::Require(lines.has_value(), "the file is read");
    const auto passes = altaz::satellite::QuicksatPasses(*lines);
    for (std::size_t p = 0; p < std::min<std::size_t>(passes.size(), 20); ++p) {
      altaz::fuzz::Require(passes[p].name.size() <= 28 && passes[p].start.size() <= 8, "name and start columns");
      altaz::satellite::PassTable table;
      altaz::satellite::LoadTally tally;
      altaz::satellite::ReadQuicksatPass(sys, table, passes[p], tally);
      altaz::fuzz::RequirePredictionTable(sys, table);
    }
  });
  altaz::fuzz::Require(finished, "a QUICKSAT file never stops the program");
  return 0;
}
