// POSITION.DAT: a file that loads leaves both winding phases in 1..8.
#include "core/setup_files.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  altaz::fuzz::ReadAs("POSITION.DAT", data, size, [](altaz::System& sys) {
    altaz::core::LoadPosition(sys);
    const auto& m = sys.mount;
    altaz::fuzz::Require(m.alt.phase >= 1 && m.alt.phase <= 8 && m.az.phase >= 1 && m.az.phase <= 8,
                         "winding phases 1..8");
  });
  return 0;
}
