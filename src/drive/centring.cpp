/*
 * Turns an arrow key into changed tracking offsets, returned as a copy that the caller must keep.
 */
#include "drive/centring.h"

#include "platform/terminal.h"

namespace altaz::drive {

CentringOffsets MoveCentringOffsets(const DriveSetup& drive, CentringOffsets offsets, std::uint8_t arrow, int steps) {
  namespace key = platform::key;
  switch (arrow) {
    // With a step angle of 0.01, five steps take 0.05 off the altitude offset.
    case key::kUp: offsets.alt -= steps * drive.alt.step_angle; break;
    case key::kDown: offsets.alt += steps * drive.alt.step_angle; break;
    case key::kLeft: offsets.az += steps * drive.az.step_angle; break;
    case key::kRight: offsets.az -= steps * drive.az.step_angle; break;
    default: break;
  }
  return offsets;
}

}  // namespace altaz::drive
