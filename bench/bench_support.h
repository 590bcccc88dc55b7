// What the drive benchmarks share: a System on the real monotonic clock with the
// simulated mount on LPT1 (and the fake screen and keyboard, which stand in for the
// terminal), the write times of the port as the step delays count them, and the
// statistics they print.
#pragma once
#include <sched.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/setup_files.h"
#include "core/system.h"
#include "drive/port_output.h"
#include "platform/posix_tcp_listener.h"
#include "platform/simulated_mount.h"
#include "platform/system_clock.h"
#include "screen/slew_screen.h"
#include "support/fake_platform.h"
#include "support/harness.h"

namespace altaz::bench {

// Passes every write on to the simulated mount (and to a real port beside it, when one
// is given) and keeps the time the drive took for it, the moment its step delay counts
// from.
class TimedPort : public platform::PortBus {
 public:
  TimedPort(platform::SimulatedMount& mount, const System*& sys) : mount_(mount), sys_(sys) {}
  void WriteData(int address, std::uint8_t value) override {
    if (sys_) times.push_back(sys_->mount.last_write_ns);
    if (real) real->WriteData(address, value);
    mount_.WriteData(address, value);
  }
  std::uint8_t ReadData(int address) override { return mount_.ReadData(address); }
  std::uint8_t ReadControl(int address) override { return mount_.ReadControl(address); }
  void WriteControl(int address, std::uint8_t value) override { mount_.WriteControl(address, value); }
  std::vector<std::int64_t> times;
  platform::PortBus* real = nullptr;

 private:
  platform::SimulatedMount& mount_;
  const System*& sys_;
};

struct BenchRig {
  // Motion at real time or left at the normal scheduling, with or without the wake-up
  // latency held, to compare.
  explicit BenchRig(bool realtime, platform::PortBus* real_port = nullptr, bool hold_wake_latency = true)
      : clock(std::make_unique<platform::SystemClock>(
            platform::MotionOptions{.realtime = realtime, .hold_wake_latency = hold_wake_latency})) {
    port.real = real_port;
    sys.motion_display = &screen::MotionScreen();  // the slews draw their screen, as the program's do
    mount.set_keep_writes(false);
    testing::WriteDataFiles(dir);
    testing::PrepareDrive(sys);  // its idle byte tells the simulated mount the polarity
    drive::Energise(sys);
    sys.mount.motors_off = false;
    sys_seen = &sys;
    port.times.clear();
  }

  testing::FakeClock screen_clock;  // only paces the fake terminal's idle polls
  testing::FakeTerminal terminal{screen_clock};
  testing::FakeTone tone{screen_clock};
  std::unique_ptr<platform::SystemClock> clock;
  platform::SimulatedMount mount{*clock};
  const System* sys_seen = nullptr;
  TimedPort port{mount, sys_seen};
  testing::TempDir dir;
  platform::Files files{dir.path()};
  testing::FakeTcpListener listener{*clock};
  platform::Platform platform{terminal, *clock, tone, port, files, listener};
  System sys{platform};
};

// True when the calling thread runs under SCHED_FIFO now.
inline bool RunningRealTime() { return sched_getscheduler(0) == SCHED_FIFO; }

// The value at fraction q (0..1) of the sorted values.
inline double Quantile(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  std::size_t i = static_cast<std::size_t>(q * static_cast<double>(v.size() - 1) + 0.5);
  return v[std::min(i, v.size() - 1)];
}

inline double Max(const std::vector<double>& v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }
inline double Min(const std::vector<double>& v) { return v.empty() ? 0 : *std::min_element(v.begin(), v.end()); }

// Sends the whole text on a connected socket; false if it could not.
inline bool SendAll(int fd, const std::string& text) {
  return ::send(fd, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
}

// A loopback port free at this moment, for a run to listen on; nothing when none could be
// had (`error` says why).
inline std::optional<int> FreeLoopbackPort(std::string& error) {
  platform::PosixTcpListener probe("127.0.0.1:0");
  if (!probe.Open({}, error)) return std::nullopt;
  return probe.BoundPort();
}

}  // namespace altaz::bench
