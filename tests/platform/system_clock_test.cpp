// The real clock's motion scope: the wake-up latency is held only while motion lasts, and
// only where it is asked for. Real scheduling is left alone here.
#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/system_clock.h"

namespace altaz {
namespace {

using platform::MotionOptions;
using platform::SystemClock;

TEST(SystemClock, HoldsTheWakeLatencyWhileMotionLastsAndNoLonger) {
  if (access("/dev/cpu_dma_latency", W_OK) != 0) GTEST_SKIP() << "/dev/cpu_dma_latency cannot be written here";
  SystemClock clock(MotionOptions{.realtime = false});
  EXPECT_FALSE(clock.holding_wake_latency());
  clock.BeginMotion();
  EXPECT_TRUE(clock.holding_wake_latency());
  clock.BeginMotion();  // a scope inside another
  clock.EndMotion();
  EXPECT_TRUE(clock.holding_wake_latency()) << "released before the outer scope ended";
  clock.EndMotion();
  EXPECT_FALSE(clock.holding_wake_latency());
  clock.EndMotion();  // one too many changes nothing
  EXPECT_FALSE(clock.holding_wake_latency());

  SystemClock without(MotionOptions{.realtime = false, .hold_wake_latency = false});
  without.BeginMotion();
  EXPECT_FALSE(without.holding_wake_latency());
  without.EndMotion();
}

}  // namespace
}  // namespace altaz
