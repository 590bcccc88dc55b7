#include "platform/simulated_mount.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace altaz::platform {

namespace {

// The half-step sequences the drive electronics understand, phases 1..8.
constexpr std::uint8_t kPlainPhases[8] = {0x9, 0x8, 0xA, 0x2, 0x6, 0x4, 0x5, 0x1};
constexpr std::uint8_t kInvertingPhases[8] = {0x7, 0x3, 0xB, 0x9, 0xD, 0xC, 0xE, 0x6};
constexpr std::uint8_t kTestByte = 0xAA;
constexpr double kNsPerSecond = 1e9;

// Phase 1..8 of a nibble, 0 for all windings off, -1 for a pattern that is neither.
int PhaseOf(int nibble, bool inverting) {
  if (nibble == (inverting ? 0xF : 0x0)) return 0;
  const std::uint8_t* table = inverting ? kInvertingPhases : kPlainPhases;
  for (int i = 0; i < 8; ++i)
    if (table[i] == nibble) return i + 1;
  return -1;
}

// A rate in half-steps per second: a finite number above 0 and nothing after it.
std::optional<double> ParseRate(const std::string& text) {
  if (text.empty() || text.find_first_of(" \t") != std::string::npos) return std::nullopt;
  char* end = nullptr;
  double v = std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size() || !std::isfinite(v) || !(v > 0)) return std::nullopt;
  return v;
}

}  // namespace

std::optional<AxisRates> ParseAxisRates(const std::string& text, std::string& error) {
  const std::string bad_rate = "a rate is a number of half-steps per second above 0";
  if (text.find('=') == std::string::npos) {
    auto v = ParseRate(text);
    if (!v) {
      error = "'" + text + "': " + bad_rate;
      return std::nullopt;
    }
    return AxisRates{*v, *v};
  }
  AxisRates rates;
  bool seen_alt = false, seen_az = false;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t comma = text.find(',', start);
    std::string part = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    std::size_t eq = part.find('=');
    std::string name = eq == std::string::npos ? part : part.substr(0, eq);
    bool alt = name == "alt", az = name == "az";
    if (eq == std::string::npos || (!alt && !az) || (alt && seen_alt) || (az && seen_az)) {
      error = "'" + text + "': give RATE for both motors, or alt=RATE,az=RATE (each at most once)";
      return std::nullopt;
    }
    auto v = ParseRate(part.substr(eq + 1));
    if (!v) {
      error = "'" + part + "': " + bad_rate;
      return std::nullopt;
    }
    (alt ? rates.alt : rates.az) = *v;
    (alt ? seen_alt : seen_az) = true;
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return rates;
}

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
  std::int64_t now = clock_.MonotonicNanos();
  Move(high_, value >> 4, inverting, now);
  Move(low_, value & 0x0F, inverting, now);
}

std::vector<std::string> SimulatedMount::Problems() const {
  const SimulatedMotor& h = high();
  const SimulatedMotor& l = low();
  if (h.lost_steps + l.lost_steps == 0) return {};
  char text[200];
  std::snprintf(text, sizeof text,
                "the simulated motors lost steps: %ld on the altitude motor (bits 4-7; its rotor %+ld half-steps "
                "from the port's count), %ld on the azimuth motor (bits 0-3; %+ld)",
                h.lost_steps, h.position - CommandedPosition(h), l.lost_steps, l.position - CommandedPosition(l));
  return {text};
}

const SimulatedMotor& SimulatedMount::high() const {
  JudgeStop(high_, clock_.MonotonicNanos());
  return high_;
}

const SimulatedMotor& SimulatedMount::low() const {
  JudgeStop(low_, clock_.MonotonicNanos());
  return low_;
}

// A turning rotor whose next step has not come by the moment its rate would have had to
// fall by more than pull_in has stopped too abruptly: it runs on a half-step.
void SimulatedMount::JudgeStop(SimulatedMotor& motor, std::int64_t now) {
  const double pull_in = motor.limits.pull_in;
  const double speed = std::fabs(motor.rate);
  if (pull_in <= 0 || speed <= pull_in) return;
  if (static_cast<double>(now - motor.last_step_ns) / kNsPerSecond <= 1.0 / (speed - pull_in)) return;
  ++motor.lost_steps;
  motor.position += motor.rate > 0 ? 1 : -1;
  motor.rate = 0;
}

// The rotor's answer to one step in direction dir (+1 or -1) under the motor's limits.
void SimulatedMount::Follow(SimulatedMotor& motor, int dir, std::int64_t now) {
  const MotorLimits& lim = motor.limits;
  const double old_rate = motor.rate;
  double rate = 0;  // the first step ever is a single step from rest
  if (motor.last_step_ns != 0) {
    const std::int64_t interval_ns = now - motor.last_step_ns;
    rate = interval_ns > 0 ? dir * kNsPerSecond / static_cast<double>(interval_ns) : dir * HUGE_VAL;
  }
  motor.last_step_ns = now;
  const bool reverses = old_rate != 0 && (old_rate > 0) != (dir > 0);
  bool missed = false;
  if (lim.pull_out > 0 && std::fabs(rate) > lim.pull_out) {
    missed = true;
  } else if (lim.pull_in > 0 && reverses) {
    missed = std::fabs(old_rate) > lim.pull_in || std::fabs(rate) > lim.pull_in;
  } else if (lim.pull_in > 0) {
    missed = std::fabs(rate - old_rate) > lim.pull_in;
  }
  if (missed) {
    ++motor.lost_steps;
    motor.rate = 0;
    return;
  }
  motor.position += dir;
  motor.rate = rate;
}

void SimulatedMount::Move(SimulatedMotor& motor, int nibble, bool inverting, std::int64_t now) {
  JudgeStop(motor, now);
  int phase = PhaseOf(nibble, inverting);
  if (phase < 0) {
    ++motor.bad_patterns;
    motor.phase = 0;
    return;
  }
  if (phase == 0) {
    // Unheld, a rotor turning faster than it can stop runs on.
    if (motor.phase != 0 && motor.limits.pull_in > 0 && std::fabs(motor.rate) > motor.limits.pull_in) {
      ++motor.lost_steps;
      motor.position += motor.rate > 0 ? 1 : -1;
    }
    motor.rate = 0;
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
    ++motor.steps_up;
    Follow(motor, +1, now);
  } else if (diff == 7) {
    ++motor.steps_down;
    Follow(motor, -1, now);
  } else {
    ++motor.lost_steps;
  }
}

}  // namespace altaz::platform
