// The step wait's policy on a scripted clock: spin while spins run whole, plain sleeps
// for a doubling back-off once they are cut often, a margin learnt from how late the
// sleeps wake, never a return before the deadline.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/spin_wait.h"

namespace altaz {
namespace {

using platform::SpinWait;

// Time moves 1 us per read; a sleep ends `wake_late_ns` after its target; `cut_ns` is
// added once to the second read after a sleep, inside the spin (a preemption).
struct ScriptedClock {
  std::int64_t t = 1'000'000'000;
  std::int64_t wake_late_ns = 30'000;
  std::int64_t cut_ns = 0;
  bool in_spin = false;
  int reads_after_sleep = 0;
  std::int64_t last_sleep_target = 0;
  std::int64_t last_deadline = 0;
  int sleeps = 0;

  std::int64_t Now() {
    t += 1'000;
    if (in_spin && ++reads_after_sleep == 2 && cut_ns > 0) t += cut_ns, cut_ns = 0;
    return t;
  }
  void SleepUntil(std::int64_t target) {
    ++sleeps;
    last_sleep_target = target;
    t = target + wake_late_ns;
    in_spin = true;
    reads_after_sleep = 0;
  }
  // One wait 1 ms from now; returns how late it returned.
  std::int64_t WaitOne(SpinWait& w, bool realtime = false) {
    std::int64_t deadline = t + 1'000'000;
    last_deadline = deadline;
    in_spin = false;
    w.Wait(deadline, [this] { return Now(); }, [this](std::int64_t x) { SleepUntil(x); }, realtime);
    EXPECT_GE(t, deadline) << "returned before the deadline";
    return t - deadline;
  }
};

TEST(SpinWait, SpinsWhileSpinsRunWholeAndReturnsOnTime) {
  ScriptedClock c;
  SpinWait w;
  for (int i = 0; i < 100; ++i) {
    EXPECT_LE(c.WaitOne(w), 1'000);
    ASSERT_TRUE(w.spinning());
    EXPECT_EQ(c.last_sleep_target, c.last_deadline - SpinWait::kMinMarginNs);
  }
  EXPECT_EQ(w.cut_spins(), 0);
}

TEST(SpinWait, FrequentCutsGivePlainSleepsForADoublingBackOff) {
  ScriptedClock c;
  SpinWait w;
  auto cut = [&] {
    c.cut_ns = 3'000'000;
    EXPECT_GT(c.WaitOne(w), 2'000'000);
  };
  // Cuts further apart than the window allows are left alone.
  for (int i = 0; i < 10; ++i) {
    cut();
    for (long k = 0; k < SpinWait::kCutWindow / (SpinWait::kCutsToSwitch - 1); ++k) c.WaitOne(w);
    ASSERT_TRUE(w.spinning()) << "cut " << i;
  }
  for (long k = 0; k < SpinWait::kCutWindow; ++k) c.WaitOne(w);
  for (int i = 0; i < SpinWait::kCutsToSwitch - 1; ++i) cut(), c.WaitOne(w);
  ASSERT_TRUE(w.spinning());
  cut();
  ASSERT_FALSE(w.spinning()) << "cuts close together switch to plain sleeps";
  // Plain sleeps to the deadline itself, as a thread that only sleeps.
  for (long i = 0; i < SpinWait::kFirstBackOff; ++i) {
    ASSERT_FALSE(w.spinning()) << i;
    std::int64_t late = c.WaitOne(w);
    EXPECT_EQ(c.last_sleep_target, c.last_deadline);
    EXPECT_EQ(late, c.wake_late_ns) << "a plain sleep returns as the sleep does";
  }
  EXPECT_TRUE(w.spinning()) << "the spin is tried again after the back-off";
  cut();
  long plain = 0;
  while (!w.spinning()) c.WaitOne(w), ++plain;
  EXPECT_EQ(plain, 2 * SpinWait::kFirstBackOff) << "a cut probe doubles the back-off at once";
  // A long run of whole spins forgives the past cuts.
  for (long i = 0; i < SpinWait::kWholeSpinsToForgive; ++i) c.WaitOne(w);
  EXPECT_EQ(w.back_off(), SpinWait::kFirstBackOff);
  cut();
  EXPECT_TRUE(w.spinning());
}

TEST(SpinWait, LateWakesCountAsCutsAndRealTimeKeepsTheSpin) {
  ScriptedClock ordinary;
  ordinary.wake_late_ns = 400'000;  // after the deadline, but by less than a time slice
  SpinWait calm;
  for (int i = 0; i < 2 * SpinWait::kCutsToSwitch; ++i) ordinary.WaitOne(calm);
  EXPECT_TRUE(calm.spinning());
  EXPECT_EQ(calm.cut_spins(), 0);

  ScriptedClock late_wake;
  late_wake.wake_late_ns = 3'000'000;  // a time slice late: the spin never began in time
  SpinWait w;
  for (int i = 1; i < SpinWait::kCutsToSwitch; ++i) late_wake.WaitOne(w);
  EXPECT_TRUE(w.spinning());
  late_wake.WaitOne(w);
  EXPECT_FALSE(w.spinning());
  EXPECT_EQ(w.cut_spins(), SpinWait::kCutsToSwitch);

  ScriptedClock rt;
  SpinWait fifo;
  for (int i = 0; i < 2 * SpinWait::kCutsToSwitch; ++i) {
    rt.cut_ns = 3'000'000;
    rt.WaitOne(fifo, true);
    EXPECT_TRUE(fifo.spinning());
  }
}

// The margin follows the sleeps' 99th percentile plus the guard, within its bounds: after
// the first learning waits the spin begins before the deadline and steps come on time.
TEST(SpinWait, TheMarginIsLearntFromHowLateTheSleepsWake) {
  struct Case {
    std::int64_t wake_late_ns;
    std::int64_t want_margin_ns;  // the read after the wake adds 1 us to each
  } cases[] = {
      {30'000, SpinWait::kMinMarginNs},
      {150'000, 152'000 + SpinWait::kMarginGuardNs},
      {420'000, 422'000 + SpinWait::kMarginGuardNs},
      {900'000, SpinWait::kMaxMarginNs},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.wake_late_ns);
    ScriptedClock c;
    c.wake_late_ns = k.wake_late_ns;
    SpinWait w;
    for (int i = 0; i < SpinWait::kWakeWindow; ++i) c.WaitOne(w, true);
    EXPECT_EQ(w.margin_ns(), k.want_margin_ns);
    const std::int64_t late = c.WaitOne(w, true);
    if (k.wake_late_ns + 1'000 + SpinWait::kMarginGuardNs <= SpinWait::kMaxMarginNs) {
      EXPECT_LE(late, 1'000) << "spun from before the deadline";
    }
  }

  // A few late wakes (under 1 %) leave the margin where the rest put it; a slower
  // machine's wakes raise it and a faster one's bring it back down.
  ScriptedClock c;
  SpinWait w;
  for (int i = 0; i < SpinWait::kWakeWindow; ++i) {
    c.wake_late_ns = i % 128 == 0 ? 400'000 : 30'000;
    c.WaitOne(w, true);
  }
  EXPECT_EQ(w.margin_ns(), SpinWait::kMinMarginNs);
  c.wake_late_ns = 200'000;
  for (int i = 0; i < SpinWait::kWakeWindow; ++i) c.WaitOne(w, true);
  EXPECT_EQ(w.margin_ns(), 202'000 + SpinWait::kMarginGuardNs);
  c.wake_late_ns = 30'000;
  for (int i = 0; i < SpinWait::kWakeWindow; ++i) c.WaitOne(w, true);
  EXPECT_EQ(w.margin_ns(), SpinWait::kMinMarginNs);
}

}  // namespace
}  // namespace altaz
