// Element-set files: reading never stops the program, keeps at most 100 sets and a few
// skip reasons, and every kept set gives the orbit model either a finite position or an
// error. Besides the usual run, ctest runs it on inputs up to 4 MB (fuzz.tle_file.large).
#include <algorithm>
#include <cmath>
#include <string>

#include "fuzz_support.h"
#include "orbit/pass_search.h"
#include "satellite/file_listing.h"
#include "satellite/tle_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const bool finished = altaz::fuzz::ReadAs("FUZZ.TLE", data, size, [](altaz::System& sys) {
    std::string reason;
    const auto text = altaz::satellite::ReadFileText(sys, "FUZZ.TLE", reason);
    altaz::fuzz::Require(text.has_value(), "the file is read");
    const auto lines = std::count(text->begin(), text->end(), '\n') + (!text->empty() && text->back() != '\n');
    const auto file = altaz::satellite::ReadTleText(*text);
    altaz::fuzz::Require(file.sets.size() <= altaz::satellite::kTleSetLimit, "at most 100 sets");
    altaz::fuzz::Require(file.skipped.size() <= altaz::satellite::kTleSkipsKept, "a few skip reasons kept");
    for (const auto& skip : file.skipped) {
      altaz::fuzz::Require(skip.line >= 1 && skip.line <= lines, "a skip names a line of the file");
      altaz::satellite::SkipText(skip);
    }
    for (const auto& set : file.sets) {
      altaz::orbit::Orbit orbit(set.mean);
      for (double minutes : {0.0, 90.0, -1440.0, 20000.0}) {
        const auto state = orbit.Propagate(minutes);
        if (state.error != altaz::orbit::OrbitError::kNone) continue;
        for (int i = 0; i < 3; ++i)
          altaz::fuzz::Require(std::isfinite(state.position_km[i]) && std::isfinite(state.velocity_km_s[i]),
                               "a position without error is finite");
        const auto look = altaz::orbit::LookFromSite(state.position_km, set.mean.epoch_jd, {-35.28, 149.13, 0});
        altaz::fuzz::Require(std::isfinite(look.altitude_deg) && std::isfinite(look.azimuth_deg), "look angles finite");
      }
    }
  });
  altaz::fuzz::Require(finished, "an element-set file never stops the program");
  return 0;
}
