// Step timing on the real clock, idle and under a load of its own: altitude steps at a
// slew delay of 10 units (1 ms) on the simulated port, and beside them, in a thread of
// their own with the same scheduling and timer slack, a plain clock_nanosleep to an
// absolute deadline 1 ms after its last wake-up. Prints, for each of idle and loaded,
// normal scheduling and real time, the p50 / p99 / max lateness of both and the
// program's p99 over the plain sleep's.
//
// The load is busy threads, twice the number of cores, for the loaded runs only, each
// stopping by itself after kLoadLimit even if the benchmark does not stop it.
//
// Motion holds /dev/cpu_dma_latency at 0 where the process may open it; the idle real-time
// run is made with and without the hold. Where cyclictest (rt-tests) is installed, each
// run is followed by cyclictest at the same interval, scheduling and hold (--laptop for
// none), under the same load, and the program's p99 is given over cyclictest's too.
//
// Goals: idle p99 <= 20 us under normal scheduling, <= 5 us under SCHED_FIFO; loaded under
// normal scheduling, p99 at most 1.0 x the plain sleep's; real time loaded p99 <= 5 us. No
// interval shorter than programmed.
//
// Usage: step_timing [STEPS] [--gpio CHIP:L0,...,L7]; with --gpio every step is also
// written to those GPIO lines (one bulk set), as on a mount driven from them.
#include "bench_support.h"

#include <pthread.h>
#include <sys/prctl.h>
#include <time.h>

#include <atomic>
#include <cstdlib>
#include <chrono>
#include <string>
#include <thread>

#include "drive/slew.h"
#include "platform/gpio_port.h"
#include "platform/libgpiod_chip.h"

namespace {

using altaz::bench::BenchRig;

int steps = 3000;  // per run; the first argument sets it
constexpr int kDelayUnits = 10;
constexpr std::int64_t kIntervalNs = kDelayUnits * altaz::drive::kDelayUnitNs;
constexpr auto kLoadLimit = std::chrono::seconds(120);

std::int64_t MonotonicNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return std::int64_t{ts.tv_sec} * 1'000'000'000 + ts.tv_nsec;
}

