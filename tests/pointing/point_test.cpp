// Pointing at a typed altitude and azimuth: the questions, the low-limit refusal, and the
// slew that follows.
#include <gtest/gtest.h>

#include "pointing/point.h"
#include "support/harness.h"

namespace altaz {
namespace {

using testing::KeysExhausted;
using testing::Rig;

// The test setup (altitude low limit 10) with 0.1 degree steps, the mount at 30/180.
struct PointRig {
  PointRig() {
    rig.WriteDataFiles();
    rig.PrepareDrive();
    rig.sys.drive.alt.step_angle = rig.sys.drive.az.step_angle = 0.1;
  }
  Rig rig;
};

TEST(PointAtAltAz, AsksForAltitudeAndAzimuthAndRefusesBelowTheLimit) {
  PointRig p;
  const std::size_t writes = p.rig.fake.mount.writes().size();
  p.rig.fake.terminal.Type("5\r10\r");
  EXPECT_THROW(pointing::PointAtAltAz(p.rig.sys), KeysExhausted);  // waiting at the azimuth
  std::vector<std::string> want = {
      "Point mount at a specified Alt/Az position",
      "~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~",
      "If your mount has a cable that keeps wrapping",
      "itself round the Azimuth axis, remember there",
      "is a setting to prevent this.",
      "",
      "Input required Altitude position, decimals OK",
      "(Enter to stay at present position) : 5",
      "Value less than Alt low limit - Try again! :",
      "(Enter to stay at present position) : 10",
      "Input required Azimuth  position, decimals OK",
      "(Enter to stay at present position) :",
      "",
  };
  EXPECT_EQ(p.rig.Rows(2, 14, 3, 53), want) << p.rig.Screen();
  EXPECT_EQ(p.rig.Colour(3, 2), core::kRed);
  EXPECT_EQ(p.rig.Colour(3, 3), core::kRed);
  EXPECT_EQ(p.rig.Colour(3, 4), core::kGreen);
  EXPECT_EQ(p.rig.Colour(3, 10), core::kGreen);
  ASSERT_EQ(p.rig.fake.tone.tones.size(), 1u);
  EXPECT_EQ(p.rig.fake.tone.tones[0].hertz, 523);
  EXPECT_EQ(p.rig.fake.tone.tones[0].milliseconds, 500);
  EXPECT_EQ(p.rig.fake.terminal.cursor.shape, platform::CursorShape::Underline);
  EXPECT_EQ(p.rig.fake.terminal.cursor.column, 3 + 38) << "after the prompt";
  EXPECT_EQ(p.rig.fake.mount.writes().size(), writes) << "nothing moved yet";
}

TEST(PointAtAltAz, TypedAnswersBecomeTheSlewTarget) {
  struct Case {
    const char* keys;
    double start_alt;
    int cable_snag;
    double target_alt, target_az;  // after the slew
    double alt, az;                // where the mount ends
    int beeps;
  } cases[] = {
      {"\r\r", 30, 0, 30, 180, 30, 180, 0},             // Enter twice: a move of no steps
      {"10\r400\r", 30, 1, 10, 400, 10, 400, 0},        // the limit itself; azimuth as typed
      {"10\r-20\r", 30, 1, 10, -20, 10, -20, 0},
      {"45.57\r190.04\r", 30, 0, 45.57, 190.04, 45.6, 190.0, 0},  // the nearest whole step
      {"abc\r45\rxyz\r", 30, 1, 45, 0, 45, 0, 1},       // not a number: 0, refused for altitude
      {"\r12\r\r", 5, 0, 12, 180, 12, 180, 1},          // Enter refused while the mount is low
      {"12 \r12\r\r", 30, 0, 12, 180, 12, 180, 1},      // a trailing blank: not wholly a number
  };
  for (const auto& c : cases) {
    PointRig p;
    auto& m = p.rig.sys.mount;
    m.alt.position = c.start_alt;
    p.rig.sys.drive.cable_snag = c.cable_snag;
    p.rig.fake.terminal.Type(c.keys);
    pointing::PointAtAltAz(p.rig.sys);
    std::string what = c.keys;
    EXPECT_DOUBLE_EQ(m.alt.target, c.target_alt) << what;
    EXPECT_DOUBLE_EQ(m.az.target, c.target_az) << what;
    EXPECT_NEAR(m.alt.position, c.alt, 1e-6) << what;
    EXPECT_NEAR(m.az.position, c.az, 1e-6) << what;
    EXPECT_EQ(p.rig.fake.tone.tones.size(), std::size_t(c.beeps)) << what;
    EXPECT_TRUE(p.rig.fake.terminal.Exhausted()) << what;
    EXPECT_FALSE(m.motors_off) << what;
    EXPECT_EQ(p.rig.fake.mount.high().lost_steps + p.rig.fake.mount.low().lost_steps, 0);
    EXPECT_EQ(p.rig.Text(5, 3, 52), "") << "the slew's end clears its window: " << what;
  }
}

}  // namespace
}  // namespace altaz
