// Moves on simulated motors that lose steps as loaded steppers do: the drive must keep
// every step change within what the motors can follow, and a counted position that is
// where the rotors truly are.
#include <gtest/gtest.h>

#include <cmath>

#include "drive/port_output.h"
#include "drive/slew.h"
#include "drive/track_step.h"
#include "support/harness.h"

namespace altaz {
namespace {

// The test setup (slew delays 10 / 12 units: 1000 and 833 half-steps a second; track
// delays 30 / 40: 333 and 250; ramps of 20 steps from 4 times the slew delay) on motors
// that start and stop at once only up to 400 half-steps a second and run at most 1100.
constexpr platform::MotorLimits kLoadedMotor{400, 1100};

struct StallRig {
  StallRig() {
    rig.WriteDataFiles();
    rig.PrepareDrive();
    rig.fake.mount.set_limits(kLoadedMotor, kLoadedMotor);
    drive::Energise(rig.sys);
    rig.sys.mount.motors_off = false;
  }
  void TargetSteps(long alt_steps, long az_steps) {
    auto& m = rig.sys.mount;
    m.alt.target = m.alt.position + alt_steps * rig.sys.drive.alt.step_angle;
    m.az.target = m.az.position + az_steps * rig.sys.drive.az.step_angle;
  }
  // The motors after the mount has stood a second, so a stop too abrupt has shown.
  const platform::SimulatedMotor& Alt() { return Settled().high(); }
  const platform::SimulatedMotor& Az() { return Settled().low(); }
  long Lost() { return Alt().lost_steps + Az().lost_steps; }
  // The counted position, in steps from the start, against where the rotors are.
  long CountedAltSteps() const { return std::lround((rig.sys.mount.alt.position - 30) / rig.sys.drive.alt.step_angle); }
  long CountedAzSteps() const { return std::lround((rig.sys.mount.az.position - 180) / rig.sys.drive.az.step_angle); }

