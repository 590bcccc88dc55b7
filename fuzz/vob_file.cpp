// TrakStar VOB*.* files: every pass of a file is read without stopping the program, and
// each leaves a table that keeps every promise of the prediction readers.
#include <algorithm>
#include <string>

#include "fuzz_support.h"
#include "prediction_checks.h"
#include "satellite/file_listing.h"
#include "satellite/vob_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const bool finished = altaz::fuzz::ReadAs("VOBFUZZ.TXT", data, size, [](altaz::System& sys) {
    std::string reason;
    auto lines = altaz::satellite::ReadFileLines(sys, "VOBFUZZ.TXT", reason);
    altaz::fuzz::Require(lines.has_value(), "the file is read");
    const auto passes = altaz::satellite::VobPasses(*lines);
    for (const auto& pass : passes) altaz::fuzz::Require(!pass.lines.empty(), "no empty pass");
    for (std::size_t p = 0; p < std::min<std::size_t>(passes.size(), 20); ++p) {
      altaz::satellite::PassTable table;
      altaz::satellite::LoadTally tally;
      altaz::satellite::ReadVobPass(sys, table, passes[p], tally);
      altaz::fuzz::Require(table.title.size() <= 12, "a date of 12 columns");
      altaz::fuzz::RequirePredictionTable(sys, table);
    }
  });
  altaz::fuzz::Require(finished, "a VOB file never stops the program");
  return 0;
}
