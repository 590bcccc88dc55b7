#include "platform/simulated_mount.h"

#include <cstdio>
#include <cstdlib>

namespace altaz::platform {

namespace {

// The half-step sequences the drive electronics understand, phases 1..8.
constexpr std::uint8_t kPlainPhases[8] = {0x9, 0x8, 0xA, 0x2, 0x6, 0x4, 0x5, 0x1};
constexpr std::uint8_t kInvertingPhases[8] = {0x7, 0x3, 0xB, 0x9, 0xD, 0xC, 0xE, 0x6};
constexpr std::uint8_t kTestByte = 0xAA;

// Phase 1..8 of a nibble, 0 for all windings off, -1 for a pattern that is neither.
int PhaseOf(int nibble, bool inverting) {
  if (nibble == (inverting ? 0xF : 0x0)) return 0;
  const std::uint8_t* table = inverting ? kInvertingPhases : kPlainPhases;
  for (int i = 0; i < 8; ++i)
    if (table[i] == nibble) return i + 1;
  return -1;
}

}  // namespace

SimulatedMount::SimulatedMount(Clock& clock, OutputPolarity polarity)
    : clock_(clock), polarity_(polarity), polarity_known_(polarity != OutputPolarity::Learn) {}

bool SimulatedMount::OpenLog(const std::string& path) {
  log_ = std::make_unique<std::ofstream>(path, std::ios::trunc);
  if (!*log_) {
    log_.reset();
    return false;
  }
  return true;
}

std::optional<OutputPolarity> SimulatedMount::polarity() const {
  if (!polarity_known_) return std::nullopt;
  return polarity_;
}

void SimulatedMount::WriteData(int address, std::uint8_t value) {
  if (address != kLpt1Address) return;
  std::int64_t now = clock_.MonotonicNanos();
  data_ = value;
  if (keep_writes_) writes_.push_back({now, value});
  if (log_) {
    char line[48];
    std::snprintf(line, sizeof line, "%lld.%06lld %02X\n", static_cast<long long>(now / 1'000'000'000),
                  static_cast<long long>((now % 1'000'000'000) / 1000), value);
    *log_ << line;
    log_->flush();
  }
  Decode(value);
}

std::uint8_t SimulatedMount::ReadData(int address) { return address == kLpt1Address ? data_ : 0xFF; }
std::uint8_t SimulatedMount::ReadControl(int address) { return address == kLpt1Address ? control_ : 0xFF; }
void SimulatedMount::WriteControl(int address, std::uint8_t value) {
  if (address == kLpt1Address) control_ = value;
}

void SimulatedMount::Decode(std::uint8_t value) {
  if (!polarity_known_) {
    // The search leaves its test byte on the lines; the first byte after it that is all
    // windings off tells how the program drives the transistors.
    if (value == 0x00 || value == 0xFF) {
      polarity_ = value == 0xFF ? OutputPolarity::Inverting : OutputPolarity::Plain;
      polarity_known_ = true;
    } else if (value == kTestByte) {
      return;
    } else {
      return;  // a pattern before the polarity is known cannot be decoded
    }
  }
  bool inverting = polarity_ == OutputPolarity::Inverting;
  Move(high_, value >> 4, inverting);
  Move(low_, value & 0x0F, inverting);
}

void SimulatedMount::Move(SimulatedMotor& motor, int nibble, bool inverting) {
  int phase = PhaseOf(nibble, inverting);
  if (phase < 0) {
    ++motor.bad_patterns;
    motor.phase = 0;
    return;
  }
  if (phase == 0) {
    motor.phase = 0;
    return;
  }
  // The rotor holds the phase it was left in while the windings are off, so the first
  // energising is judged against that phase too.
  int from = motor.phase != 0 ? motor.phase : motor.last_phase;
  motor.phase = phase;
  motor.last_phase = phase;
  if (from == 0 || from == phase) return;
  int diff = (phase - from + 8) % 8;
  if (diff == 1) {
    ++motor.position;
    ++motor.steps_up;
  } else if (diff == 7) {
    --motor.position;
    ++motor.steps_down;
  } else {
    ++motor.lost_steps;
  }
}

}  // namespace altaz::platform
