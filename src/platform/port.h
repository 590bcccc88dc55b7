// The printer ports by their PC base addresses. Only the drive's port output writes
// the data register; everything else asks for a step.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace altaz::platform {

// Base I/O addresses of LPT1..LPT3.
constexpr int kLpt1Address = 0x378;
constexpr int kLpt2Address = 0x278;
constexpr int kLpt3Address = 0x3BC;
// Index 1..3 of an LPT base address, or 0 for any other address.
int LptNumberOf(int address);

class PortBus {
 public:
  virtual ~PortBus() = default;
  // Writes to an address that is no open port go nowhere; reads of one give 0xFF,
  // as a floating bus does.
  virtual void WriteData(int address, std::uint8_t value) = 0;
  virtual std::uint8_t ReadData(int address) = 0;
  virtual std::uint8_t ReadControl(int address) = 0;
  virtual void WriteControl(int address, std::uint8_t value) = 0;
  // Why a port that exists could not be used, and what to do about it; told after the
  // program ends.
  virtual std::vector<std::string> Problems() const { return {}; }
  // A simulated mount's steps lost so far by the motor on bits 4-7 and the one on bits
  // 0-3 (a stop overdue is judged at the next write); false for real hardware.
  virtual bool LostSteps(long& /*high*/, long& /*low*/) const { return false; }
};

}  // namespace altaz::platform
