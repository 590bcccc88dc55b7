// The tracking step engine: steps counted from the run's reference, spread so that both
// axes arrive together, the short way across north, at the track speeds.
#include <gtest/gtest.h>

#include "drive/port_output.h"
#include "drive/slew.h"
#include "drive/track_step.h"
#include "support/harness.h"
#include "support/step_trace.h"

namespace altaz {
namespace {

using testing::Rig;
using testing::Segment;

// The test setup (0.01 degree steps, track delays alt 30 / az 40), windings on, and a
// tracking run started where the mount stands: altitude 30, azimuth 180.
struct TrackRig {
  TrackRig() {
    rig.WriteDataFiles();
    rig.PrepareDrive();
    drive::Energise(rig.sys);
    auto& m = rig.sys.mount;
    m.motors_off = false;
    m.slew_mode = true;
    m.alt.ref = m.alt.position;
    m.az.ref = m.az.position;
    m.alt.steps_done = m.az.steps_done = 0;
    first = rig.fake.mount.writes().size();
  }
  void To(double alt, double az) {
    rig.sys.mount.alt.target = alt;
    rig.sys.mount.az.target = az;
    drive::TrackStep(rig.sys);
  }
  std::vector<testing::TracedStep> Trace() {
    return testing::StepTrace(rig.fake.mount, first, rig.fake.clock.MonotonicNanos());
  }
  // The kinds of the steps in order: "A", "Z" or "AZ".
  std::string Kinds() {
    std::string s;
    for (const auto& t : Trace()) s += std::string(s.empty() ? "" : " ") + (t.high && t.low ? "AZ" : t.high ? "A" : "Z");
    return s;
  }
  const platform::SimulatedMotor& alt_motor() const { return rig.fake.mount.high(); }
  const platform::SimulatedMotor& az_motor() const { return rig.fake.mount.low(); }

