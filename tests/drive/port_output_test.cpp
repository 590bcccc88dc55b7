// The phase tables, the port byte, single half-steps and the step delay, judged by
// what the simulated mount received.
#include <gtest/gtest.h>

#include <map>

#include "drive/port_output.h"
#include "platform/cp437.h"
#include "support/harness.h"

namespace altaz {
namespace {

using testing::Rig;

TEST(PhasePatterns, PlainAndInvertingTablesOnBothHalves) {
  struct Case {
    int invert;
    bool swap;
    std::array<std::uint8_t, 8> alt, az;
  } cases[] = {
      {0, false, {0x90, 0x80, 0xA0, 0x20, 0x60, 0x40, 0x50, 0x10}, {0x9, 0x8, 0xA, 0x2, 0x6, 0x4, 0x5, 0x1}},
      {1, false, {0x70, 0x30, 0xB0, 0x90, 0xD0, 0xC0, 0xE0, 0x60}, {0x7, 0x3, 0xB, 0x9, 0xD, 0xC, 0xE, 0x6}},
      {0, true, {0x9, 0x8, 0xA, 0x2, 0x6, 0x4, 0x5, 0x1}, {0x90, 0x80, 0xA0, 0x20, 0x60, 0x40, 0x50, 0x10}},
      {1, true, {0x7, 0x3, 0xB, 0x9, 0xD, 0xC, 0xE, 0x6}, {0x70, 0x30, 0xB0, 0x90, 0xD0, 0xC0, 0xE0, 0x60}},
  };
  for (const auto& c : cases) {
    Rig rig;
    rig.sys.drive.invert_outputs = c.invert;
    rig.sys.drive.swap_motors = c.swap;
    drive::BuildPhasePatterns(rig.sys);
    for (int p = 1; p <= 8; ++p) {
      EXPECT_EQ(rig.sys.drive.alt.pattern[p], c.alt[p - 1]) << "invert " << c.invert << " swap " << c.swap << " phase " << p;
      EXPECT_EQ(rig.sys.drive.az.pattern[p], c.az[p - 1]) << "invert " << c.invert << " swap " << c.swap << " phase " << p;
    }
  }
}

TEST(PhasePatterns, IdleAndPhaseOneBytes) {
  Rig rig;
  rig.sys.mount.alt.phase = rig.sys.mount.az.phase = 1;
  drive::BuildPhasePatterns(rig.sys);
  EXPECT_EQ(drive::PhaseByte(rig.sys), 0x99);
  EXPECT_EQ(drive::IdleByte(rig.sys), 0x00);
  rig.sys.drive.invert_outputs = 1;
  drive::BuildPhasePatterns(rig.sys);
  EXPECT_EQ(drive::PhaseByte(rig.sys), 0x77);
  EXPECT_EQ(drive::IdleByte(rig.sys), 0xFF);
}

TEST(Steps, PhasesWrapBothWays) {
  struct Case {
    int phase, dir, want;
  } cases[] = {{8, +1, 1}, {1, -1, 8}, {4, +1, 5}, {4, -1, 3}};
  for (const auto& c : cases) {
    Rig rig;
    rig.WriteDataFiles();
    rig.PrepareDrive();
    rig.sys.mount.alt.phase = c.phase;
    rig.sys.mount.alt.dir = c.dir;
    drive::Step(rig.sys, Axis::Altitude);
    EXPECT_EQ(rig.sys.mount.alt.phase, c.want) << c.phase << " by " << c.dir;
    rig.sys.mount.az.phase = c.phase;
    rig.sys.mount.az.dir = c.dir;
    drive::Step(rig.sys, Axis::Azimuth);
    EXPECT_EQ(rig.sys.mount.az.phase, c.want) << c.phase << " by " << c.dir;
  }
}

// A full turn of each motor both ways, plain and inverting, swapped or not: every step
// arrives at the right motor as a neighbouring phase and none is lost.
TEST(Steps, SimulatedMotorsFollowEveryStep) {
  for (int invert : {0, 1}) {
    for (bool swap : {false, true}) {
      Rig rig;
      rig.WriteDataFiles();
      rig.PrepareDrive();
      rig.sys.drive.invert_outputs = invert;
      rig.sys.drive.swap_motors = swap;
      drive::BuildPhasePatterns(rig.sys);
      platform::SimulatedMount mount(rig.fake.clock);
      platform::Platform p{rig.fake.terminal, rig.fake.clock, rig.fake.tone, mount, rig.fake.files, rig.fake.listener};
      System sys(p);
      sys.drive = rig.sys.drive;
      sys.mount = rig.sys.mount;
      drive::Deenergise(sys);  // tells the simulator the outputs' polarity
      sys.mount.alt.dir = 1;
      for (int i = 0; i < 20; ++i) drive::Step(sys, Axis::Altitude);
      sys.mount.az.dir = -1;
      for (int i = 0; i < 13; ++i) drive::Step(sys, Axis::Azimuth);
      sys.mount.alt.dir = -1, sys.mount.az.dir = 1;
      for (int i = 0; i < 5; ++i) drive::StepBoth(sys);
      const auto& alt_motor = swap ? mount.low() : mount.high();
      const auto& az_motor = swap ? mount.high() : mount.low();
      // The first step energises both motors from the idle byte; the altitude motor's
      // rotor phase was unknown then, so that step is not counted.
      EXPECT_EQ(alt_motor.position, 19 - 5) << "invert " << invert << " swap " << swap;
      EXPECT_EQ(az_motor.position, -13 + 5) << "invert " << invert << " swap " << swap;
      EXPECT_EQ(alt_motor.lost_steps + az_motor.lost_steps, 0);
      EXPECT_EQ(alt_motor.bad_patterns + az_motor.bad_patterns, 0);
      EXPECT_EQ(mount.polarity(), invert ? platform::OutputPolarity::Inverting : platform::OutputPolarity::Plain);
    }
  }
}

// The delay between a write and the next, read from the fake clock's timestamps.
std::vector<std::int64_t> Intervals(const platform::SimulatedMount& mount) {
  std::vector<std::int64_t> out;
  const auto& w = mount.writes();
  for (std::size_t i = 1; i < w.size(); ++i) out.push_back(w[i].time_ns - w[i - 1].time_ns);
  return out;
}

TEST(Steps, DelayFollowsSlewModeAndStepBothChoosesByTrackDelays) {
  // Test setup: slew delays alt 10, az 12; track delays alt 30, az 40.
  struct Case {
    bool slew_mode;
    int alt_track, az_track;
    int want_units;
  } cases[] = {
      {false, 30, 40, 40},  // azimuth's track delay is larger: its delay
      {true, 30, 40, 12},   // in slew mode too the track delays decide: azimuth's slew delay
      {false, 40, 30, 40},  // altitude's is larger
      {true, 40, 30, 10},
      {false, 35, 35, 35},  // equal: the altitude's
      {true, 35, 35, 10},
  };
  for (const auto& c : cases) {
    Rig rig;
    rig.WriteDataFiles();
    rig.PrepareDrive();
    rig.sys.drive.alt.track_delay = c.alt_track;
    rig.sys.drive.az.track_delay = c.az_track;
    rig.sys.mount.slew_mode = c.slew_mode;
    drive::StepBoth(rig.sys);
    drive::StepBoth(rig.sys);
    auto iv = Intervals(rig.fake.mount);
    ASSERT_FALSE(iv.empty());
    EXPECT_EQ(iv.back(), c.want_units * drive::kDelayUnitNs)
        << "slew " << c.slew_mode << " track " << c.alt_track << "/" << c.az_track;
  }
  Rig rig;
  rig.WriteDataFiles();
  rig.PrepareDrive();
  rig.sys.mount.slew_mode = true;
  drive::Step(rig.sys, Axis::Altitude);
  drive::Step(rig.sys, Axis::Azimuth);
  rig.sys.mount.slew_mode = false;
  drive::Step(rig.sys, Axis::Altitude);
  drive::Step(rig.sys, Axis::Azimuth);
  auto iv = Intervals(rig.fake.mount);
  std::vector<std::int64_t> want = {10 * drive::kDelayUnitNs, 12 * drive::kDelayUnitNs, 30 * drive::kDelayUnitNs};
  EXPECT_EQ(std::vector<std::int64_t>(iv.end() - 3, iv.end()), want);
}

TEST(Steps, DelayCountsFromThePortWriteAndZeroReturnsAtOnce) {
  Rig rig;
  rig.WriteDataFiles();
  rig.PrepareDrive();
  drive::WritePort(rig.sys, 0x99);
  std::int64_t written = rig.fake.clock.MonotonicNanos();
  rig.fake.clock.Advance(300'000);  // bookkeeping after the write, 3 units' worth
  drive::StepDelay(rig.sys, 10);
  EXPECT_EQ(rig.fake.clock.MonotonicNanos() - written, 10 * drive::kDelayUnitNs);
  // Already late: no wait, and the next delay is not shortened to catch up.
  rig.fake.clock.Advance(5 * drive::kDelayUnitNs);
  std::int64_t before = rig.fake.clock.MonotonicNanos();
  drive::StepDelay(rig.sys, 3);
  EXPECT_EQ(rig.fake.clock.MonotonicNanos(), before);
  for (int n : {0, -5}) {
    std::int64_t t = rig.fake.clock.MonotonicNanos();
    drive::WritePort(rig.sys, 0x99);
    drive::StepDelay(rig.sys, n);
    EXPECT_EQ(rig.fake.clock.MonotonicNanos(), t);
  }
}

}  // namespace
}  // namespace altaz
