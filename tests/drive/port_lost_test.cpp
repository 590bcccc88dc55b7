// A port that goes away in the middle of a move (a GPIO chip removed): the move ends with
// the port's QuitRequest, and the counted position is where the motors are, so that the
// position saved next is true, whether the steps run in the caller's thread or the
// motion core's.
#include <gtest/gtest.h>
#include <unistd.h>

#include "core/system.h"
#include "drive/port_output.h"
#include "drive/slew.h"
#include "drive/track_step.h"
#include "platform/motion_thread.h"
#include "platform/system_clock.h"
#include "platform/terminal.h"
#include "support/harness.h"

namespace altaz {
namespace {

// The simulated mount behind a port that is lost at its `lose_at`th write: that write
// throws, as the GPIO port's does, and every later one goes nowhere.
class LosingPort : public platform::PortBus {
 public:
  explicit LosingPort(platform::SimulatedMount& mount) : mount_(mount) {}
  void WriteData(int address, std::uint8_t value) override {
    if (lost_) return;
    if (++writes_ == lose_at) {
      lost_ = true;
      throw platform::QuitRequest{"the port has gone"};
    }
    mount_.WriteData(address, value);
  }
  std::uint8_t ReadData(int address) override { return mount_.ReadData(address); }
  std::uint8_t ReadControl(int address) override { return mount_.ReadControl(address); }
  void WriteControl(int address, std::uint8_t value) override { mount_.WriteControl(address, value); }
  long writes() const { return writes_; }
  long lose_at = 0;

 private:
  platform::SimulatedMount& mount_;
  long writes_ = 0;
  bool lost_ = false;
};

// No keys, on the real clock.
class NoKeys : public platform::Terminal {
 public:
  void Present(const platform::CellGrid&, const platform::CursorState&) override {}
  bool KeyWaiting() override { return false; }
  std::uint8_t ReadKey() override { return 0; }
  bool WaitForKey(std::int64_t, const platform::InputWatch&) override {
    usleep(500);
    return false;
  }
  void Bell() override {}
};

struct LosingRig {
  explicit LosingRig(bool threaded)
      : platform{keys, clock, tone, port, files, platform::NoTcpListener(), platform::NoTcpListener(),
                 threaded ? static_cast<platform::MotionThread&>(thread) : platform::InlineMotionThread()} {
    testing::WriteDataFiles(dir);
    testing::PrepareDrive(sys);
    drive::Energise(sys);
    sys.mount.motors_off = false;
  }
  // Where the motors stand, from the simulated mount's own count (0.01 degree steps from
  // the test position 30/180).
  double MotorAlt() const { return 30 + mount.high().position * 0.01; }
  double MotorAz() const { return 180 + mount.low().position * 0.01; }

  testing::FakeClock tone_clock;
  testing::FakeTone tone{tone_clock};
  platform::SystemClock clock{platform::MotionOptions{.realtime = false, .hold_wake_latency = false}};
  platform::SimulatedMount mount{clock, platform::OutputPolarity::Learn};
  LosingPort port{mount};
  NoKeys keys;
  testing::TempDir dir;
  platform::Files files{dir.path()};
  platform::RealMotionThread thread;
  platform::Platform platform;
  System sys{platform};
};

TEST(PortLost, TheCountedPositionIsWhereTheMotorsStopped) {
  for (bool threaded : {false, true}) {
    for (bool tracking : {false, true}) {
      SCOPED_TRACE(std::string(threaded ? "in the core's thread, " : "in one thread, ") +
                   (tracking ? "tracking steps" : "a slew"));
      LosingRig r(threaded);
      r.port.lose_at = r.port.writes() + 60;
      if (tracking) drive::StartTrackingRun(r.sys.mount);
      r.sys.mount.alt.target = r.sys.mount.alt.position + 1.5;  // 150 steps up
      r.sys.mount.az.target = r.sys.mount.az.position - 0.8;    // 80 steps back
      EXPECT_THROW(tracking ? drive::TrackStep(r.sys) : static_cast<void>(drive::SlewMount(r.sys)),
                   platform::QuitRequest);
      EXPECT_NE(r.MotorAlt(), 30);  // it did move
      EXPECT_NEAR(r.sys.mount.alt.position, r.MotorAlt(), 1e-9);
      EXPECT_NEAR(r.sys.mount.az.position, r.MotorAz(), 1e-9);
    }
  }
}

}  // namespace
}  // namespace altaz
