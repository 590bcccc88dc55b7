// SETUP.DAT: a file that loads gives a drive the program can step with.
#include "core/setup_files.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  altaz::fuzz::ReadAs("SETUP.DAT", data, size, [](altaz::System& sys) {
    altaz::core::LoadSetup(sys);
    const auto& d = sys.drive;
    altaz::fuzz::Require(sys.site.town.size() <= 20, "the town holds at most 20 characters");
    altaz::fuzz::Require(d.alt.step_angle > 0 && d.az.step_angle > 0, "step angles above 0");
    altaz::fuzz::Require(d.alt.ramp_steps >= 1 && d.az.ramp_steps >= 1, "ramp lengths at least 1");
  });
  return 0;
}
