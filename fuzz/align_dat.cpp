// ALIGN.DAT: a file that loads holds no more points than the table, every one within its
// ranges, and terms the model can work with (the inverse gives finite angles).
#include <cmath>

#include "astro/pointing_model.h"
#include "core/alignment_file.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  altaz::fuzz::ReadAs("ALIGN.DAT", data, size, [](altaz::System& sys) {
    altaz::core::LoadAlignment(sys);
    const auto& model = sys.pointing_model;
    altaz::fuzz::Require(model.points.size() <= altaz::core::kMaxAlignmentPoints, "points within the table");
    for (const auto& p : model.points)
      altaz::fuzz::Require(p.true_alt >= -90 && p.true_alt <= 90 && p.true_az >= 0 && p.true_az <= 360,
                           "true places in range");
    const auto m = altaz::astro::MountFromSky(model.terms, 45, 100);
    altaz::fuzz::Require(std::isfinite(m.alt) && std::isfinite(m.az), "finite mount angles");
    const auto refit = altaz::astro::FitModel(model.points);
    altaz::fuzz::Require(std::isfinite(refit.cone) && std::isfinite(refit.az_index), "a finite fit");
  });
  return 0;
}
