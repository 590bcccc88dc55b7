// *.SAW slew-and-wait files: the reading step never stops the program, the count stays
// within the table, descriptions keep at most 40 characters and every stored number is
// finite.
#include <cmath>

#include "fuzz_support.h"
#include "satellite/saw_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const bool finished = altaz::fuzz::ReadAs("FUZZ.SAW", data, size, [](altaz::System& sys) {
    altaz::satellite::SawTable table;
    altaz::satellite::ReadSawPredictions(sys, table, "FUZZ.SAW");
    altaz::fuzz::Require(table.count >= 0 && table.count <= altaz::satellite::kSawTableSize,
                         "count within the table");
    for (int i = 1; i <= table.count; ++i) {
      const auto& e = table.entries[i];
      altaz::fuzz::Require(e.description.size() <= altaz::satellite::kSawDescriptionLength, "description length");
      altaz::fuzz::Require(std::isfinite(e.time) && std::isfinite(e.alt) && std::isfinite(e.az), "finite numbers");
      if (i > 1) altaz::fuzz::Require(e.time >= table.entries[i - 1].time - 12, "times continuous");
    }
  });
  altaz::fuzz::Require(finished, "a .SAW file never stops the program");
  return 0;
}
