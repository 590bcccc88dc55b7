// The real clock's motion scope: the wake-up latency is held only while motion lasts, and
// only where it is asked for. Real scheduling is left alone here.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>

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

// The program's time is universal time plus the site's zone, whatever the machine's zone
// (TZ) is; TZ is only reported.
TEST(SystemClock, ShowsTheSitesLocalTimeWhateverTzSays) {
  const char* old = std::getenv("TZ");
  const std::string saved = old ? old : "";
  struct Case {
    const char* tz;
    int site_zone;
    long machine_seconds;
  } cases[] = {{"UTC0", 10, 0}, {"AEST-10", 10, 36000}, {"EST5", 10, -18000}, {"UTC0", -5, 0}, {"IST-5:30", 0, 19800}};
  for (const auto& c : cases) {
    setenv("TZ", c.tz, 1);
    tzset();
    SystemClock clock(MotionOptions{.realtime = false, .hold_wake_latency = false});
    clock.SetZone(c.site_zone);
    // Read twice around the system's own clock so a change of second between them is seen
    // (the precise clock: time() may be a tick behind what the program reads).
    const auto realtime_seconds = [] {
      timespec ts{};
      clock_gettime(CLOCK_REALTIME, &ts);
      return ts.tv_sec;
    };
    for (int attempt = 0; attempt < 3; ++attempt) {
      const time_t before = realtime_seconds();
      const auto now = clock.Now();
      if (realtime_seconds() != before) continue;
      const time_t site = before + c.site_zone * 3600L;
      struct tm want {};
      gmtime_r(&site, &want);
      EXPECT_EQ(now.year, want.tm_year + 1900) << c.tz;
      EXPECT_EQ(now.day, want.tm_mday) << c.tz;
      EXPECT_EQ(now.hour, want.tm_hour) << c.tz << " site zone " << c.site_zone;
      EXPECT_EQ(now.minute, want.tm_min) << c.tz;
      EXPECT_EQ(now.second, want.tm_sec) << c.tz;
      break;
    }
    EXPECT_EQ(clock.MachineZoneSeconds(), c.machine_seconds) << c.tz;
    // The program's own setting is kept against the site's time, and moves with the zone.
    ASSERT_TRUE(clock.SetTime(12, 0, 0, 0));
    EXPECT_EQ(clock.Now().hour, 12) << c.tz;
    clock.SetZone(c.site_zone + 1);
    EXPECT_EQ(clock.Now().hour, 13) << c.tz << ": a site an hour further East";
  }
  if (old) setenv("TZ", saved.c_str(), 1); else unsetenv("TZ");
  tzset();
}

}  // namespace
}  // namespace altaz
