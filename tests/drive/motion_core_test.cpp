// The motion core: the link between it and the main thread, and slews made in the core's
// own thread on the real clock, judged against the same slews made in one thread on the
// fake clock (the same bytes, nothing lost, a Q from the main thread stopping it through
// the ramp-down).
#include <gtest/gtest.h>
#include <time.h>

#include <cmath>

#include <memory>

#include "core/motion_link.h"
#include "drive/motion_core.h"
#include "drive/port_output.h"
#include "drive/slew.h"
#include "drive/track_step.h"
#include "platform/motion_thread.h"
#include "platform/simulated_mount.h"
#include "platform/system_clock.h"
#include "screen/slew_screen.h"
#include "support/harness.h"
#include "support/threaded_rig.h"

namespace altaz {
namespace {

TEST(MotionLink, PublishesTheStateAndHandsOnTheFirstStopAndTheNewestTarget) {
  core::MotionLink link;
  MountState m;
  m.alt.position = 31.5, m.az.position = -2.25, m.alt.steps_to_go = 7, m.az.phase = 6, m.last_write_ns = 99;
  link.Begin(m, core::MotionActivity::kSlewing);
  m.alt.steps_to_go = 6;
  link.Publish(m);
  link.SetMoving(true);
  const core::MotionSnapshot s = core::CountedMotion(link, MountState{});
  EXPECT_EQ(s.alt, 31.5);
  EXPECT_EQ(s.az, -2.25);
  EXPECT_EQ(s.alt_to_go, 6);
  EXPECT_EQ(s.az_phase, 6);
  EXPECT_EQ(s.last_write_ns, 99);
  EXPECT_EQ(s.steps, 1);
  EXPECT_EQ(s.activity, core::MotionActivity::kSlewing);
  link.End(m);
  EXPECT_EQ(link.Read().activity, core::MotionActivity::kIdle);
  link.SetMoving(false);
  EXPECT_EQ(core::CountedMotion(link, MountState{}).alt, 0);  // at rest: the record itself

  double alt = 0, az = 0;
  EXPECT_FALSE(link.TakeTarget(alt, az));
  link.AskTarget(10, 20);
  link.AskTarget(11, 21);
  ASSERT_TRUE(link.TakeTarget(alt, az));
  EXPECT_EQ(alt, 11);
  EXPECT_EQ(az, 21);
  EXPECT_FALSE(link.TakeTarget(alt, az));

  link.AskStop(core::StopAsk::kWatch);
  link.AskStop(core::StopAsk::kKey);
  EXPECT_EQ(link.TakeStop(), core::StopAsk::kWatch);
  EXPECT_EQ(link.TakeStop(), core::StopAsk::kNone);
  link.AskStop(core::StopAsk::kKey);
  link.AskTarget(1, 2);
  link.Clear();
  EXPECT_EQ(link.TakeStop(), core::StopAsk::kNone);
  EXPECT_FALSE(link.TakeTarget(alt, az));
}

TEST(TrackPath, MovesEvenlyBetweenItsPointsHoldsPastItsEndAndCrossesNorthTheShortWay) {
  core::TrackPath path;
  core::TrackPath::Where w;
  EXPECT_FALSE(path.At(0, w));
  ASSERT_TRUE(path.Add(1'000'000'000, 40, 359.5));
  ASSERT_TRUE(path.Add(2'000'000'000, 41, 0.5));  // across north: 360.5, not back round
  ASSERT_TRUE(path.Add(4'000'000'000, 41, 2.5));
  EXPECT_FALSE(path.Add(4'000'000'000, 41, 3)) << "a time not after the last";
  struct Case {
    std::int64_t t;
    double alt, az, alt_rate, az_rate;
    std::int64_t until;
  };
  const Case cases[] = {
      {0, 40, 359.5, 0, 0, 1'000'000'000},                        // before the first: it stands there
      {1'500'000'000, 40.5, 360, 1, 1, 2'000'000'000},            // halfway, a degree a second
      {3'000'000'000, 41, 361.5, 0, 1, 4'000'000'000},            // the second segment
      {9'000'000'000, 41, 362.5, 0, 0, 0},                        // past the last: it holds
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(path.At(c.t, w));
    EXPECT_NEAR(w.alt, c.alt, 1e-9) << c.t;
    EXPECT_NEAR(w.az, c.az, 1e-9) << c.t;
    EXPECT_NEAR(w.alt_rate, c.alt_rate, 1e-9) << c.t;
    EXPECT_NEAR(w.az_rate, c.az_rate, 1e-9) << c.t;
    EXPECT_EQ(w.until_ns, c.until) << c.t;
  }
  core::MotionLink link;
  core::TrackPath taken;
  EXPECT_FALSE(link.TakePath(taken));
  link.AskPath(path);
  ASSERT_TRUE(link.TakePath(taken));
  EXPECT_EQ(taken.count, 3);
  EXPECT_EQ(taken.points[1].az, 360.5);
  EXPECT_FALSE(link.TakePath(taken)) << "taken once";
}

using testing::ThreadedRig;

std::vector<std::uint8_t> BytesFrom(const platform::SimulatedMount& mount, std::size_t first) {
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = first; i < mount.writes().size(); ++i) bytes.push_back(mount.writes()[i].value);
  return bytes;
}

TEST(MotionCore, ASlewInTheCoresThreadWritesTheBytesOfTheSameSlewInOneThread) {
  testing::Rig one;
  one.WriteDataFiles();
  one.PrepareDrive();
  drive::Energise(one.sys);
  one.sys.mount.motors_off = false;
  const std::size_t one_first = one.fake.mount.writes().size();
  ThreadedRig threaded;
  threaded.mount.set_keep_writes(true);
  for (System* sys : {&one.sys, &threaded.sys}) {
    sys->mount.alt.target = sys->mount.alt.position + 0.4;  // 40 steps up
    sys->mount.az.target = sys->mount.az.position - 1.5;    // 150 steps anticlockwise
    EXPECT_EQ(drive::SlewMount(*sys), drive::SlewEnd::kArrived);
  }
  EXPECT_EQ(BytesFrom(threaded.mount, threaded.first), BytesFrom(one.fake.mount, one_first));
  EXPECT_EQ(threaded.sys.mount.alt.position, one.sys.mount.alt.position);
  EXPECT_EQ(threaded.sys.mount.az.position, one.sys.mount.az.position);
  EXPECT_EQ(threaded.mount.low().lost_steps + threaded.mount.high().lost_steps, 0);
  EXPECT_FALSE(threaded.sys.motion.moving());
  EXPECT_GT(threaded.keyboard.presents, 0);  // the main thread drew while the core stepped
}

TEST(MotionCore, AQReadByTheMainThreadStopsTheCoresSlewThroughItsRampDown) {
  ThreadedRig rig;
  rig.mount.set_keep_writes(true);
  auto& m = rig.sys.mount;
  const long start_az = rig.mount.low().position;
  const double az_before = m.az.position;
  m.alt.target = m.alt.position;
  m.az.target = m.az.position + 20;  // 2000 steps clockwise
  rig.keyboard.q_after = 120;       // in the run at speed, past the 20 steps of the ramp
  EXPECT_EQ(drive::SlewMount(rig.sys), drive::SlewEnd::kStoppedByKey);
  EXPECT_EQ(rig.sys.key, 'Q');
  const long made = rig.mount.low().position - start_az;
  EXPECT_GE(made, 118);  // a step made late under load may let it stop at once
  EXPECT_LT(made, 400);
  // The counted position is where the motor is.
  EXPECT_NEAR(m.az.position - az_before, made * rig.sys.drive.az.step_angle * rig.sys.drive.az.sign, 1e-9);
  // The last steps slow down to the track delay: the ramp-down was made.
  const auto& w = rig.mount.writes();
  ASSERT_GE(w.size(), 3u);
  EXPECT_GE(w[w.size() - 1].time_ns - w[w.size() - 2].time_ns, 20 * drive::kDelayUnitNs);
  EXPECT_EQ(rig.mount.low().lost_steps, 0);
}

TEST(MotionCore, TrackingStepsRampedRunsAndRunsUntilAKeyAreMadeInTheCoresThread) {
  ThreadedRig rig;
  auto& m = rig.sys.mount;
  const platform::SimulatedMotor& alt = rig.mount.high();
  const platform::SimulatedMotor& az = rig.mount.low();
  // A tracking step of 30 and 12 steps, served by the main thread meanwhile.
  drive::StartTrackingRun(m);
  m.alt.target = m.alt.position + 0.3;
  m.az.target = m.az.position - 0.12;
  int served = 0;
  drive::TrackStep(rig.sys, [&] { ++served; });
  EXPECT_EQ(alt.position, 30);
  EXPECT_EQ(az.position, -12);
  EXPECT_GT(served, 0);
  // A ramped run of 80 altitude steps up.
  m.alt.steps_to_go = 80;
  m.alt.dir = rig.sys.drive.alt.sign;
  drive::RampedRun(rig.sys, Axis::Altitude);
  EXPECT_EQ(alt.position, 110);
  EXPECT_EQ(rig.sys.drive.alt.slew_delay, 10) << "the run delay is back";
  // Azimuth steps at its track delay until a key comes, after 60 more writes.
  m.slew_mode = false;
  m.az.dir = rig.sys.drive.az.sign;
  rig.keyboard.q_after = rig.port.writes.load() + 60;
  std::int64_t shown = 0;
  drive::UntilKeyRun run;
  run.show = [&](std::int64_t s) { shown = s; };
  // Five steps of the core's own first (where a ramp-up goes), then those until the key.
  run.first = [&] {
    for (int i = 0; i < 5; ++i) drive::Step(rig.sys, Axis::Azimuth);
  };
  const std::int64_t made = drive::StepUntilKey(rig.sys, Axis::Azimuth, run);
  EXPECT_GE(made, 55);
  EXPECT_EQ(az.position, -12 + 5 + made);
  EXPECT_LE(shown, made);
  EXPECT_EQ(alt.lost_steps + az.lost_steps, 0);
  EXPECT_FALSE(rig.sys.motion.moving());
}

// Waits on the real clock, a millisecond at a time, until `done` or about `ms`.
template <typename Done>
void WaitUntil(Done done, int ms = 5000) {
  for (int i = 0; i < ms && !done(); ++i) {
    timespec nap{0, 1'000'000};
    nanosleep(&nap, nullptr);
  }
}

TEST(MotionCore, ATrackingRunsCoreFollowsTheTargetsHandedAheadWhileTheMainThreadMakesNoPass) {
  ThreadedRig rig;
  rig.mount.set_keep_writes(true);
  auto& m = rig.sys.mount;
  drive::StartTrackingRun(m);
  const double alt0 = m.alt.position, az0 = m.az.position;
  // 1.5 s of a target rising 10 steps a second and going clockwise 40 a second.
  constexpr double kSeconds = 1.5;
  drive::TrackingRun::Options options;
  options.ahead_step_s = 0.25;
  drive::TrackingRun run(rig.sys, options);
  const std::size_t before = rig.mount.writes().size();
  run.Pass(alt0, az0, [&](double& s, double& alt, double& az) {
    if (s > kSeconds + 1e-9) return false;
    alt = alt0 + 0.1 * s;
    az = az0 + 0.4 * s;
    return true;
  });
  // The main thread is held up from here on (a terminal that blocks): no further pass.
  WaitUntil([&] { return rig.sys.motion.Read().az >= az0 + 0.6 - 0.005; }, 10'000);
  run.End();
  EXPECT_FALSE(rig.sys.motion.moving());
  EXPECT_EQ(rig.mount.high().position, 15);
  EXPECT_EQ(rig.mount.low().position, 60);
  EXPECT_NEAR(m.alt.position, alt0 + 0.15, 1e-9);
  EXPECT_NEAR(m.az.position, az0 + 0.6, 1e-9);
  EXPECT_EQ(rig.mount.high().lost_steps + rig.mount.low().lost_steps, 0);
  // Made as the target moved on, not all at once when a pass came.
  const auto& w = rig.mount.writes();
  ASSERT_GT(w.size(), before + 60);
  EXPECT_GT(w.back().time_ns - w[before].time_ns, static_cast<std::int64_t>(kSeconds / 2 * 1e9));
}

TEST(MotionCore, ATrackingRunsLongWayStopsWithinAStepOfAHaltOrItsEnd) {
  for (const bool halt : {false, true}) {
    SCOPED_TRACE(halt ? "halted, then ended" : "ended");
    ThreadedRig rig;
    auto& m = rig.sys.mount;
    drive::StartTrackingRun(m);
    drive::TrackingRun run(rig.sys);
    const double az_before = m.az.position;
    const long start = rig.port.writes.load();
    run.Pass(m.alt.position, m.az.position + 10);  // 1000 steps away, the target fixed
    WaitUntil([&] { return rig.port.writes.load() >= start + 20; });
    if (halt) {
      // A client's stop read in the middle of a pass: the core stops before the run ends.
      run.Halt();
      WaitUntil([&] { return !rig.thread.Running(); });
      EXPECT_FALSE(rig.thread.Running());
      EXPECT_TRUE(rig.sys.motion.moving()) << "the record is the core's until the run ends";
    }
    run.End();
    const long made = rig.mount.low().position;
    EXPECT_GE(made, 19);
    EXPECT_LT(made, 100) << "the core heard the stop between steps";
    // The counted position is where the motor is.
    EXPECT_NEAR(m.az.position - az_before, made * rig.sys.drive.az.step_angle * rig.sys.drive.az.sign, 1e-9);
    EXPECT_EQ(rig.sys.motion.Read().az_lost, 0);
  }
}

TEST(MotionCore, ARetargetReachesTheCoresTrackingRunAtOnce) {
  ThreadedRig rig;
  auto& m = rig.sys.mount;
  drive::StartTrackingRun(m);
  drive::TrackingRun run(rig.sys);
  // The mount's record is the core's while the run lasts: its angles are read before.
  const double alt_before = m.alt.position, az_before = m.az.position;
  const long start = rig.port.writes.load();
  run.Pass(alt_before, az_before + 10);  // a long way clockwise
  WaitUntil([&] { return rig.port.writes.load() >= start + 20; });
  // A newer target back where the mount began, handed on without a pass: the core turns
  // round and holds there.
  run.Retarget(alt_before, az_before);
  WaitUntil([&] { return std::fabs(rig.sys.motion.Read().az - az_before) <= 1e-9; });
  run.End();
  EXPECT_EQ(rig.mount.low().position, 0);
  EXPECT_NEAR(m.az.position, az_before, 1e-9);
  EXPECT_EQ(rig.mount.low().lost_steps, 0);
}

TEST(MotionCore, TheSimulatorsLostStepsArePublished) {
  testing::Rig rig;
  rig.WriteDataFiles();
  rig.PrepareDrive();
  rig.fake.mount.set_limits({.pull_in = 100, .pull_out = 200}, {});
  auto& m = rig.sys.mount;
  m.alt.target = m.alt.position + 0.2;  // 20 steps at the track delay: far above 200 a second
  m.az.target = m.az.position;
  drive::StartTrackingRun(m);
  drive::TrackStep(rig.sys);
  const long lost = rig.fake.mount.high().lost_steps;
  EXPECT_GT(lost, 0);
  EXPECT_EQ(rig.sys.motion.Read().alt_lost, rig.sys.drive.swap_motors ? 0 : lost);
  EXPECT_EQ(rig.sys.motion.Read().az_lost, rig.sys.drive.swap_motors ? lost : 0);
}

}  // namespace
}  // namespace altaz
