// One pass of a menu's wait: the clock pass with the Date & Times lines, then the RA/DEC
// lines from the mount's position. Only the cell grid is written; nothing reaches a
// terminal. The goal is well under 20 microseconds of CPU per pass.
#if __has_include(<benchmark/benchmark.h>)
#include <benchmark/benchmark.h>

#include "platform/system_clock.h"
#include "screen/screen.h"
#include "support/fake_platform.h"

namespace {

using altaz::System;

void SetScene(System& sys) {
  sys.site = {"Greenwich", 0, 0.0, 51.4778};
  sys.mount.alt.position = 30;
  sys.mount.az.position = 180;
  altaz::screen::RedrawScreen(sys);
}

// On the fake platform, the clock moving a millisecond per pass as a waiting menu's does.
void BM_MenuPassFakeClock(benchmark::State& state) {
  altaz::testing::FakePlatform fake;
  System sys{fake.platform};
  SetScene(sys);
  for (auto _ : state) {
    altaz::screen::ShowTimes(sys);
    altaz::screen::ShowRaDec(sys);
    fake.clock.Advance(1'000'000);
  }
  benchmark::DoNotOptimize(sys.sky.ra);
}
BENCHMARK(BM_MenuPassFakeClock);

// The same with the real clock, which reads the local time of the system (TZ honoured).
void BM_MenuPassSystemClock(benchmark::State& state) {
  altaz::testing::FakePlatform fake;
  altaz::platform::SystemClock clock;
  altaz::platform::Platform platform{fake.terminal, clock, fake.tone, fake.mount, fake.files, fake.listener};
  System sys{platform};
  SetScene(sys);
  for (auto _ : state) {
    altaz::screen::ShowTimes(sys);
    altaz::screen::ShowRaDec(sys);
  }
  benchmark::DoNotOptimize(sys.sky.ra);
}
BENCHMARK(BM_MenuPassSystemClock);

}  // namespace

BENCHMARK_MAIN();

#else
#include <cstdio>
int main() {
  std::puts("menu_pass: Google Benchmark is not installed (libbenchmark-dev); nothing measured");
  return 0;
}
#endif
