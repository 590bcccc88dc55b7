// Centring a tracked object by hand: the arrow keys move the target of every later step
// of a tracking run by whole steps of either axis.
#pragma once
#include <cstdint>

#include "core/records.h"

namespace altaz::drive {

// Degrees added to the tracked altitude and azimuth.
struct CentringOffsets {
  double alt = 0;
  double az = 0;
};

// The offsets after an arrow key (the second code of an extended key): Up lowers the
// altitude and Down raises it, Left adds to the azimuth and Right takes from it, each by
// `steps` steps of that axis. Any other code leaves them as they were.
CentringOffsets MoveCentringOffsets(const DriveSetup& drive, CentringOffsets offsets, std::uint8_t arrow, int steps);

}  // namespace altaz::drive
