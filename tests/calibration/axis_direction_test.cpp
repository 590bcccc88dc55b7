// Defining each axis's positive direction: the motor runs at its track speed, the
// SpaceBar reverses it, every key adds a direction line, Enter stores the sign.
#include <gtest/gtest.h>

#include "calibration/axis_direction.h"
#include "drive/port_output.h"
#include "support/harness.h"
#include "support/step_trace.h"

namespace altaz {
namespace {

using testing::Rig;

// One row per axis, so both tests run the same checks on altitude and azimuth. The run member is
// the procedure under test, and opening holds the screen rows expected before the first direction
// line.
struct Axis {
  const char* name;
  void (*run)(System&);
  std::vector<std::string> opening;
  // Picks which drive and mount fields are checked, and which simulated motor must move: high()
  // for altitude, low() for azimuth.
  bool altitude;
};

const Axis kAxes[] = {
    {"altitude",
     calibration::DefineAltitudeDirection,
     {"Define Altitude axis direction", "~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~",
      "In order to define the direction of movement of the Altitude motor,",
      "the mount will start moving at the current track speed and direction",
      "by pressing any key.  Press the Spacebar to make the Altitude",
      "INCREASE POSITIVE ie. MOVE UPWARDS and then press Enter to exit.", "",
      "This final direction will be taken as the Altitude axis UP direction."},
     true},
    {"azimuth",
     calibration::DefineAzimuthDirection,
     {"Define Azimuth axis direction", "~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~",
      "In order to define the direction of movement of the Azimuth motor,",
      "the mount will start moving at the current track speed and direction",
      "by pressing any key.  Press the Spacebar to make the Azimuth",
      "INCREASE POSITIVE ie. MOVE CLOCKWISE and then press Enter to exit.", "",
      "This final direction will be taken as the Azimuth axis CLOCKWISE direction."},
     false},
};

TEST(DefineDirection, SpaceBarReversesEveryKeyAddsALineEnterStores) {
  for (const auto& axis : kAxes) {
    Rig rig;
    rig.WriteDataFiles();
    rig.PrepareDrive();
    drive::Energise(rig.sys);
    // Set beforehand so that the check for false after the run shows that the procedure cleared
    // it.
    rig.sys.mount.slew_mode = true;
    // Counted after Energise, so the trace below leaves out the writes that powered the windings.
    const std::size_t first = rig.fake.mount.writes().size();
    auto& t = rig.fake.terminal;
    // Enter as the first key only starts the run; then 4 steps, SpaceBar, 3 steps,
    // x, 2 steps, SpaceBar, 5 steps, Enter.
    t.Type("\r");
    t.Pause(4), t.Type(" ");
    t.Pause(3), t.Type("x");
    t.Pause(2), t.Type(" ");
    t.Pause(5), t.Type("\r");
    axis.run(rig.sys);
    ASSERT_TRUE(t.Exhausted());

    std::vector<std::string> want = axis.opening;
    // The starting Enter gives 1, SpaceBar -1, x repeats -1 and the second SpaceBar gives 1. The
    // closing Enter adds no line, so row 13 stays empty: 8 opening rows plus these 5.
    for (const char* line : {"1", "-1", "-1", "1", ""}) want.push_back(line);
    EXPECT_EQ(rig.Rows(1, 13), want) << rig.Screen();
    EXPECT_EQ(rig.Colour(1, 1), core::kRed);
    EXPECT_EQ(rig.Colour(1, 3), core::kGreen);
    EXPECT_EQ(axis.altitude ? rig.sys.drive.alt.sign : rig.sys.drive.az.sign, 1) << axis.name;
    EXPECT_FALSE(rig.sys.mount.motors_off);
    EXPECT_FALSE(rig.sys.mount.slew_mode);

    // The steps: up while +1 runs, down while -1 runs, each followed by the track delay.
    const auto& moved = axis.altitude ? rig.fake.mount.high() : rig.fake.mount.low();
    // The other axis must not step at all during the run.
    const auto& still = axis.altitude ? rig.fake.mount.low() : rig.fake.mount.high();
    EXPECT_EQ(moved.steps_up, 4 + 5) << axis.name;
    // The x between the 3 and the 2 steps does not reverse the motor, so both groups count
    // downwards.
    EXPECT_EQ(moved.steps_down, 3 + 2) << axis.name;
    EXPECT_EQ(still.steps_up + still.steps_down, 0);
    EXPECT_EQ(moved.lost_steps, 0);
    const int track = axis.altitude ? rig.sys.drive.alt.track_delay : rig.sys.drive.az.track_delay;
    auto trace = testing::StepTrace(rig.fake.mount, first, rig.fake.clock.MonotonicNanos());
    ASSERT_GE(trace.size(), 2u);
    EXPECT_EQ(trace[0].delay_ns, track * drive::kDelayUnitNs) << axis.name;
  }
}

TEST(DefineDirection, TheSignStoredIsTheDirectionRunningAtEnter) {
  // The first key only starts the motor, even when it is a SpaceBar; each later SpaceBar reverses
  // it. From 1, two spaces make one reversal and store -1, while three make two and store 1.
  struct Case {
    int start;
    const char* keys;
    int want;
  } cases[] = {{1, "\r\r", 1}, {-1, "\r\r", -1}, {1, "  \r", -1}, {-1, "a \r", 1}, {1, "   \r", 1}};
  for (const auto& c : cases) {
    for (const auto& axis : kAxes) {
      Rig rig;
      rig.WriteDataFiles();
      rig.PrepareDrive();
      (axis.altitude ? rig.sys.mount.alt.dir : rig.sys.mount.az.dir) = c.start;
      (axis.altitude ? rig.sys.drive.alt.sign : rig.sys.drive.az.sign) = -c.want;
      // The sign was preset to the opposite of the wanted one, so a run that stored nothing would
      // fail.
      rig.fake.terminal.Type(c.keys);
      axis.run(rig.sys);
      EXPECT_EQ(axis.altitude ? rig.sys.drive.alt.sign : rig.sys.drive.az.sign, c.want)
          << axis.name << " " << c.keys;
      // The Enter that ended the run (code 13) is still the last key held.
      EXPECT_EQ(rig.sys.key, 13);
    }
  }
}

}  // namespace
}  // namespace altaz
