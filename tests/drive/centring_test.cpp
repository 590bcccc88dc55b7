// The arrow keys' centring offsets: which way each arrow moves which axis, and by how many
// of that axis's steps.
#include <gtest/gtest.h>

#include "drive/centring.h"
#include "platform/terminal.h"

namespace altaz {
namespace {

namespace key = platform::key;

TEST(CentringOffsets, EachArrowMovesItsAxisByWholeSteps) {
  DriveSetup d;
  d.alt.step_angle = 0.01;
  d.az.step_angle = 0.03;
  struct Case {
    std::uint8_t arrow;
    int steps;
    double alt, az;
  } cases[] = {
      {key::kUp, 1, 0.49, -1.0},  {key::kDown, 1, 0.51, -1.0}, {key::kLeft, 1, 0.5, -0.97},
      {key::kRight, 1, 0.5, -1.03}, {key::kUp, 4, 0.46, -1.0},  {key::kRight, 3, 0.5, -1.09},
      {71, 1, 0.5, -1.0},  // Home: not an arrow
  };
  for (const auto& c : cases) {
    const drive::CentringOffsets o = drive::MoveCentringOffsets(d, {0.5, -1.0}, c.arrow, c.steps);
    EXPECT_NEAR(o.alt, c.alt, 1e-12) << int(c.arrow) << " x" << c.steps;
    EXPECT_NEAR(o.az, c.az, 1e-12) << int(c.arrow) << " x" << c.steps;
  }
}

}  // namespace
}  // namespace altaz
