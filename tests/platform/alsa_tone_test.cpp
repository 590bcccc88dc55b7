// The ALSA speaker keeps a tone's length by the clock, with or without a sound device.
#include <gtest/gtest.h>

#include "platform/alsa_tone.h"
#include "support/fake_platform.h"

namespace altaz::platform {
namespace {

TEST(AlsaTone, EveryToneTakesExactlyItsTime) {
  testing::FakeClock clock;
  AlsaTone tone(clock);
  struct Case {
    int hertz, milliseconds;
    std::int64_t want_ns;
  } cases[] = {
      {523, 500, 500'000'000}, {1046, 50, 50'000'000}, {1975, 200, 200'000'000},
      {0, 30, 30'000'000},  // no pitch: silence for the time
      {523, 0, 0},          {523, -5, 0},
  };
  for (const auto& c : cases) {
    std::int64_t start = clock.MonotonicNanos();
    tone.Play(c.hertz, c.milliseconds);
    EXPECT_EQ(clock.MonotonicNanos() - start, c.want_ns) << c.hertz << " Hz, " << c.milliseconds << " ms";
  }
}

}  // namespace
}  // namespace altaz::platform
