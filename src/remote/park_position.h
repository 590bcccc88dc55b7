// Where the planetarium run parks the mount: PARK.DAT beside SETUP.DAT, two lines (the
// altitude and the azimuth in the mount's own degrees, as POSITION.DAT counts them).
// Without the file the park position is the altitude low limit, facing the equator:
// azimuth 180 at a northern site, 0 at a southern one.
#pragma once
#include <string>

#include "core/system.h"

namespace altaz::remote {

inline constexpr const char* kParkFile = "PARK.DAT";

struct ParkPosition {
  double alt = 0;  // degrees
  double az = 0;   // degrees from North through East, as counted
};

// The park position of PARK.DAT, or the default; a file that cannot be read or holds no
// such position gives the default and says why in `problem` (empty otherwise).
ParkPosition LoadParkPosition(System& sys, std::string& problem);
// Writes PARK.DAT (atomically; a failure stops the program with its report).
void SaveParkPosition(System& sys, const ParkPosition& park);

}  // namespace altaz::remote
