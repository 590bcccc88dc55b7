#include "drive/port_output.h"

#include <algorithm>
#include <utility>

#include "core/setup_files.h"
#include "drive/motion_core.h"

namespace altaz::drive {

namespace {

int Wrapped(int phase) {
  if (phase > 8) return 1;
  if (phase < 1) return 8;
  return phase;
}

// The delay after a step of the axis: its slew or its track delay.
int DelayOf(const System& sys, Axis axis) {
  const AxisSetup& a = sys.drive.at(axis);
  return sys.mount.slew_mode ? a.slew_delay : a.track_delay;
}

// The step's delay of n units, with the caller's work done first inside it. A step
// without such work only waits.
void DelayWithWork(System& sys, int n, const DuringDelay& during_delay) {
  if (during_delay) {
    // A step the core makes in its own thread leaves the field to the main thread, which
    // tells its watch by it how long to serve.
    if (!(sys.platform.motion.threaded() && sys.motion.moving()))
      sys.mount.step_delay_end_ns = sys.mount.last_write_ns + std::int64_t{std::max(n, 0)} * kDelayUnitNs;
    during_delay();
  }
  StepDelay(sys, n);
}

// The write of a step that takes the motors to new phases. When the write fails (the
// port has gone), the phases stay those the motors hold, so the saved position and its
// phases still agree.
void WriteStep(System& sys, int alt_phase, int az_phase) {
  const int alt_before = sys.mount.alt.phase;
  const int az_before = sys.mount.az.phase;
  sys.mount.alt.phase = alt_phase;
  sys.mount.az.phase = az_phase;
  try {
    WritePort(sys, PhaseByte(sys));
  } catch (...) {
    sys.mount.alt.phase = alt_before;
    sys.mount.az.phase = az_before;
    throw;
  }
}

}  // namespace

void BuildPhasePatterns(System& sys) {
  const std::uint8_t* table = sys.drive.invert_outputs == 1 ? kInvertingPhases : kPlainPhases;
  auto& high = sys.drive.at(sys.drive.swap_motors ? Axis::Azimuth : Axis::Altitude).pattern;
  auto& low = sys.drive.at(sys.drive.swap_motors ? Axis::Altitude : Axis::Azimuth).pattern;
  high[0] = low[0] = 0;
  for (int phase = 1; phase <= 8; ++phase) {
    high[phase] = static_cast<std::uint8_t>(table[phase] << 4);
    low[phase] = table[phase];
  }
}

std::uint8_t IdleByte(const System& sys) { return sys.drive.invert_outputs == 1 ? 0xFF : 0x00; }

std::uint8_t PhaseByte(const System& sys) {
  return static_cast<std::uint8_t>(sys.drive.alt.pattern[sys.mount.alt.phase] | sys.drive.az.pattern[sys.mount.az.phase]);
}

namespace {

void WriteNow(System& sys, std::uint8_t value) {
  sys.mount.last_write_ns = sys.platform.clock.MonotonicNanos();
  sys.platform.port.WriteData(sys.drive.port_address, value);
  long high = 0, low = 0;
  if (sys.platform.port.LostSteps(high, low)) {
    if (sys.drive.swap_motors) std::swap(high, low);
    sys.motion.PublishLost(high, low);
  }
}

// The main thread's side of a single write handed to the core: nothing to do but wait.
class WriteWait : public MoveService {
 public:
  explicit WriteWait(System& sys) : sys_(sys) {}
  void Pass(int) override { sys_.platform.motion.WaitForEnd(sys_.platform.clock.MonotonicNanos() + 100'000'000); }

 private:
  System& sys_;
};

}  // namespace

void WritePort(System& sys, std::uint8_t value) {
  // The motion core is the one writer of the port: a write the main thread asks for while
  // the core is idle (the windings switched, a step by hand) is made by the core's thread.
  // A thread in motion of its own writes its steps itself, so that no hand-over comes
  // between a step's delay and its write (every stepping run is now the core's).
  if (sys.platform.motion.threaded() && !sys.motion.moving() && !sys.platform.clock.InMotion()) {
    WriteWait wait(sys);
    RunMove(sys, core::MotionActivity::kRunning, wait, [&sys, value](MoveHooks) { WriteNow(sys, value); });
    return;
  }
  WriteNow(sys, value);
}

void Energise(System& sys) { WritePort(sys, PhaseByte(sys)); }
void Deenergise(System& sys) { WritePort(sys, IdleByte(sys)); }

void Step(System& sys, Axis axis, const DuringDelay& during_delay) {
  core::MarkMoveBegun(sys);  // before the write, so the step's timing starts after it
  int alt_phase = sys.mount.alt.phase;
  int az_phase = sys.mount.az.phase;
  int& phase = axis == Axis::Altitude ? alt_phase : az_phase;
  phase = Wrapped(phase + sys.mount.at(axis).dir);
  WriteStep(sys, alt_phase, az_phase);
  DelayWithWork(sys, DelayOf(sys, axis), during_delay);
}

void StepBoth(System& sys, const DuringDelay& during_delay) {
  core::MarkMoveBegun(sys);  // before the write, so the step's timing starts after it
  WriteStep(sys, Wrapped(sys.mount.alt.phase + sys.mount.alt.dir), Wrapped(sys.mount.az.phase + sys.mount.az.dir));
  // The track delays decide which axis sets the pace, in slew mode as well.
  const Axis pace = sys.drive.az.track_delay > sys.drive.alt.track_delay ? Axis::Azimuth : Axis::Altitude;
  DelayWithWork(sys, DelayOf(sys, pace), during_delay);
}

void StepDelay(System& sys, int n) {
  if (n <= 0) return;
  sys.platform.clock.WaitUntil(sys.mount.last_write_ns + n * kDelayUnitNs);
}

PortsAnswering ProbePrinterPorts(System& sys) {
  PortsAnswering answered{};
  for (int i = 1; i <= 3; ++i) {
    const int address = sys.drive.lpt_addresses[i];
    sys.platform.port.WriteData(address, kTestByte);
    answered[i] = PortAnswers(sys, i);
  }
  return answered;
}

bool PortAnswers(System& sys, int lpt) {
  return sys.platform.port.ReadData(sys.drive.lpt_addresses[lpt]) == kTestByte;
}

}  // namespace altaz::drive
