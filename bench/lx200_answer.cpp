// Serving a planetarium over a real loopback socket: a client thread sends a goto 25
// degrees away and then asks for the right ascension (":GR#") every 10 ms, as a
// planetarium's position poll does, while the run slews the simulated mount with the
// real clock and then tracks the target. A ":D#" every 100 ms says which phase a query
// fell in. Prints the answer time of ":GR#" while slewing and while tracking, and the
// motors against the count.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "astro/coordinates.h"
#include "astro/sky_clock.h"
#include "bench_support.h"
#include "quit_when_told_terminal.h"
#include "platform/posix_tcp_listener.h"
#include "remote/lx200_protocol.h"
#include "remote/serve_planetarium.h"

namespace {

using altaz::bench::Max;
using altaz::bench::QuitWhenToldTerminal;
using altaz::bench::SendAll;
using altaz::bench::Quantile;

constexpr std::int64_t kQueryEveryNs = 10'000'000;
constexpr int kQueriesPerPhaseCheck = 10;
constexpr double kRunSeconds = 12.0;

struct ClientLog {
  std::vector<double> slewing_us, tracking_us;
  bool saw_tracking = false;
  std::string error;
  bool client_realtime = false;
};

// Reads until `count` bytes or, with `until_hash`, a '#' have arrived; false on a close
// or 2 s of silence.
bool ReadAnswer(int fd, std::size_t count, bool until_hash, std::string& got) {
  got.clear();
  char buffer[256];
  for (;;) {
    if (!until_hash && got.size() >= count) return true;
    if (until_hash && got.find('#') != std::string::npos) return true;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 2000) <= 0) return false;
    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return false;
    got.append(buffer, static_cast<std::size_t>(n));
  }
}

