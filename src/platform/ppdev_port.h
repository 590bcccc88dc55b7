// The real printer ports: LPT1..LPT3 are /dev/parport0..2 through ppdev. A port that
// exists but cannot be claimed counts as no port; Problems() says why, and says where
// it looked when no port exists at all.
#pragma once
#include <array>
#include <string>
#include <vector>

#include "platform/port.h"

namespace altaz::platform {

class PpdevPortBus : public PortBus {
 public:
  // Opens and claims (exclusively, data direction forward) every port that will.
  PpdevPortBus();
  // The same with the device files looked for in another directory than /dev.
  explicit PpdevPortBus(const std::string& device_directory);
  // Releases the claimed ports.
  ~PpdevPortBus() override;
  PpdevPortBus(const PpdevPortBus&) = delete;
  PpdevPortBus& operator=(const PpdevPortBus&) = delete;

  void WriteData(int address, std::uint8_t value) override;
  std::uint8_t ReadData(int address) override;
  std::uint8_t ReadControl(int address) override;
  void WriteControl(int address, std::uint8_t value) override;
  std::vector<std::string> Problems() const override { return problems_; }

 private:
  std::array<int, 4> fds_{-1, -1, -1, -1};  // index 1..3
  std::vector<std::string> problems_;
};

}  // namespace altaz::platform
