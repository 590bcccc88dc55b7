// PARK.DAT: a park position within its ranges, or the default (the altitude low limit)
// with the reason said.
#include <cmath>
#include <string>

#include "fuzz_support.h"
#include "remote/park_position.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  altaz::fuzz::ReadAs("PARK.DAT", data, size, [](altaz::System& sys) {
    std::string problem;
    const altaz::remote::ParkPosition park = altaz::remote::LoadParkPosition(sys, problem);
    altaz::fuzz::Require(std::isfinite(park.alt) && park.alt >= -90 && park.alt <= 90, "an altitude within -90..90");
    altaz::fuzz::Require(std::isfinite(park.az) && park.az >= -720 && park.az <= 720, "an azimuth within -720..720");
    altaz::fuzz::Require(problem.empty() || park.alt == sys.drive.alt_low_limit, "a file refused gives the default");
  });
  return 0;
}
