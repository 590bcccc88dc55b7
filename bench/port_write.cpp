// The time of one step's port write on a real port: the printer port's data register
// through ppdev (LPT1, /dev/parport0) and eight GPIO lines through libgpiod (one bulk
// set). Writes the eight bytes of a half-step sequence round and round and prints the
// p50 / p99 / max time of one write.
//
// Usage: port_write ppdev [WRITES]
//        port_write gpio CHIP:L0,...,L7 [WRITES]
// scripts/vm-test --bench runs both in the VM of the real-port test.
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "drive/port_output.h"
#include "platform/gpio_port.h"
#include "platform/libgpiod_chip.h"
#include "platform/ppdev_port.h"

namespace {

std::int64_t MonotonicNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return std::int64_t{ts.tv_sec} * 1'000'000'000 + ts.tv_nsec;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace altaz::platform;
  if (argc < 2) {
    std::fprintf(stderr, "usage: port_write ppdev [WRITES] | port_write gpio CHIP:L0,...,L7 [WRITES]\n");
    return 2;
  }
  const std::string kind = argv[1];
  int next = 2;
  std::unique_ptr<PortBus> port;
  std::string what;
  if (kind == "gpio" && argc > 2) {
    std::string error;
    auto lines = ParseGpioLines(argv[next++], error);
    std::unique_ptr<GpioPortBus> gpio;
    if (lines) gpio = GpioPortBus::Open(MakeLibgpiodChip(), *lines, error);
    if (!gpio) {
      std::fprintf(stderr, "port_write: %s\n", error.c_str());
      return 1;
    }
    what = gpio->description();
    port = std::move(gpio);
  } else if (kind == "ppdev") {
    auto ppdev = std::make_unique<PpdevPortBus>();
    ppdev->WriteData(kLpt1Address, altaz::drive::kTestByte);
    if (ppdev->ReadData(kLpt1Address) != altaz::drive::kTestByte) {
      std::fprintf(stderr, "port_write: no printer port on LPT1\n");
      for (const auto& p : ppdev->Problems()) std::fprintf(stderr, "  %s\n", p.c_str());
      return 1;
    }
    what = "printer port LPT1 (ppdev)";
    port = std::move(ppdev);
  } else {
    std::fprintf(stderr, "port_write: the port is ppdev or gpio CHIP:L0,...,L7\n");
    return 2;
  }
  const int writes = next < argc ? std::max(100, std::atoi(argv[next])) : 20000;

  std::vector<std::int64_t> times;
  times.reserve(writes);
  for (int i = 0; i < writes; ++i) {
    const int phase = i % 8 + 1;
    const auto byte =
        static_cast<std::uint8_t>(altaz::drive::kPlainPhases[phase] << 4 | altaz::drive::kPlainPhases[phase]);
    const std::int64_t start = MonotonicNs();
    port->WriteData(kLpt1Address, byte);
    times.push_back(MonotonicNs() - start);
  }
  port->WriteData(kLpt1Address, 0x00);
  std::sort(times.begin(), times.end());
  auto at = [&](double q) { return times[std::min(times.size() - 1, static_cast<std::size_t>(q * times.size()))]; };
  std::printf("%s: one write of %d: p50 %.2f us, p99 %.2f us, max %.2f us\n", what.c_str(), writes, at(0.50) / 1e3,
              at(0.99) / 1e3, times.back() / 1e3);
  return 0;
}
