// A System whose moves run in the motion core's own thread on the real clock, as the
// program's do, on the simulated mount.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>

#include "core/system.h"
#include "platform/motion_thread.h"
#include "platform/simulated_mount.h"
#include "platform/system_clock.h"
#include "support/fake_platform.h"
#include "support/harness.h"

namespace altaz::testing {

// The port as the core writes it: on to the simulated mount, with a count the main
// thread may read while the core writes.
class CountingPort : public platform::PortBus {
 public:
  explicit CountingPort(platform::SimulatedMount& mount) : mount_(mount) {}
  void WriteData(int address, std::uint8_t value) override {
    mount_.WriteData(address, value);
    writes.fetch_add(1);
  }
  std::uint8_t ReadData(int address) override { return mount_.ReadData(address); }
  std::uint8_t ReadControl(int address) override { return mount_.ReadControl(address); }
  void WriteControl(int address, std::uint8_t value) override { mount_.WriteControl(address, value); }
  std::atomic<long> writes{0};

 private:
  platform::SimulatedMount& mount_;
};

// A keyboard on the real clock: its waits sleep (waking for the descriptors watched), and
// a Q shows up once the port has had `q_after` writes.
class RealTimeKeyboard : public platform::Terminal {
 public:
  explicit RealTimeKeyboard(const CountingPort& port) : port_(port) {}
  void Present(const platform::CellGrid&, const platform::CursorState&) override { ++presents; }
  bool KeyWaiting() override { return !q_taken_ && q_after > 0 && port_.writes.load() >= q_after; }
  std::uint8_t ReadKey() override {
    q_taken_ = true;
    return 'Q';
  }
  bool WaitForKey(std::int64_t deadline_ns, const platform::InputWatch& also) override;
  void Bell() override {}
  long q_after = 0;
  int presents = 0;

 private:
  const CountingPort& port_;
  bool q_taken_ = false;
};

// The data files (the test setup unless others are given), the drive prepared and the
// windings on; `lx200` is the planetarium endpoint's listener.
struct ThreadedRig {
  explicit ThreadedRig(const std::string& setup = kTestSetup, const std::string& position = kTestPosition,
                       platform::TcpListener& lx200 = platform::NoTcpListener());
  FakeClock tone_clock;
  FakeTone tone{tone_clock};
  platform::SystemClock clock{platform::MotionOptions{.realtime = false, .hold_wake_latency = false}};
  platform::SimulatedMount mount{clock, platform::OutputPolarity::Learn};
  CountingPort port{mount};
  RealTimeKeyboard keyboard{port};
  TempDir dir;
  platform::Files files{dir.path()};
  platform::RealMotionThread thread;
  platform::Platform platform;
  System sys{platform};
  std::size_t first = 0;  // the simulated mount's writes before the test's own
};

}  // namespace altaz::testing
