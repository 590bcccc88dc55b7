// Ramp optimisation on the simulated mount: the typed values in force for test slews of
// eight ramp lengths that reverse every time, R and the other keys, the refused values
// and the Q that brings a test slew to its ramp-down.
#include <gtest/gtest.h>

#include "calibration/axis_rig.h"
#include "calibration/ramp_optimisation.h"
#include "drive/port_output.h"
#include "support/harness.h"
#include "support/step_trace.h"

namespace altaz {
namespace {

using testing::Rig;
using testing::Segment;

struct RampRig : testing::AxisRig {
  using AxisRig::AxisRig;
  // Keys typed during a test slew would be read and dropped by its Q test: the scripts
  // wait out the slew's key tests (those before its last ramp length) first.
  RampRig& Type(const std::string& keys) {
    rig.fake.terminal.Type(keys);
    return *this;
  }
  RampRig& WaitOutSlew(int ramp_steps) {
    rig.fake.terminal.Pause(7 * ramp_steps);
    return *this;
  }
  void Run(const std::string& keys) {
    rig.fake.terminal.Type(keys);
    RunAxis(calibration::OptimiseAltitudeRamp, calibration::OptimiseAzimuthRamp);
  }
};

// Signed steps of the test slews in order, one entry per run of one direction.
std::vector<long> Runs(const std::vector<testing::TracedStep>& trace, bool altitude) {
  std::vector<long> runs;
  for (const auto& s : trace) {
    int dir = altitude ? s.high : s.low;
    if (dir == 0) continue;
    if (!runs.empty() && (runs.back() > 0) == (dir > 0)) {
      runs.back() += dir;
    } else {
      runs.push_back(dir);
    }
  }
  return runs;
}

TEST(OptimiseRamp, TestSlewsOfEightRampLengthsReverseEveryTime) {
  for (bool altitude : {true, false}) {
    RampRig r(altitude);
    // Enter at both prompts, R, then new values 50 and 3, then Enter.
    r.Type("\r\r").WaitOutSlew(20).Type("R").WaitOutSlew(20).Type("x50\r3\r").WaitOutSlew(50);
    r.Run("\r");
    EXPECT_EQ(Runs(r.Trace(), altitude), (std::vector<long>{-160, 160, -400})) << altitude;
    auto& d = r.rig.sys.drive;
    EXPECT_EQ(altitude ? d.alt.ramp_steps : d.az.ramp_steps, 50);
    EXPECT_EQ(altitude ? d.alt.ramp_factor : d.az.ramp_factor, 3);
    EXPECT_EQ(altitude ? d.alt.slew_delay : d.az.slew_delay, altitude ? 10 : 12) << "the slew value is back";
    EXPECT_EQ(r.motor().lost_steps, 0);
    EXPECT_FALSE(r.rig.sys.mount.motors_off);
    EXPECT_TRUE(r.rig.sys.mount.slew_mode);
    EXPECT_EQ(r.rig.sys.mount.alt.position, 30) << "the recorded position does not change";
  }
}

TEST(OptimiseRamp, TheTypedValuesShapeTheTestSlew) {
  // Slew value 10, length 20 and factor 4: from 40 by round(30/20) = 2 per step, the
  // first reduction before the first step; the last 19 steps slow down again.
  RampRig r;
  r.Type("20\r4\r").WaitOutSlew(20);
  r.Run("\r");
  std::vector<Segment> want = {{"A", 38, -2, 15}, {"A", 10, 0, 126}, {"A", 12, 2, 19}};
  EXPECT_EQ(testing::Segments(r.Trace()), want);
}

TEST(OptimiseRamp, QBringsATestSlewToItsRampDown) {
  RampRig r;
  r.rig.fake.terminal.Type("\r\r");
  r.rig.fake.terminal.Pause(30);
  r.Run("q\r");
  // 30 steps, the step on which Q was seen, and the 19 of the ramp-down.
  EXPECT_EQ(Runs(r.Trace(), true), (std::vector<long>{-50}));
  auto segs = testing::Segments(r.Trace());
  ASSERT_FALSE(segs.empty());
  EXPECT_EQ(segs.back(), (Segment{"A", 12, 2, 19}));
  EXPECT_EQ(r.rig.sys.drive.alt.slew_delay, 10);
  // Said while the ramp-down ran, before the question that follows the slew.
  int row = 0;
  for (int i = 1; i <= 25 && row == 0; ++i)
    if (r.rig.Text(i, 1, 80) == "Stopping ...") row = i;
  ASSERT_GT(row, 0) << r.rig.Screen();
  EXPECT_EQ(r.rig.Colour(1, row), core::kYellow);
  EXPECT_EQ(r.rig.Text(row + 1, 1, 80), "Press Enter when done,");
}

TEST(OptimiseRamp, ScreenAndRefusedValues) {
  RampRig r(false);
  r.Type("0\rabc\r40000\r25\r-1\r\r").WaitOutSlew(25);
  r.Run("\r");
  auto& d = r.rig.sys.drive;
  EXPECT_EQ(d.az.ramp_steps, 25);
  EXPECT_EQ(d.az.ramp_factor, 4);
  const std::string refusal = "Please enter a whole number from 1 to 32767.";
  std::vector<std::string> want = {
      "Optimise the Azimuth motor ramp Parameters",
      "~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~",
      "To stop and start the motor smoothly, two ramp parameters need to",
      "be optimised - the ramp length (in steps) and the speed at which to",
      "start & stop the motors (compared to the normal running speed).",
      "",
      "After entering the new values, the mount will slew for a short",
      "distance, reversing direction after every try.  Adjust the values",
      "until the motor stops & starts smoothly without losing steps.",
      "",
      "Enter ramp length value (in steps) <20> : 0",
      refusal,
      "Enter ramp length value (in steps) <20> : abc",
      refusal,
      "Enter ramp length value (in steps) <20> : 40000",
      refusal,
      "Enter ramp length value (in steps) <20> : 25",
      "Enter ramp start/stop speed-factor - currently <4> X slower than run speed: -1",
      refusal,
      "Enter ramp start/stop speed-factor - currently <4> X slower than run speed:",
      "",
      "Press Enter when done,",
      "      R to repeat with the same values,",
      "      any other key to enter new values.",
      "",
  };
  EXPECT_EQ(r.rig.Rows(1, 25), want) << r.rig.Screen();
  EXPECT_EQ(r.rig.Colour(1, 1), core::kRed);
  EXPECT_EQ(r.rig.Colour(1, 3), core::kGreen);
  EXPECT_EQ(r.rig.Colour(1, 12), core::kLightRed);
  EXPECT_EQ(r.rig.Colour(1, 13), core::kGreen);
  EXPECT_EQ(Runs(r.Trace(), false), (std::vector<long>{-200}));
}

}  // namespace
}  // namespace altaz
