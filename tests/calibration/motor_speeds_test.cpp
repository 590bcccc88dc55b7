// The motor speed runs on the simulated mount: the slew-speed ramp and its delays, the
// + and - keys and their bounds, the SpaceBar in both modes, and the way out.
#include <gtest/gtest.h>

#include "calibration/axis_rig.h"
#include "calibration/motor_speeds.h"
#include "drive/port_output.h"
#include "platform/terminal.h"
#include "support/harness.h"
#include "support/step_trace.h"

namespace altaz {
namespace {

using testing::Rig;
using testing::Segment;
namespace key = platform::key;

struct RunRig : testing::AxisRig {
  using AxisRig::AxisRig;
  // The scripted keys, then the run.
  void Run() { RunAxis(calibration::RunAltitudeMotor, calibration::RunAzimuthMotor); }
};

TEST(RunMotor, SlewSpeedStartsWithTheRampOfASlew) {
  // Slew value 10, factor 4, ramp 50: the ramp starts at 40 and falls by round(30/50) = 1
  // per step, so the first step waits 39 and the 30th waits 10; the last 20 ramp steps
  // and the run go at 10.
  RunRig r;
  auto& d = r.rig.sys.drive;
  d.alt.slew_delay = 10, d.alt.ramp_factor = 4, d.alt.ramp_steps = 50;
  r.keys().Type("S");
  r.keys().Pause(7);
  r.keys().Type("\rE");  // Enter stops the motor at once, E at the choice leaves
  r.Run();
  std::vector<Segment> want = {{"A", 39, -1, 30}, {"A", 10, 0, 20 + 7}};
  EXPECT_EQ(r.Segments(), want);
  EXPECT_EQ(d.alt.slew_delay, 10);
  EXPECT_EQ(r.rig.sys.mount.alt.run_delay, 10);
  EXPECT_EQ(r.rig.sys.mount.alt.ramp_increment, 1);
  EXPECT_EQ(r.motor().lost_steps, 0);
  EXPECT_FALSE(r.rig.sys.mount.motors_off);
  EXPECT_EQ(r.rig.sys.mount.alt.position, 30) << "the recorded position does not change";
}

TEST(RunMotor, PlusAndMinusChangeTheValueAtOnceWithinItsBounds) {
  struct Case {
    const char* what;
    char mode;
    int slew, track;
    const char* presses;  // each followed by two steps
    int want_slew, want_track;
    const char* shown;
    std::vector<Segment> want_steps;  // slew speed: a one-step ramp, then the run
  } cases[] = {
      {"slew: + at 1 stays 1", 'S', 1, 30, "+", 1, 30, "1", {}},
      {"slew: - then +", 'S', 10, 30, "--+", 11, 30, "11",
       {{"A", 10, 0, 2}, {"A", 11, 0, 2}, {"A", 12, 0, 2}, {"A", 11, 0, 2}}},
      {"slew: below 1 is taken up to 1", 'S', -4, 30, "-", 1, 30, "1", {}},
      {"track: + stops at 1", 'T', 10, 3, "+++", 10, 1, "1", {}},
      {"slew: - at the top stays at 32767", 'S', 32767, 30, "-", 32767, 30, "32767", {}},
      {"track: - at the top stays", 'T', 10, 32767, "-", 10, 32767, "32767", {}},
  };
  for (const auto& c : cases) {
    for (bool stop_at_last_press : {true, false}) {
      RunRig r;
      auto& d = r.rig.sys.drive;
      d.alt.slew_delay = c.slew, d.alt.track_delay = c.track, d.alt.ramp_steps = 1, d.alt.ramp_factor = 1;
      r.keys().Type(std::string(1, c.mode));
      r.keys().Pause(1);
      for (const char* p = c.presses; *p; ++p) {
        r.keys().Type(std::string(1, *p));
        if (!stop_at_last_press || p[1]) r.keys().Pause(2);
      }
      if (stop_at_last_press) {
        // The value as shown in place, before anything clears the screen.
        EXPECT_THROW(r.Run(), testing::KeysExhausted);
        const std::string label = c.mode == 'S' ? "Current Slew  Speed value (time/step) = "
                                                : "Current Track Speed value (time/step) = ";
        EXPECT_EQ(r.rig.Text(c.mode == 'S' ? 15 : 14, 1, 80), label + c.shown) << c.what << "\n" << r.rig.Screen();
        continue;
      }
      r.keys().Type("\rE");
      r.Run();
      EXPECT_EQ(d.alt.slew_delay, c.want_slew) << c.what;
      EXPECT_EQ(d.alt.track_delay, c.want_track) << c.what;
      if (!c.want_steps.empty()) {
        EXPECT_EQ(r.Segments(), c.want_steps) << c.what;
      }
    }
  }
}

TEST(RunMotor, SpaceBarReversesThroughARampAtSlewSpeed) {
  RunRig r;
  auto& d = r.rig.sys.drive;  // slew 10, ramp 20 with factor 4
  r.keys().Type("S");
  r.keys().Pause(3);
  r.keys().Type(" ");
  r.keys().Pause(2);
  r.keys().Type("\rE");
  r.Run();
  // Ramp up, 3 at speed, the ramped run of 20 steps on in the same direction, reversed,
  // ramp up again and 2 at speed.
  EXPECT_EQ(r.motor().steps_up, 20 + 3 + 20);
  EXPECT_EQ(r.motor().steps_down, 20 + 2);
  EXPECT_EQ(r.motor().lost_steps, 0);
  EXPECT_EQ(r.rig.sys.mount.alt.dir, -1);
  EXPECT_EQ(d.alt.slew_delay, 10);
}

TEST(RunMotor, ALateStepAtSlewSpeedCostsAtMostThatStep) {
  // Motors that start at once only up to 400 half-steps a second, the run at 1000: a step
  // held up 3 ms may have stalled the motor, so the run ramps up again from its start (20
  // more steps, none of them a key test).
  struct Case {
    const char* what;
    long late_at;  // the run's key test (one before each step at speed) held up; 0: none
    long most_lost;
    long ramps;
  } cases[] = {
      {"on time", 0, 0, 1},
      {"at speed", 150, 1, 2},
      {"the first of the run that - goes on with (the 301st test finds the -)", 301, 1, 2},
  };
  for (const auto& c : cases) {
    RunRig r;
    r.rig.fake.mount.set_limits({400, 1100}, {400, 1100});
    r.keys().Type("S");
    r.keys().Pause(300);
    r.keys().Type("-");
    r.keys().Pause(300);
    r.keys().Type("\rE");
    long tests = 0;
    r.keys().on_key_test = [&] {
      if (r.rig.sys.motion.moving() && ++tests == c.late_at) r.rig.fake.clock.Advance(3'000'000);
    };
    r.Run();
    EXPECT_LE(r.motor().lost_steps, c.most_lost) << c.what;
    EXPECT_EQ(r.motor().steps_up, 20 * c.ramps + 300 + 300) << c.what;
    EXPECT_EQ(r.rig.sys.drive.alt.slew_delay, 11) << "- made it slower";
  }
}

TEST(RunMotor, SpaceBarAtTrackSpeedStopsUntilTheNextKey) {
  struct Case {
    const char* after_space;
    const char* rest;  // keys after the run ends
    long up, down;
  } cases[] = {
      {"E", "", 3, 0},          // reversed, and E leaves
      {"\r", "E", 3, 0},        // reversed, back to the choice
      {" ", "\rE", 3, 2},       // reversed, runs on
      {"+", "\rE", 3, 2},       // reversed, runs on at the unchanged value
  };
  for (const auto& c : cases) {
    RunRig r;
    r.keys().Type("T");
    r.keys().Pause(3);
    r.keys().Type(" ");
    r.keys().Type(c.after_space);
    if (*c.rest) r.keys().Pause(2);
    r.keys().Type(c.rest);
    r.Run();
    EXPECT_EQ(r.motor().steps_up, c.up) << c.after_space;
    EXPECT_EQ(r.motor().steps_down, c.down) << c.after_space;
    EXPECT_EQ(r.rig.sys.mount.alt.dir, -1) << c.after_space;
    EXPECT_EQ(r.rig.sys.drive.alt.track_delay, 30) << c.after_space;
  }
}

TEST(RunMotor, ScreensOfBothAxes) {
  struct Case {
    bool altitude;
    std::vector<std::string> opening;
  } cases[] = {
      {true,
       {"Running the Altitude motor", "~~~~~~~~~~~~~~~~~~~~~~~~~~",
        "Apart from faultfinding, this routine is used to determine the",
        "maximum and comfortable speeds for your motor/computer setup.",
        "These values can then be stored as future defaults.", "",
        "Two speed values need to be determined; one for Slew and one for Track speed.", "",
        "Press  S  to determine Slew  speed", "       T  to determine Track speed",
        "       E  to Exit (keeping last used speed values)", ""}},
      {false,
       {"Running the Azimuth motor", "~~~~~~~~~~~~~~~~~~~~~~~~~",
        "Apart from faultfinding, this routine is used to determine the",
        "maximum and comfortable speeds for your motor/computer setup.",
        "These values can then be stored as future defaults.", "",
        "Two speed values are to be determined; one for Slew and one for Track speed.", "",
        "Press  S  to determine Slew  speed", "       T  to determine Track speed",
        "       E  to Exit (keeping last used speed values)", ""}},
  };
  for (const auto& c : cases) {
    RunRig r(c.altitude);
    EXPECT_THROW(r.Run(), testing::KeysExhausted);
    EXPECT_EQ(r.rig.Rows(1, 12), c.opening) << r.rig.Screen();
    EXPECT_EQ(r.rig.Colour(1, 1), core::kRed);
    EXPECT_EQ(r.rig.Colour(1, 3), core::kGreen);

    RunRig slew(c.altitude);
    slew.keys().Type("s");
    EXPECT_THROW(slew.Run(), testing::KeysExhausted);
    std::vector<std::string> want = {c.opening[0], c.opening[1], "Define Slew Speed.", "~~~~~~~~~~~~~~~~~~",
                                     "Adjust for the maximum speed possible without the motor loosing steps.",
                                     "The current ramp parameters will be used to stop and start the slew.",
                                     "These parameters might require adjustment first if the ramping is not smooth.",
                                     "", "Controls", "~~~~~~~~", "SpaceBar = direction", " +   -   = speed",
                                     " Enter   = done", "",
                                     std::string("Current Slew  Speed value (time/step) = ") +
                                         (c.altitude ? "10" : "12")};
    EXPECT_EQ(slew.rig.Rows(1, 15), want) << slew.rig.Screen();
    EXPECT_TRUE(slew.rig.sys.mount.slew_mode);

    // Enter returns to the choice, drawn under the title without the explanation; t
    // then defines the track speed.
    RunRig track(c.altitude);
    track.keys().Type("s\rt");
    EXPECT_THROW(track.Run(), testing::KeysExhausted);
    want = {c.opening[0], c.opening[1], "Define Track Speed", "~~~~~~~~~~~~~~~~~~",
            "Adjust for a speed where the motor can stop & start instantly",
            "without it loosing steps.  No ramping is applied here.", "", "Controls", "~~~~~~~~",
            "SpaceBar = stop - direction", " +   -   = speed", " Enter   = done", "",
            std::string("Current Track Speed value (time/step) = ") + (c.altitude ? "30" : "40"), ""};
    EXPECT_EQ(track.rig.Rows(1, 15), want) << track.rig.Screen();
    EXPECT_FALSE(track.rig.sys.mount.slew_mode);

    RunRig choice(c.altitude);
    choice.keys().Type("s\r");
    EXPECT_THROW(choice.Run(), testing::KeysExhausted);
    want = {c.opening[0], c.opening[1], "", "Press  S  to determine Slew  speed",
            "       T  to determine Track speed", "       E  to Exit (keeping last used speed values)", ""};
    EXPECT_EQ(choice.rig.Rows(1, 7), want) << choice.rig.Screen();
  }
}

TEST(RunMotor, AnyOtherKeyAtTheChoiceKeepsTheModeAndAnArrowIsOneKey) {
  RunRig r;
  r.rig.sys.mount.slew_mode = false;
  r.keys().Type("x");
  r.keys().Pause(2);
  // An arrow ends the run as one key: its second code ('H') never reaches the choice.
  r.keys().PressExtended(key::kUp);
  r.keys().Type("e");
  r.Run();
  EXPECT_EQ(r.motor().steps_up, 2);
  EXPECT_EQ(r.rig.sys.drive.alt.track_delay, 30);
  EXPECT_EQ(r.rig.sys.key, 'e');

  RunRig az(false);
  az.keys().Type("T");
  az.keys().Pause(4);
  az.keys().Type("E");
  az.Run();
  EXPECT_EQ(az.motor().steps_up, 4);
  EXPECT_EQ(az.rig.fake.mount.high().steps_up + az.rig.fake.mount.high().steps_down, 0);
  auto segs = az.Segments();
  ASSERT_FALSE(segs.empty());
  EXPECT_EQ(segs[0], (Segment{"Z", 40, 0, 4}));
}

}  // namespace
}  // namespace altaz
