// The other input a key wait may watch, so that one blocking wait serves a run that also
// answers a network client.
#pragma once
#include <cstdint>
#include <limits>
#include <vector>

namespace altaz::platform {

// What a wait for a key watches besides the keyboard: descriptors that a real backend
// polls for reading (a listener's sockets), and the monotonic time at which a simulated
// source next has something to read (0: at once).
struct InputWatch {
  std::vector<int> fds;
  std::int64_t ready_at_ns = std::numeric_limits<std::int64_t>::max();
};

}  // namespace altaz::platform