  Rig rig;
  std::size_t first = 0;
};

TEST(TrackStep, SpreadsTheStepsSoBothAxesArriveTogether) {
  struct Case {
    long A, Z;
    const char* kinds;
  } cases[] = {
      {1, 7, "AZ Z Z Z Z Z Z"},                    // A not above 1: no spreading
      {3, 10, "Z Z AZ Z Z AZ Z Z AZ Z"},           // n = 3, then one azimuth step left
      {10, 3, "A A AZ A A AZ A A AZ A"},
      {4, 4, "AZ AZ AZ AZ"},
      {4, 7, "AZ AZ AZ AZ Z Z Z"},                 // n = 1: all in the remainder
      {0, 3, "Z Z Z"},
      {-3, -10, "Z Z AZ Z Z AZ Z Z AZ Z"},
  };
  for (const auto& c : cases) {
    TrackRig t;
    t.To(30 + 0.01 * c.A, 180 + 0.01 * c.Z);
    EXPECT_EQ(t.Kinds(), c.kinds) << c.A << "/" << c.Z;
    // Every step at its track delay: altitude 30, azimuth 40, both the larger.
    for (const auto& s : t.Trace())
      EXPECT_EQ(s.delay_ns, (s.low ? 40 : 30) * drive::kDelayUnitNs) << c.A << "/" << c.Z;
    long a = c.A < 0 ? -c.A : c.A, z = c.Z < 0 ? -c.Z : c.Z;
    EXPECT_EQ(c.A >= 0 ? t.alt_motor().steps_up : t.alt_motor().steps_down, a);
    EXPECT_EQ(c.Z >= 0 ? t.az_motor().steps_up : t.az_motor().steps_down, z);
    EXPECT_EQ(t.alt_motor().lost_steps + t.az_motor().lost_steps, 0);
    EXPECT_DOUBLE_EQ(t.rig.sys.mount.alt.position, 30 + 0.01 * c.A);
    EXPECT_DOUBLE_EQ(t.rig.sys.mount.az.position, 180 + 0.01 * c.Z);
    EXPECT_FALSE(t.rig.sys.mount.slew_mode);
    EXPECT_EQ(t.rig.sys.mount.alt.steps_done, c.A);
    EXPECT_EQ(t.rig.sys.mount.az.steps_done, c.Z);
  }
}

TEST(TrackStep, CountsFromTheReferenceSoRoundingDoesNotAddUp) {
  // A third of a step per call: each call alone rounds to nothing, the run does not.
  TrackRig t;
  for (int i = 1; i <= 30; ++i) t.To(30 + i * 0.01 / 3, 180 - i * 0.01 / 3);
  EXPECT_EQ(t.alt_motor().steps_up, 10);
  EXPECT_EQ(t.az_motor().steps_down, 10);
  EXPECT_EQ(t.alt_motor().steps_down + t.az_motor().steps_up, 0);
  // The same target again: no step, and the position stays.
  std::size_t writes = t.rig.fake.mount.writes().size();
  t.To(30.1, 179.9);
  EXPECT_EQ(t.rig.fake.mount.writes().size(), writes);
  EXPECT_DOUBLE_EQ(t.rig.sys.mount.alt.position, 30.1);
  EXPECT_DOUBLE_EQ(t.rig.sys.mount.az.position, 179.9);
}

TEST(TrackStep, TheCountedPositionStaysWhereTheMotorsAreOverManyRunsAndSlews) {
  // Runs that end 0.4 of a step past a whole step, each starting from where the last one
  // left the mount, with a slew between every two: a run that kept its target as the
  // position would hand the 0.4 on to the next run's reference, and after a few runs the
  // count would be whole steps off the motors.
  TrackRig t;
  auto& m = t.rig.sys.mount;
  for (int run = 0; run < 6; ++run) {
    m.alt.ref = m.alt.position;
    m.az.ref = m.az.position;
    m.alt.steps_done = m.az.steps_done = 0;
    for (int i = 1; i <= 5; ++i) t.To(m.alt.ref + i * 0.0048, m.az.ref - i * 0.0048);
    if (run % 2 == 1) {
      m.alt.target = m.alt.position + 0.5;
      m.az.target = m.az.position + 0.7;
      drive::SlewMount(t.rig.sys);
    }
    EXPECT_NEAR(m.alt.position, 30 + t.alt_motor().position * 0.01, 1e-9) << "run " << run;
    EXPECT_NEAR(m.az.position, 180 + t.az_motor().position * 0.01, 1e-9) << "run " << run;
  }
  EXPECT_EQ(t.alt_motor().position, 6 * 2 + 3 * 50);
  EXPECT_EQ(t.rig.fake.dir.Read("POSITION.DAT").substr(0, 18), " 3.1620000000E+01\r")
      << "the slew's end saved the motors' position";
}

TEST(TrackStep, CrossesNorthTheShortWay) {
  // From the reference 355 to 359.5, then to 1.5: the route rule moves az to -0.5 and
  // the reference to -5; the steps made are the 2 degrees still owed, increasing.
  TrackRig t;
  t.rig.sys.mount.az.position = t.rig.sys.mount.az.ref = 355;
  t.To(30, 359.5);
  EXPECT_EQ(t.az_motor().steps_up, 450);
  t.To(30, 1.5);
  EXPECT_DOUBLE_EQ(t.rig.sys.mount.az.ref, -5);
  EXPECT_EQ(t.rig.sys.mount.az.steps_done, 650);
  EXPECT_EQ(t.az_motor().steps_up, 650);
  EXPECT_EQ(t.az_motor().steps_down, 0);
  EXPECT_DOUBLE_EQ(t.rig.sys.mount.az.position, 1.5);

  // The other way: the target drops by 360 and the reference stays.
  TrackRig back;
  back.rig.sys.mount.az.position = back.rig.sys.mount.az.ref = 5;
  back.To(30, 0.5);
  back.To(30, 358.5);
  EXPECT_DOUBLE_EQ(back.rig.sys.mount.az.target, -1.5);
  EXPECT_DOUBLE_EQ(back.rig.sys.mount.az.ref, 5);
  EXPECT_EQ(back.az_motor().steps_down, 650);
  EXPECT_EQ(back.az_motor().steps_up, 0);
  EXPECT_DOUBLE_EQ(back.rig.sys.mount.az.position, -1.5);

  // The route rule holds with the cable option set too.
  TrackRig snag;
  snag.rig.sys.drive.cable_snag = 1;
  snag.rig.sys.mount.az.position = snag.rig.sys.mount.az.ref = 359;
  snag.To(30, 1);
  EXPECT_EQ(snag.az_motor().steps_up, 200);
}

TEST(TrackStep, ATargetAcrossTheReferenceTakesTheMountAcrossIt) {
  // Reference 30, targets 30.05 then 29.97: 5 steps up, then 8 down, so that the mount
  // stands 3 steps below the reference where its position says it is.
  TrackRig t;
  t.To(30.05, 180);
  EXPECT_EQ(t.alt_motor().steps_up, 5);
  t.To(29.97, 180);
  EXPECT_EQ(t.alt_motor().steps_down, 8);
  EXPECT_EQ(t.alt_motor().position, -3);
  EXPECT_EQ(t.rig.sys.mount.alt.steps_done, -3);
  EXPECT_DOUBLE_EQ(t.rig.sys.mount.alt.position, 29.97);
  // And back up across it: the counted position and the motor still agree.
  t.To(30.02, 180);
  EXPECT_EQ(t.alt_motor().position, 2);
}

TEST(TrackStep, DirectionsFollowTheSigns) {
  TrackRig t;
  t.rig.sys.drive.alt.sign = -1;
  t.rig.sys.drive.az.sign = -1;
  t.To(30.04, 179.98);
  EXPECT_EQ(t.alt_motor().steps_down, 4) << "up is the decreasing phase direction";
  EXPECT_EQ(t.az_motor().steps_up, 2) << "anticlockwise is the increasing one";
}

// Most passes of a tracking run owe no step; only a pass that steps takes the motion
// scope (real-time scheduling on the real clock).
TEST(TrackStep, OnlyAPassThatStepsBeginsMotion) {
  TrackRig t;
  t.To(30, 180);
  t.To(30.001, 180.002);  // less than half a step on either axis
  EXPECT_EQ(t.rig.fake.clock.motions_begun(), 0);
  t.To(30.05, 180);
  EXPECT_EQ(t.rig.fake.clock.motions_begun(), 1);
  EXPECT_EQ(t.Trace().size(), 5u);
}

TEST(TrackStep, WindingsAreOnAfterwardsEvenWithoutAStep) {
  Rig rig;
  rig.WriteDataFiles();
  rig.PrepareDrive();  // windings off
  auto& m = rig.sys.mount;
  m.alt.ref = m.alt.target = m.alt.position;
  m.az.ref = m.az.target = m.az.position;
  drive::TrackStep(rig.sys);
  EXPECT_FALSE(m.motors_off);
  EXPECT_EQ(rig.fake.mount.data(), 0x99);
}

}  // namespace
}  // namespace altaz
