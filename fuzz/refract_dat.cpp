// REFRACT.DAT: refraction is on only with a pressure and a temperature within their
// ranges; anything else leaves it off with the defaults.
#include "core/site_files.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  altaz::fuzz::ReadAs("REFRACT.DAT", data, size, [](altaz::System& sys) {
    altaz::core::LoadRefraction(sys);
    const auto& r = sys.refraction;
    altaz::fuzz::Require(altaz::core::kPressureRange.Holds(r.pressure_hpa), "a pressure within its range");
    altaz::fuzz::Require(altaz::core::kTemperatureRange.Holds(r.temperature_c), "a temperature within its range");
    altaz::fuzz::Require(sys.startup_notes.empty() || (!r.on && r.pressure_hpa == 1010 && r.temperature_c == 10),
                         "a file refused leaves refraction off with the defaults");
  });
  return 0;
}
