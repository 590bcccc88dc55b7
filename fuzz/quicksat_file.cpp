// QUICKSAT option-E files: every pass of a file is read without stopping the program,
// and each leaves a table that keeps every promise of the prediction readers.
#include <string>

#include "fuzz_support.h"
#include "prediction_checks.h"
#include "satellite/file_listing.h"
#include "satellite/quicksat_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const bool finished = altaz::fuzz::ReadAs("FUZZ.QSE", data, size, [](altaz::System& sys) {
    std::string reason;
    const auto text = altaz::satellite::ReadFileText(sys, "FUZZ.QSE", reason);
    altaz::fuzz::Require(text.has_value(), "the file is read");
    altaz::satellite::QuicksatPasses passes(*text);
    for (int p = 0; p < 20; ++p) {
      const auto pass = passes.Next();
      if (!pass) break;
      altaz::fuzz::Require(pass->name.size() <= 28 && pass->start.size() <= 8, "name and start columns");
      altaz::satellite::PassTable table;
      altaz::satellite::LoadTally tally;
      altaz::satellite::ReadQuicksatPass(sys, table, *pass, tally);
      altaz::fuzz::RequirePredictionTable(sys, table);
    }
  });
  altaz::fuzz::Require(finished, "a QUICKSAT file never stops the program");
  return 0;
}
