// The long first step of a run after a slew cut short, which Q stops as it stops a slew.
#include <gtest/gtest.h>

#include "drive/port_output.h"
#include "drive/track_step.h"
#include "support/harness.h"

namespace altaz {
namespace {

using testing::Rig;

// Sets up a tracking run about to start at altitude 30, azimuth 180 with both targets far ahead; a
// test calls CatchUpTrackStep and then compares the count with the motors.
struct CatchUpRig {
  CatchUpRig() {
    rig.WriteDataFiles();
    rig.PrepareDrive();
    drive::Energise(rig.sys);
    auto& m = rig.sys.mount;
    m.motors_off = false;
    // Steps are counted from ref, so ref has to be the present position whenever the counts are
    // set to zero.
    m.alt.ref = m.alt.position;
    m.az.ref = m.az.position;
    m.alt.steps_done = m.az.steps_done = 0;
    m.alt.target = 40;  // 1000 altitude steps
    m.az.target = 200;  // 2000 azimuth steps: 80 pieces
  }
  void ExpectMotorsAtTheCount() {
    const auto& m = rig.sys.mount;
    // Position may differ from the motor by half a step, 0.005 degrees, plus 1e-9 for
    // floating-point rounding; the step counts below have to match exactly.
    EXPECT_NEAR(30 + rig.fake.mount.high().position * 0.01, m.alt.position, 0.005 + 1e-9);
    EXPECT_NEAR(180 + rig.fake.mount.low().position * 0.01, m.az.position, 0.005 + 1e-9);
    EXPECT_EQ(rig.fake.mount.high().position, m.alt.steps_done);
    EXPECT_EQ(rig.fake.mount.low().position, m.az.steps_done);
    EXPECT_EQ(rig.fake.mount.high().lost_steps + rig.fake.mount.low().lost_steps, 0);
  }
  Rig rig;
};

TEST(CatchUpTrackStep, RunsToTheTargetDroppingOtherKeys) {
  CatchUpRig c;
  // The key comes after ten of the 80 pieces, so it is read while the mount is still moving.
  c.rig.fake.terminal.Pause(10);
  c.rig.fake.terminal.Type("x");
  EXPECT_TRUE(drive::CatchUpTrackStep(c.rig.sys));
  EXPECT_EQ(c.rig.sys.mount.alt.position, 40);
  EXPECT_EQ(c.rig.sys.mount.az.position, 200);
  EXPECT_EQ(c.rig.fake.mount.high().position, 1000);
  EXPECT_EQ(c.rig.fake.mount.low().position, 2000);
  c.ExpectMotorsAtTheCount();
  EXPECT_TRUE(c.rig.fake.terminal.Exhausted());
  EXPECT_FALSE(c.rig.sys.mount.slew_mode) << "at the track speed";
}

TEST(CatchUpTrackStep, QStopsItWhereTheMountIs) {
  for (const char* q : {"q", "Q"}) {
    CatchUpRig c;
    c.rig.fake.terminal.Pause(3);  // three pieces of 25 azimuth steps, then Q
    c.rig.fake.terminal.Type(q);
    EXPECT_FALSE(drive::CatchUpTrackStep(c.rig.sys));
    EXPECT_EQ(c.rig.sys.key, q[0]);
    EXPECT_EQ(c.rig.fake.mount.low().position, 75);
    EXPECT_NEAR(c.rig.sys.mount.az.position, 180.75, 1e-9);
    // Altitude is due 1000 / 80 = 12.5 steps a piece, 37.5 after three, and a motor makes only
    // whole steps.
    EXPECT_NEAR(c.rig.sys.mount.alt.position, 30.38, 1e-9) << "the counted 38 steps towards the piece's 30.375";
    c.ExpectMotorsAtTheCount();
  }
}

}  // namespace
}  // namespace altaz
