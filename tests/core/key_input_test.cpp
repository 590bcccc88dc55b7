// Whole key presses: an extended key is one press of two codes. The waits of screens that
// only show the clock, and the moments they wake for.
#include <gtest/gtest.h>

#include "core/key_input.h"
#include "support/harness.h"

namespace altaz {
namespace {

TEST(KeyInput, AnExtendedKeyIsReadWholeAndKeyKeepsItsZero) {
  testing::Rig rig;
  auto& term = rig.fake.terminal;
  term.PressExtended(67);  // F9: its second code is the letter 'C'
  term.Type("q");
  rig.sys.key = 'x';

  core::KeyPress f9 = core::ReadKeyIntoKey(rig.sys);
  EXPECT_TRUE(f9.extended());
  EXPECT_EQ(f9.second, 67);
  EXPECT_EQ(rig.sys.key, 0) << "the second code must never stand in key as a plain 'C'";

  core::KeyPress q = core::ReadWholeKey(rig.sys.console);
  EXPECT_FALSE(q.extended());
  EXPECT_EQ(q.code, 'q');
  EXPECT_EQ(q.second, 0);
  EXPECT_EQ(rig.sys.key, 0) << "ReadWholeKey leaves key alone";
}

// The fake clock starts on a whole second; the clock is read 3.7 ms into its hundredth.
TEST(KeyInput, TheClockIsWaitedForToTheHundredthItShows) {
  testing::Rig rig;
  auto& clock = rig.fake.clock;
  const std::int64_t second = clock.MonotonicNanos();
  clock.Advance(23'700'000);  // the reading is 0.02 s
  const std::int64_t read_ns = clock.MonotonicNanos();
  constexpr double kHundredth = 0.01 / 3600;  // hours
  struct Case {
    double hundredths;          // ahead of the reading
    std::int64_t want_after_ns;  // after the whole second; -1: never
  } cases[] = {
      {5, 70'000'000},    // the reading 0.07 s begins at 70 ms, not 3.7 ms later
      {4.2, 70'000'000},  // up to the next hundredth
      {0, 30'000'000},    // reached already by the reading, which may be cut: the next one
      {1e-9, 30'000'000},
      {-0.5, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hundredths);
    const std::int64_t at = core::WhenClockReaches(rig.sys, read_ns, c.hundredths * kHundredth);
    if (c.want_after_ns < 0) {
      EXPECT_EQ(at, core::kNoDeadline);
    } else {
      EXPECT_EQ(at - second, c.want_after_ns);
    }
  }
  // A sum of hours that lands on a hundredth by rounding alone still lands on it.
  const double time = 12 + 1 / 60.0 + 3 / 3600.0, reading = 12 + 1 / 60.0 + 2.9 / 3600.0;
  EXPECT_EQ(core::WhenClockReaches(rig.sys, read_ns, time - reading) - second, 30'000'000 + 90'000'000);
}

}  // namespace
}  // namespace altaz
