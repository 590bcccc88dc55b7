// Step angle measurement on the simulated mount: the counted run with its ramps, the
// fine positioning with + and -, the result lines, and the ways a measurement ends.
#include <gtest/gtest.h>

#include "calibration/axis_rig.h"
#include "calibration/step_angle.h"
#include "drive/port_output.h"
#include "platform/terminal.h"
#include "support/harness.h"
#include "support/step_trace.h"

namespace altaz {
namespace {

using testing::Rig;
using testing::Segment;
namespace key = platform::key;

struct AngleRig : testing::AxisRig {
  explicit AngleRig(bool altitude = true) : AxisRig(altitude) { rig.sys.mount.motors_off = false; }
  // The angle, Enter on the start mark, `run` steps before the key that stops the run.
  void Start(const std::string& angle, int run) {
    keys().Type(angle + "\r\r");
    keys().Pause(run);
  }
  void Run() { RunAxis(calibration::DetermineAltitudeStepAngle, calibration::DetermineAzimuthStepAngle); }
  double step_angle() const { return altitude ? rig.sys.drive.alt.step_angle : rig.sys.drive.az.step_angle; }
};

TEST(DetermineStepAngle, NinetyDegreesOver36000Steps) {
  for (bool altitude : {true, false}) {
    AngleRig r(altitude);
    // 35980 steps, Enter, and the 20 steps of the slow-down: 36000.
    r.Start("90", 35980);
    r.keys().Type("\rEx");
    r.Run();
    EXPECT_DOUBLE_EQ(r.step_angle(), 90.0 / 36000);
    EXPECT_EQ(r.motor().steps_up, 36000);
    EXPECT_EQ(r.motor().lost_steps, 0);
    std::vector<std::string> want =
        altitude ? std::vector<std::string>{"Altitude step angle is : 0.002500 deg/step",
                                            "                       =     0.15 arcmin/step",
                                            "                       =     9.00 arcsec/step", "",
                                            "Press any key for menu."}
                 : std::vector<std::string>{"Azimuth step angle is : 0.002500 deg/step",
                                            "                      =     0.15 arcmin/step",
                                            "                      =     9.00 arcsec/step", "",
                                            "Press any key for menu."};
    EXPECT_EQ(r.rig.Rows(10, 14), want) << r.rig.Screen();
    // The count line of the run is wiped and the fine positioning follows under it.
    EXPECT_EQ(r.rig.Rows(1, 9), (std::vector<std::string>{
                                    "Press Enter again when nearing the required angle", "", "",
                                    altitude ? "Now, use + & - keys to move it stepwise onto the end mark."
                                             : "Now, use + & - keys to move it stepwise onto the mark.",
                                    "", "Press E when done.", "", "No of steps : 36000", ""}));
    EXPECT_FALSE(r.rig.sys.mount.motors_off);
    EXPECT_TRUE(r.rig.sys.mount.slew_mode);
    EXPECT_EQ(r.rig.sys.mount.alt.position, 30) << "the recorded position does not change";
  }
}

TEST(DetermineStepAngle, TheRunRampsUpAndSlowsDownAndEveryStepCounts) {
  // Slew value 10, ramp 20, factor 4: from 40 by 2 per step before each of the first 20
  // steps (not below 10), then 20 steps slowing by 2 each after the key.
  AngleRig r;
  r.Start("-1", 100);
  r.keys().Type("+++-E\r");  // the + that stops the run steps too
  r.Run();
  std::vector<Segment> want = {{"A", 38, -2, 15}, {"A", 10, 0, 85}, {"A", 12, 2, 20}};
  auto segs = r.Segments();
  segs.resize(3);
  EXPECT_EQ(segs, want);
  EXPECT_EQ(r.motor().steps_up, 123);
  EXPECT_EQ(r.motor().steps_down, 1);
  EXPECT_DOUBLE_EQ(r.step_angle(), 1.0 / 122) << "a negative angle gives a positive step angle";
  EXPECT_EQ(r.rig.sys.drive.alt.slew_delay, 10);
  EXPECT_EQ(r.rig.Text(8, 1, 80), "No of steps : 122");
}

TEST(DetermineStepAngle, ALateStepCostsAtMostThatStepAndEveryStepCounts) {
  // Motors that start at once only up to 400 half-steps a second, the run at 1000: a step
  // held up 3 ms (30 units) may have stalled the motor, so the run waits the ramp's start
  // delay (40) after it and ramps up again from there; the count still takes every step
  // the port was given.
  struct Case {
    const char* what;
    long late_at;  // the run's key test (one before each step) held up
    std::vector<Segment> want;
  } cases[] = {
      {"the 14th step, in the ramp-up at 714 a second", 14,
       {{"A", 38, -2, 12}, {"A", 14 + 30, -4, 2}, {"A", 38, -2, 15}, {"A", 10, 0, 571}, {"A", 12, 2, 20}}},
      {"at speed", 300,
       {{"A", 38, -2, 15}, {"A", 10, 0, 283}, {"A", 10 + 30, 0, 2}, {"A", 38, -2, 15}, {"A", 10, 0, 285},
        {"A", 12, 2, 20}}},
  };
  for (const auto& c : cases) {
    AngleRig r;
    r.rig.fake.mount.set_limits({400, 1100}, {400, 1100});
    r.Start("90", 600);
    r.keys().Type("\rEx");
    long tests = 0;
    r.keys().on_key_test = [&] {
      if (r.rig.sys.motion.moving() && ++tests == c.late_at) r.rig.fake.clock.Advance(3'000'000);
    };
    r.Run();
    EXPECT_EQ(r.Segments(), c.want) << c.what;
    EXPECT_LE(r.motor().lost_steps, 1) << c.what;
    EXPECT_EQ(r.motor().steps_up, 600 + 20) << c.what;
    EXPECT_DOUBLE_EQ(r.step_angle(), 90.0 / 620) << c.what;
    EXPECT_EQ(r.rig.sys.drive.alt.slew_delay, 10) << c.what;
  }
}

TEST(DetermineStepAngle, SettingUpOnTheStartMark) {
  AngleRig r;
  // 0 lets the mount go; + and - step it about without counting; Alt+X (0, 45) is no -.
  r.keys().Type("10\r0++-");
  r.keys().PressExtended(45);
  r.keys().Type("x");
  EXPECT_THROW(r.Run(), testing::KeysExhausted);
  EXPECT_EQ(r.rig.fake.mount.writes()[r.first].value, 0x00);
  EXPECT_EQ(r.motor().steps_up, 2) << "the first + energises the windings again";
  EXPECT_EQ(r.motor().steps_down, 1);
  EXPECT_FALSE(r.rig.sys.mount.motors_off) << "0 does not change motors_off";
  std::vector<std::string> want = {"Determine the Altitude motor step angle",
                                   "~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~",
                                   "To determine the step angle for your motor/mount combination,",
                                   "this procedure will drive the mount through a known angle while",
                                   "the program counts the number of steps moved.",
                                   "",
                                   "Enter the angle (in degrees) to move through ( 0 to Abort ) : 10",
                                   "",
                                   "Position the mount at the (bottom) end of this angle.",
                                   "",
                                   "The first press of the Enter key will start the mount moving at the",
                                   "current speed and in the positive direction (as determined before).",
                                   "When the mount gets close to the end of the specified angle,",
                                   "press Enter again to stop it for now.",
                                   "",
                                   " Controls:",
                                   " ~~~~~~~~~",
                                   "   0     De-energise motors (to roughly position mount by hand)",
                                   "+  &  -  Energise motors and position onto the starting mark",
                                   " Enter   Start measuring the step angle - Press again to stop"};
  EXPECT_EQ(r.rig.Rows(1, 20), want) << r.rig.Screen();
  EXPECT_EQ(r.rig.Colour(1, 1), core::kRed);
  EXPECT_EQ(r.rig.Colour(1, 9), core::kGreen);
}

TEST(DetermineStepAngle, EndingsOfTheMeasurement) {
  struct Case {
    const char* what;
    const char* angle;
    int run;             // steps before the key, -1: no run
    std::string keys;    // from the key that stops the run
    long net_steps;      // of the motor
    double want_angle;   // 0: unchanged
    const char* count;   // the last count line
  } cases[] = {
      {"0 returns at once", "0", -1, "", 0, 0, nullptr},
      {"not a number is 0", "ten", -1, "", 0, 0, nullptr},
      {"E stops the run and ends the fine positioning", "5", 30, "Ex", 50, 0.1, "No of steps : 50"},
      {"- steps back and counts down", "5", 30, "\r--E\r", 48, 5.0 / 48, "No of steps : 48"},
      {"a count of 0 keeps the step angle", "5", 0, std::string(20, '-') + "E\r", 0, 0,
       "No of steps : 0"},
  };
  for (const auto& c : cases) {
    AngleRig r;
    if (c.run < 0) {
      r.keys().Type(std::string(c.angle) + "\r");
    } else {
      r.Start(c.angle, c.run);
      r.keys().Type(c.keys);
    }
    r.rig.sys.mount.motors_off = true;  // a return at once leaves it as it was
    r.Run();
    EXPECT_EQ(r.motor().steps_up - r.motor().steps_down, c.net_steps) << c.what;
    if (c.want_angle == 0) {
      EXPECT_EQ(r.step_angle(), 0.01) << c.what;
    } else {
      EXPECT_DOUBLE_EQ(r.step_angle(), c.want_angle) << c.what;
    }
    EXPECT_EQ(r.rig.sys.mount.motors_off, c.run < 0) << c.what;
    if (c.count) {
      EXPECT_EQ(r.rig.Text(8, 1, 80), c.count) << c.what << "\n" << r.rig.Screen();
    }
  }
}

}  // namespace
}  // namespace altaz
