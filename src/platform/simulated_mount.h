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

// The motor on one half of the data byte as the simulator sees it.
struct SimulatedMotor {
  int phase = 0;          // 1..8 while energised, 0 while all windings are off
  int last_phase = 0;     // the phase it holds (kept while off, as a real rotor does)
  long position = 0;      // net half-steps, + for a rising phase index
  long steps_up = 0;      // half-steps made towards a higher phase index
  long steps_down = 0;    // half-steps made towards a lower phase index
  long lost_steps = 0;    // energised phase changes that were not to a neighbour
  long bad_patterns = 0;  // nibbles that are neither a phase nor all-off
};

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

  // The motor wired to bits 4-7 and the one wired to bits 0-3.
  const SimulatedMotor& high() const { return high_; }
  const SimulatedMotor& low() const { return low_; }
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
  static void Move(SimulatedMotor& motor, int nibble, bool inverting);

  Clock& clock_;
  OutputPolarity polarity_;
  bool polarity_known_;
  std::uint8_t data_ = 0x00;
  std::uint8_t control_ = 0x0C;  // as a PC port after reset: select-in and init high
  SimulatedMotor high_;
  SimulatedMotor low_;
  std::vector<PortWrite> writes_;
  bool keep_writes_ = false;
  std::unique_ptr<std::ofstream> log_;
};

}  // namespace altaz::platform