// Busy threads that keep every core wanted twice over.
class Load {
 public:
  explicit Load(unsigned threads) {
    const auto until = std::chrono::steady_clock::now() + kLoadLimit;
    for (unsigned i = 0; i < threads; ++i)
      threads_.emplace_back([this, until] {
        volatile std::uint64_t x = 0;
        while (!stop_.load(std::memory_order_relaxed) && std::chrono::steady_clock::now() < until)
          for (int k = 0; k < 10000; ++k) x = x + 1;
      });
  }
  ~Load() {
    stop_ = true;
    for (auto& t : threads_) t.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::vector<std::thread> threads_;
};

// The reference: sleeps to 1 ms after its last wake-up, as often as the steps run.
std::vector<double> PlainSleeper(int policy, const std::atomic<bool>& stop) {
  prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);
  if (policy == SCHED_FIFO) {
    sched_param param{};
    param.sched_priority = 10;
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
  }
  std::vector<double> late_us;
  std::int64_t last = MonotonicNs();
  while (!stop.load(std::memory_order_relaxed)) {
    std::int64_t deadline = last + kIntervalNs;
    timespec ts{static_cast<time_t>(deadline / 1'000'000'000), static_cast<long>(deadline % 1'000'000'000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
    last = MonotonicNs();
    late_us.push_back(static_cast<double>(last - deadline) / 1000.0);
  }
  return late_us;
}

struct Result {
  bool fifo = false;
  bool held = false;       // the wake-up latency was held
  double margin_us = 0;    // the step wait's margin as learnt by the end
  std::vector<double> program_us, plain_us;
  double shortest_ratio = 0;
};

altaz::platform::PortBus* real_port = nullptr;  // --gpio

struct Latencies {
  bool ran = false;
  std::vector<double> us;
};

// cyclictest's wake-up latencies at the benchmark's interval, from its histogram; not run
// where it is not installed.
Latencies Cyclictest(bool realtime, bool hold) {
  Latencies l;
  const std::string command = "cyclictest -q -m -i " + std::to_string(kIntervalNs / 1000) + " -l " +
                              std::to_string(steps) + " -h 5000 -p " + (realtime ? "10" : "0") +
                              (hold ? "" : " --laptop") + " 2>/dev/null";
  if (std::system("command -v cyclictest >/dev/null 2>&1") != 0) return l;
  FILE* out = popen(command.c_str(), "r");
  if (out == nullptr) return l;
  char line[256];
  while (std::fgets(line, sizeof line, out)) {
    unsigned long us = 0, count = 0;
    if (line[0] == '#') {
      if (std::sscanf(line, "# Histogram Overflows: %lu", &count) == 1) l.us.insert(l.us.end(), count, 5000.0);
      continue;
    }
    if (std::sscanf(line, "%lu %lu", &us, &count) == 2) l.us.insert(l.us.end(), count, static_cast<double>(us));
  }
  l.ran = pclose(out) == 0 && !l.us.empty();
  return l;
}

Result Measure(bool realtime, bool hold = true) {
  BenchRig rig(realtime, real_port, hold);
  auto& sys = rig.sys;
  sys.drive.alt.slew_delay = kDelayUnits;
  sys.mount.slew_mode = true;
  Result r;
  std::atomic<bool> stop{false};
  std::vector<double> plain;
  {
    altaz::drive::MotionScope motion(sys);
    r.fifo = altaz::bench::RunningRealTime();
    r.held = rig.clock->holding_wake_latency();
    std::thread reference([&] { plain = PlainSleeper(r.fifo ? SCHED_FIFO : SCHED_OTHER, stop); });
    for (int i = 0; i < steps; ++i) altaz::drive::Step(sys, altaz::Axis::Altitude);
    stop = true;
    reference.join();
  }
  r.margin_us = static_cast<double>(rig.clock->spin_margin_ns()) / 1000.0;
  const auto& t = rig.port.times;
  std::vector<double> ratio;
  for (std::size_t i = 1; i < t.size(); ++i) {
    double interval = static_cast<double>(t[i] - t[i - 1]);
    ratio.push_back(interval / static_cast<double>(kIntervalNs));
    r.program_us.push_back((interval - static_cast<double>(kIntervalNs)) / 1000.0);
  }
  r.shortest_ratio = altaz::bench::Min(ratio);
  r.plain_us = std::move(plain);
  return r;
}

void Print(const char* load, bool realtime, const Result& r, const Latencies& cyclic) {
  using altaz::bench::Quantile;
  using altaz::bench::Max;
  auto row = [](const char* what, const std::vector<double>& v) {
    std::printf("    %-22s p50 %8.1f   p99 %8.1f   max %8.1f us   (%zu)\n", what, Quantile(v, 0.5), Quantile(v, 0.99),
                Max(v), v.size());
  };
  std::printf("  %s, %s (%s), wake-up latency %s; spin margin learnt %.0f us:\n", load,
              realtime ? "real time asked for" : "normal scheduling", r.fifo ? "SCHED_FIFO" : "SCHED_OTHER",
              r.held ? "held at 0" : "not held", r.margin_us);
  row("program's step wait", r.program_us);
  row("plain clock_nanosleep", r.plain_us);
  if (cyclic.ran) row("cyclictest", cyclic.us);
  double reference = Quantile(r.plain_us, 0.99);
  std::printf("    p99 ratio program / plain %.2f", reference > 0 ? Quantile(r.program_us, 0.99) / reference : 0.0);
  if (cyclic.ran) {
    double c = Quantile(cyclic.us, 0.99);
    std::printf(", program / cyclictest %.2f", c > 0 ? Quantile(r.program_us, 0.99) / c : 0.0);
  }
  std::printf("; shortest interval / programmed %.4f\n", r.shortest_ratio);
}

}  // namespace

int main(int argc, char** argv) {
  std::unique_ptr<altaz::platform::GpioPortBus> gpio;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--gpio" && i + 1 < argc) {
      std::string error;
      auto lines = altaz::platform::ParseGpioLines(argv[++i], error);
      if (lines) gpio = altaz::platform::GpioPortBus::Open(altaz::platform::MakeLibgpiodChip(), *lines, error);
      if (!gpio) {
        std::fprintf(stderr, "step_timing: %s\n", error.c_str());
        return 1;
      }
      real_port = gpio.get();
    } else {
      steps = std::max(100, std::atoi(argv[i]));
    }
  }
  unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  std::printf("step_timing: %d steps at %d delay units (%lld us) on the simulated port%s%s, real clock; load %u busy "
              "threads\n",
              steps, kDelayUnits, static_cast<long long>(kIntervalNs / 1000), gpio ? " and " : "",
              gpio ? gpio->description().c_str() : "", 2 * cores);
  struct Run {
    bool realtime, hold;
  };
  for (const Run& run : {Run{false, true}, Run{true, true}, Run{true, false}}) {
    const Result r = Measure(run.realtime, run.hold);
    Print("idle", run.realtime, r, Cyclictest(r.fifo, r.held));
  }
  {
    Load load(2 * cores);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    for (bool realtime : {false, true}) {
      const Result r = Measure(realtime);
      Print("loaded", realtime, r, Cyclictest(r.fifo, r.held));
    }
  }
  return 0;
}