  const platform::SimulatedMount& Settled() {
    if (!settled) rig.fake.clock.Advance(1'000'000'000);
    settled = true;
    return rig.fake.mount;
  }
  testing::Rig rig;
  bool settled = false;
};

TEST(StallingMotor, SlewsThatRunToTheirEndLoseNoStep) {
  struct Case {
    const char* what;
    long A, Z;
  } cases[] = {
      {"equalised, then the common ramp", 100, 90},
      {"a short move at the track speeds", 40, 40},
      {"a long common ramp", 3000, -3000},
      {"the ratio run, the both-axes steps on the ramped delay", 100, 60},
      {"the ratio run with a ratio that is no whole number", -30, -700},
      {"the ratio run with the altitude ramped", 1000, 140},
      {"one axis alone at its slew speed", 1, 3000},
      {"the other axis alone", -2500, 0},
  };
  for (const auto& c : cases) {
    StallRig s;
    s.TargetSteps(c.A, c.Z);
    drive::SlewMount(s.rig.sys);
    EXPECT_EQ(s.Lost(), 0) << c.what;
    EXPECT_EQ(s.Alt().position, c.A) << c.what;
    EXPECT_EQ(s.Az().position, c.Z) << c.what;
  }
}

TEST(StallingMotor, AStopAtFullSpeedRampsDownAndLosesNoStep) {
  // Q, a watch's stop and a signal, each in the run of a 20 degree slew (at 1000 and 833
  // half-steps a second, far above the pull-in rate of 400).
  for (const char* how : {"Q", "watch", "signal"}) {
    StallRig s;
    s.TargetSteps(2000, 2000);
    long tests = 0;
    s.rig.fake.terminal.on_key_test = [&] {
      if (++tests == 500 && std::string(how) == "Q") s.rig.fake.terminal.Type("q");
      if (tests == 500 && std::string(how) == "signal") throw platform::QuitRequest{"SIGTERM"};
    };
    int steps = 0;
    drive::SlewOptions options;
    options.watch = [&] { return ++steps == 500 && std::string(how) == "watch"; };
    bool quit = false;
    try {
      drive::SlewMount(s.rig.sys, options);
    } catch (const platform::QuitRequest&) {
      quit = true;
    }
    EXPECT_EQ(quit, std::string(how) == "signal") << how;
    EXPECT_EQ(s.Lost(), 0) << how;
    EXPECT_LT(s.Az().position, 530) << how << ": within a ramp length of the stop";
    EXPECT_EQ(s.Alt().position, s.CountedAltSteps()) << how;
    EXPECT_EQ(s.Az().position, s.CountedAzSteps()) << how;
  }
}

TEST(StallingMotor, AStepMadeLateAtSpeedCostsAtMostThatStep) {
  // One step held up (the machine's scheduling tail) in the run at speed: a rate cut the
  // motor cannot follow, after which it has stopped. The slew takes the axis as stopped
  // and ramps up again from the ramp's start delay, so the late step is the only one lost
  // and the count stays within a step of the rotor. A small delay changes nothing.
  struct Case {
    const char* what;
    long A, Z;
    std::int64_t late_ns;
    long most_lost;
  } cases[] = {
      {"the azimuth ramped alone, 3 ms late", 0, 2000, 3'000'000, 1},
      {"the common ramp, 5 ms late", 1500, -1500, 5'000'000, 2},
      {"the altitude leading, the azimuth spread over it, 3 ms late", 2000, 400, 3'000'000, 2},
      {"150 us late: within what the ramp's first step asks", 0, 2000, 150'000, 0},
  };
  for (const auto& c : cases) {
    StallRig s;
    s.TargetSteps(c.A, c.Z);
    long tests = 0;
    s.rig.fake.terminal.on_key_test = [&] {
      if (++tests == 300) s.rig.fake.clock.Advance(c.late_ns);
    };
    EXPECT_EQ(drive::SlewMount(s.rig.sys), drive::SlewEnd::kArrived) << c.what;
    EXPECT_LE(s.Lost(), c.most_lost) << c.what;
    EXPECT_LE(std::labs(s.Alt().position - s.CountedAltSteps()), c.most_lost) << c.what;
    EXPECT_LE(std::labs(s.Az().position - s.CountedAzSteps()), c.most_lost) << c.what;
    EXPECT_EQ(platform::CommandedPosition(s.Alt()), c.A) << c.what;
    EXPECT_EQ(platform::CommandedPosition(s.Az()), c.Z) << c.what;
  }
}

TEST(StallingMotor, AStepOfTheCalibrationRunMadeLateCostsAtMostThatStep) {
  StallRig s;
  s.rig.sys.mount.alt.steps_to_go = 2000;
  s.rig.sys.mount.alt.dir = 1;
  long tests = 0;
  s.rig.fake.terminal.on_key_test = [&] {
    if (++tests == 300) s.rig.fake.clock.Advance(3'000'000);
  };
  drive::RampedRun(s.rig.sys, Axis::Altitude, drive::RampedRunStop::OnQ);
  EXPECT_EQ(s.Alt().steps_up, 2000);
  EXPECT_LE(s.Lost(), 1);
  EXPECT_EQ(s.rig.sys.drive.alt.slew_delay, 10) << "the run delay is back";
}

TEST(StallingMotor, AStopAtFullSpeedThatIsMadeAtOnceLosesSteps) {
  // What the ramp-down saves: the same motors, the port stepped at the slew speed and
  // then left.
  StallRig s;
  auto& m = s.rig.sys.mount;
  m.slew_mode = true;
  m.alt.dir = m.az.dir = 1;
  for (int delay = 48; delay >= 10; delay -= 2) {
    s.rig.sys.drive.alt.slew_delay = s.rig.sys.drive.az.slew_delay = delay;
    drive::StepBoth(s.rig.sys);
  }
  for (int i = 0; i < 200; ++i) drive::StepBoth(s.rig.sys);
  EXPECT_EQ(s.Lost(), 2) << "both motors, at 1000 half-steps a second, run on";
  EXPECT_EQ(s.Alt().position, platform::CommandedPosition(s.Alt()) + 1);
  EXPECT_EQ(s.Az().position, platform::CommandedPosition(s.Az()) + 1);
}

TEST(StallingMotor, ATrackingRunThatTurnsBackLosesNoStep) {
  // A target that moves at 2 degrees a second in azimuth and 0.5 in altitude, then
  // turns back on both, a tracking step every 20 ms: the track speeds start, stop and
  // reverse the motors within their pull-in rate.
  StallRig s;
  auto& m = s.rig.sys.mount;
  m.alt.ref = m.alt.position;
  m.az.ref = m.az.position;
  m.alt.steps_done = m.az.steps_done = 0;
  for (int pass = 1; pass <= 200; ++pass) {
    const double t = (pass <= 100 ? pass : 200 - pass) * 0.02;
    m.alt.target = 30 + 0.5 * t;
    m.az.target = 180 + 2 * t;
    drive::TrackStep(s.rig.sys);
    s.rig.fake.clock.Advance(20'000'000);
  }
  EXPECT_EQ(s.Lost(), 0);
  EXPECT_EQ(s.Az().steps_up, 400);
  EXPECT_EQ(s.Az().position, s.CountedAzSteps());
  EXPECT_EQ(s.Alt().position, s.CountedAltSteps());
}

TEST(StallingMotor, TheCalibrationRunStopsThroughItsRampOnQOrASignal) {
  for (bool signal : {false, true}) {
    StallRig s;
    s.rig.sys.mount.alt.steps_to_go = 3000;
    s.rig.sys.mount.alt.dir = 1;
    long tests = 0;
    s.rig.fake.terminal.on_key_test = [&] {
      if (++tests != 200) return;
      if (signal) throw platform::QuitRequest{"SIGHUP"};
      s.rig.fake.terminal.Type("q");
    };
    bool quit = false;
    try {
      drive::RampedRun(s.rig.sys, Axis::Altitude, drive::RampedRunStop::OnQ);
    } catch (const platform::QuitRequest&) {
      quit = true;
    }
    EXPECT_EQ(quit, signal);
    EXPECT_EQ(s.Alt().steps_up, 200 + 19) << "the steps to the Q, then the ramp-down";
    EXPECT_EQ(s.Lost(), 0) << (signal ? "signal" : "Q");
    EXPECT_EQ(s.rig.sys.drive.alt.slew_delay, 10) << "the run delay is back";
  }
}

}  // namespace
}  // namespace altaz
