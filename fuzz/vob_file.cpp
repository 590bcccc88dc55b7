// TrakStar VOB*.* files: every pass of a file is read without stopping the program, and
// each leaves a table that keeps every promise of the prediction readers.
#include <string>

#include "fuzz_support.h"
#include "prediction_checks.h"
#include "satellite/file_listing.h"
#include "satellite/vob_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const bool finished = altaz::fuzz::ReadAs("VOBFUZZ.TXT", data, size, [](altaz::System& sys) {
    std::string reason;
    const auto text = altaz::satellite::ReadFileText(sys, "VOBFUZZ.TXT", reason);
    altaz::fuzz::Require(text.has_value(), "the file is read");
    altaz::satellite::VobPasses passes(*text);
    int p = 0;
    while (const auto pass = passes.Next()) {
      auto first = pass->lines;
      const auto line = first.Next();
      altaz::fuzz::Require(line && !altaz::satellite::IsBlankLine(*line), "no empty pass");
      altaz::fuzz::Require(pass->first.size() <= 26, "a first line of 26 columns");
      if (++p > 20) continue;
      altaz::satellite::PassTable table;
      altaz::satellite::LoadTally tally;
      altaz::satellite::ReadVobPass(sys, table, *pass, tally);
      altaz::fuzz::Require(table.title.size() <= 12, "a date of 12 columns");
      altaz::fuzz::RequirePredictionTable(sys, table);
    }
  });
  altaz::fuzz::Require(finished, "a VOB file never stops the program");
  return 0;
}