void RunClient(int port, const std::string& target, altaz::platform::Clock& clock, ClientLog& log,
               QuitWhenToldTerminal& terminal) {
  // The client runs real-time too where it may, so that what it measures is the
  // endpoint's answer and not its own wait for a core on a busy machine.
  sched_param param{};
  param.sched_priority = 5;
  log.client_realtime = sched_setscheduler(0, SCHED_FIFO, &param) == 0;
  int fd = -1;
  bool connected = false;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int on = 1;
  for (int tries = 0; tries < 200 && !connected; ++tries) {
    fd = ::socket(AF_INET, SOCK_STREAM, 0);
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    connected = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    if (!connected) {
      ::close(fd);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  if (!connected) {
    log.error = "cannot connect";
    terminal.quit = true;
    return;
  }
  std::string answer;
  if (!SendAll(fd, target) || !ReadAnswer(fd, 3, false, answer) || answer != "110") {
    log.error = "the goto was not accepted: " + answer;
    ::close(fd);
    terminal.quit = true;
    return;
  }
  const std::int64_t t0 = clock.MonotonicNanos();
  bool slewing = true;
  for (int i = 0;; ++i) {
    const std::int64_t sent = clock.MonotonicNanos();
    if (static_cast<double>(sent - t0) * 1e-9 > kRunSeconds) break;
    if (i % kQueriesPerPhaseCheck == 0) {
      if (!SendAll(fd, ":D#") || !ReadAnswer(fd, 0, true, answer)) {
        log.error = ":D# not answered";
        break;
      }
      slewing = answer == "\x7f#";
      if (!slewing) log.saw_tracking = true;
    }
    const std::int64_t asked = clock.MonotonicNanos();
    if (!SendAll(fd, ":GR#") || !ReadAnswer(fd, 0, true, answer)) {
      log.error = ":GR# not answered";
      break;
    }
    const double us = static_cast<double>(clock.MonotonicNanos() - asked) / 1000.0;
    (slewing ? log.slewing_us : log.tracking_us).push_back(us);
    std::this_thread::sleep_until(std::chrono::steady_clock::time_point(std::chrono::nanoseconds(sent + kQueryEveryNs)));
  }
  ::close(fd);
  terminal.quit = true;
}

}  // namespace

int main() {
  using namespace altaz;
  std::string port_error;
  const std::optional<int> free_port = bench::FreeLoopbackPort(port_error);
  if (!free_port) {
    std::fprintf(stderr, "lx200_answer: %s\n", port_error.c_str());
    return 1;
  }
  const int port_number = *free_port;
  platform::SystemClock clock;
  testing::FakeClock screen_clock;
  QuitWhenToldTerminal terminal;
  testing::FakeTone tone{screen_clock};
  platform::SimulatedMount mount{clock};
  mount.set_keep_writes(false);
  testing::TempDir dir;
  platform::Files files{dir.path()};
  platform::PosixTcpListener listener("127.0.0.1:" + std::to_string(port_number));
  platform::Platform p{terminal, clock, tone, mount, files, platform::NoTcpListener(), listener};
  System run_sys{p};
  testing::WriteDataFiles(dir);
  testing::PrepareDrive(run_sys);

  // The target: 20 degrees up and 15 round from where the test position leaves the mount.
  astro::UpdateClock(run_sys);
  run_sys.sky.altitude = run_sys.mount.alt.position + 20;
  run_sys.sky.azimuth = run_sys.mount.az.position + 15;
  astro::HorizontalToEquatorial(run_sys);
  const std::string target = ":Sr" + remote::RaText(run_sys.sky.ra / 15, remote::Lx200Precision::kHigh) + "#:Sd" +
                             remote::DecText(run_sys.sky.dec, remote::Lx200Precision::kHigh) + "#:MS#";

  ClientLog log;
  std::thread client(RunClient, port_number, target, std::ref(clock), std::ref(log), std::ref(terminal));
  remote::ServePlanetarium(run_sys);
  client.join();
  if (!log.error.empty()) {
    std::fprintf(stderr, "lx200_answer: the client failed: %s\n", log.error.c_str());
    return 1;
  }
  if (log.slewing_us.empty() || log.tracking_us.empty()) {
    std::fprintf(stderr, "lx200_answer: no queries in one of the phases (slewing %zu, tracking %zu)\n",
                 log.slewing_us.size(), log.tracking_us.size());
    return 1;
  }
  std::printf("lx200_answer: a goto 20 deg up and 15 round, :GR# every %lld ms for %.0f s\n",
              static_cast<long long>(kQueryEveryNs / 1'000'000), kRunSeconds);
  std::printf("  client                      %s\n", log.client_realtime ? "SCHED_FIFO" : "SCHED_OTHER (not permitted)");
  std::printf("  :GR# while slewing          median %.0f us, p99 %.0f us, max %.0f us (%zu queries)\n",
              Quantile(log.slewing_us, 0.5), Quantile(log.slewing_us, 0.99), Max(log.slewing_us),
              log.slewing_us.size());
  std::printf("  :GR# while tracking         median %.0f us, p99 %.0f us, max %.0f us (%zu queries)\n",
              Quantile(log.tracking_us, 0.5), Quantile(log.tracking_us, 0.99), Max(log.tracking_us),
              log.tracking_us.size());
  const double alt_counted = (run_sys.mount.alt.position - 30) / run_sys.drive.alt.step_angle;
  const double az_counted = (run_sys.mount.az.position - 180) / run_sys.drive.az.step_angle;
  std::printf("  motors vs count             altitude %ld (counted %.0f), azimuth %ld (counted %.0f), lost %ld\n",
              mount.high().position, alt_counted, mount.low().position, az_counted,
              mount.low().lost_steps + mount.high().lost_steps);
  const bool fast = Quantile(log.slewing_us, 0.99) < 1000 && Quantile(log.tracking_us, 0.99) < 1000;
  std::printf("  p99 answer under 1 ms       %s\n", fast ? "yes" : "NO");
  return 0;
}
