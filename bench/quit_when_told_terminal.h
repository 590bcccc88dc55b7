// The keyboard of a network benchmark's run: nothing until the client is done, then Q.
// Its wait for a key watches the sockets as the real terminal does; the flag, set by the
// client's thread, is looked at every 10 ms.
#pragma once
#include <poll.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <vector>

#include "platform/terminal.h"

namespace altaz::bench {

class QuitWhenToldTerminal : public platform::Terminal {
 public:
  void Present(const platform::CellGrid&, const platform::CursorState&) override {}
  bool KeyWaiting() override { return quit.load(); }
  std::uint8_t ReadKey() override { return 'q'; }
  bool WaitForKey(std::int64_t deadline_ns, const platform::InputWatch& also) override {
    std::vector<pollfd> fds;
    for (int fd : also.fds) fds.push_back({fd, POLLIN, 0});
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const std::int64_t left = std::clamp<std::int64_t>(
        deadline_ns - (std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec), 0, 10'000'000);
    if (!quit.load()) {
      timespec timeout{0, static_cast<long>(left)};
      ::ppoll(fds.data(), fds.size(), &timeout, nullptr);
    }
    return quit.load();
  }
  void Bell() override {}
  std::atomic<bool> quit{false};
};

}  // namespace altaz::bench
