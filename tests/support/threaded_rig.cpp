/*
 * Sets up a rig with its windings on, ready to move, and gives its keyboard a wait that sleeps on
 * the real clock.
 */
#include "support/threaded_rig.h"

#include <poll.h>
#include <time.h>

#include <algorithm>
#include <vector>

#include "drive/port_output.h"
#include "screen/slew_screen.h"

namespace altaz::testing {

bool RealTimeKeyboard::WaitForKey(std::int64_t deadline_ns, const platform::InputWatch& also) {
  for (;;) {
    if (KeyWaiting()) return true;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const std::int64_t left = deadline_ns - (std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec);
    if (left <= 0) return false;
    std::vector<pollfd> fds;
    for (int fd : also.fds) fds.push_back({fd, POLLIN, 0});
    // The Q depends on a write count, which wakes no descriptor, so each sleep is cut to 200 µs
    // before the count is tested again: with 1 ms left, it sleeps 0.2 ms.
    timespec step{0, static_cast<long>(std::min<std::int64_t>(left, 200'000))};
    if (ppoll(fds.data(), fds.size(), &step, nullptr) > 0) return false;
  }
}

ThreadedRig::ThreadedRig(const std::string& setup, const std::string& position, platform::TcpListener& lx200)
    : platform{keyboard, clock, tone, port, files, platform::NoTcpListener(), lx200, thread} {
  sys.motion_display = &screen::MotionScreen();  // the main thread draws, as the program's does
  WriteDataFiles(dir, setup, position);
  PrepareDrive(sys);
  drive::Energise(sys);
  sys.mount.motors_off = false;
  // Taken last, so that writes made while preparing and energising the drive stay below this
  // index.
  first = mount.writes().size();
}

}  // namespace altaz::testing
