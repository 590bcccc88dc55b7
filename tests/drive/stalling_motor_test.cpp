// Moves on simulated motors that lose steps as loaded steppers do: the drive must keep
// every step change within what the motors can follow, and a counted position that is
// where the rotors truly are.
#include <gtest/gtest.h>

#include <cmath>

#include "drive/port_output.h"
#include "drive/slew.h"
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
    m.target_alt = m.alt + alt_steps * rig.sys.drive.alt_step_angle;
    m.target_az = m.az + az_steps * rig.sys.drive.az_step_angle;
  }
  // The motors after the mount has stood a second, so a stop too abrupt has shown.
  const platform::SimulatedMotor& Alt() { return Settled().high(); }
  const platform::SimulatedMotor& Az() { return Settled().low(); }
  long Lost() { return Alt().lost_steps + Az().lost_steps; }
  // The counted position, in steps from the start, against where the rotors are.
  long CountedAltSteps() const { return std::lround((rig.sys.mount.alt - 30) / rig.sys.drive.alt_step_angle); }
  long CountedAzSteps() const { return std::lround((rig.sys.mount.az - 180) / rig.sys.drive.az_step_angle); }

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

TEST(StallingMotor, AQAtFullSpeedThatStopsAtOnceLosesSteps) {
  StallRig s;
  s.TargetSteps(2000, 2000);
  s.rig.fake.terminal.Pause(500);  // well into the run at the slew speed
  s.rig.fake.terminal.Type("q");
  drive::SlewMount(s.rig.sys);
  EXPECT_GT(s.Lost(), 0);
  EXPECT_NE(s.Az().position, s.CountedAzSteps()) << "the counted position is no longer where the motor is";
}

}  // namespace
}  // namespace altaz
