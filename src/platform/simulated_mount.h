// A drop-in stand-in for the mount on LPT1: it answers the port search, decodes every
// data byte into the two motors' half-steps and knows where the motors truly are.
//
// NOT real hardware: nothing written here reaches any device.
#pragma once
#include <cstdint>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/port.h"

namespace altaz::platform {

// How fast a loaded motor can follow its steps, in half-steps per second; 0 for no limit
// (the default: every step is followed, whatever its timing).
//
//   pull_in   the largest jump in step rate the rotor follows at once: it can start from
//             rest, stop, or reverse only at rates up to this
//   pull_out  the fastest it runs at all, however gently it got there
//
// The rotor's rate is that of its last interval (half-steps per second, signed by the
// direction; 0 at rest). A step after an interval dt sets the new rate r = 1/dt, and the
// rotor misses the field, a lost step, when
//   - r is above pull_out;
//   - the step reverses the motor while the old or the new rate is above pull_in;
//   - otherwise the rate changes by more than pull_in (a start from rest is a jump from
//     0, so its first interval must be 1/pull_in or longer).
// A rotor whose next step does not come in time to keep the change within pull_in has
// stopped too abruptly: it is judged lost at the first write after that moment, or when
// its windings go off while it turns faster than pull_in, or when a reader looks
// (high(), low()).
// A step the rotor misses leaves it where it was (and at rest); a stop it cannot make
// carries it on by one half-step. Either is one lost step: the phases the port log
// decodes to go on as the program wrote them, and the rotor's position differs from
// that count by the steps lost.
struct MotorLimits {
  double pull_in = 0;
  double pull_out = 0;
};

// The rates of a --sim-pull-in or --sim-pull-out option: "400" for both motors, or
// "alt=400,az=300" (either part alone leaves the other motor unlimited). alt names the
// motor on bits 4-7, az the one on bits 0-3. A rate must be a number above 0. On a bad
// text, nullopt and `error` says what is wrong.
struct AxisRates {
  double alt = 0;
  double az = 0;
};
std::optional<AxisRates> ParseAxisRates(const std::string& text, std::string& error);

// The motor on one half of the data byte as the simulator sees it.
struct SimulatedMotor {
  int phase = 0;          // 1..8 while energised, 0 while all windings are off
  int last_phase = 0;     // the phase it holds (kept while off, as a real rotor does)
  long position = 0;      // net half-steps the rotor truly moved, + for a rising phase index
  long steps_up = 0;      // half-steps made towards a higher phase index
  long steps_down = 0;    // half-steps made towards a lower phase index
  long lost_steps = 0;    // faults: energised phase changes that were not to a neighbour,
                          // and steps the rotor could not follow (MotorLimits)
  long bad_patterns = 0;  // nibbles that are neither a phase nor all-off

  MotorLimits limits;
  std::int64_t last_step_ns = 0;  // monotonic time of the last step; 0 before any
  double rate = 0;                // half-steps per second of the last interval, signed; 0 at rest
};

// The number the port log decodes to: the steps the program commanded.
inline long CommandedPosition(const SimulatedMotor& m) { return m.steps_up - m.steps_down; }

struct PortWrite {
  std::int64_t time_ns;  // monotonic time of the write
  std::uint8_t value;
};

enum class OutputPolarity {
  Learn,      // take it from the first idle byte written after the search: 0x00 or 0xFF
  Plain,      // driver transistors on for a 1 bit
  Inverting,  // driver transistors on for a 0 bit
};

class SimulatedMount : public PortBus {
 public:
  explicit SimulatedMount(Clock& clock, OutputPolarity polarity = OutputPolarity::Learn);
  // One line per data-register write: monotonic seconds with 6 decimals, a blank, the
  // byte as two hex digits. False when the file cannot be created.
  bool OpenLog(const std::string& path);

  void WriteData(int address, std::uint8_t value) override;
  std::uint8_t ReadData(int address) override;
  std::uint8_t ReadControl(int address) override;
  void WriteControl(int address, std::uint8_t value) override;
  // Told when the program ends: steps the simulated motors lost, if any, and how far
  // each rotor then stands from the count the port log decodes to.
  std::vector<std::string> Problems() const override;
  bool LostSteps(long& high, long& low) const override {
    high = high_.lost_steps;
    low = low_.lost_steps;
    return true;
  }

  // The limits of the motor wired to bits 4-7 and of the one wired to bits 0-3.
  void set_limits(const MotorLimits& high, const MotorLimits& low) {
    high_.limits = high;
    low_.limits = low;
  }

  // The motor wired to bits 4-7 and the one wired to bits 0-3, with a stop that is
  // overdue by now judged first.
  const SimulatedMotor& high() const;
  const SimulatedMotor& low() const;
  const std::vector<PortWrite>& writes() const { return writes_; }
  std::uint8_t data() const { return data_; }
  std::uint8_t control() const { return control_; }
  std::optional<OutputPolarity> polarity() const;
  // Keep the trace of writes in memory for a test that reads writes(). Off by default,
  // so a run of hours under --simulate stays flat in memory (the port log streams to
  // its file instead).
  void set_keep_writes(bool keep) { keep_writes_ = keep; }

 private:
  void Decode(std::uint8_t value);
  static void Move(SimulatedMotor& motor, int nibble, bool inverting, std::int64_t now);
  static void JudgeStop(SimulatedMotor& motor, std::int64_t now);
  static void Follow(SimulatedMotor& motor, int dir, std::int64_t now);

  Clock& clock_;
  OutputPolarity polarity_;
  bool polarity_known_;
  std::uint8_t data_ = 0x00;
  std::uint8_t control_ = 0x0C;  // as a PC port after reset: select-in and init high
  mutable SimulatedMotor high_;
  mutable SimulatedMotor low_;
  std::vector<PortWrite> writes_;
  bool keep_writes_ = false;
  std::unique_ptr<std::ofstream> log_;
};

}  // namespace altaz::platform
