// Following a rotator client over a real loopback socket: a client thread sends a
// position every 200 ms along a path of 2 degrees per second in azimuth and asks for the
// position every 10 ms in between, while the run drives the simulated mount with the
// real clock. Prints the answer time of the position query while tracking and how far
// the motor lags the last position sent, in steps.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "quit_when_told_terminal.h"
#include "platform/posix_tcp_listener.h"
#include "remote/follow_rotator.h"

namespace {

using altaz::bench::Max;
using altaz::bench::QuitWhenToldTerminal;
using altaz::bench::SendAll;
using altaz::bench::Quantile;

constexpr double kAzRate = 2.0;         // degrees per second
constexpr double kStartAz = 180.0;      // where the test position file leaves the mount
constexpr double kAlt = 30.0;
constexpr std::int64_t kPositionEveryNs = 200'000'000;
constexpr std::int64_t kQueryEveryNs = 10'000'000;
constexpr double kRunSeconds = 10.0;

// Every port write with its time and the azimuth motor's position after it.
class RecordingPort : public altaz::platform::PortBus {
 public:
  RecordingPort(altaz::platform::SimulatedMount& mount, altaz::platform::Clock& clock) : mount_(mount), clock_(clock) {}
  void WriteData(int address, std::uint8_t value) override {
    mount_.WriteData(address, value);
    times.push_back(clock_.MonotonicNanos());
    az_positions.push_back(mount_.low().position);
  }
  std::uint8_t ReadData(int address) override { return mount_.ReadData(address); }
  std::uint8_t ReadControl(int address) override { return mount_.ReadControl(address); }
  void WriteControl(int address, std::uint8_t value) override { mount_.WriteControl(address, value); }
  std::vector<std::int64_t> times;
  std::vector<long> az_positions;

 private:
  altaz::platform::SimulatedMount& mount_;
  altaz::platform::Clock& clock_;
};

struct Sent {
  std::int64_t at_ns;
  double az;
};

struct ClientLog {
  std::vector<Sent> positions;
  std::vector<std::int64_t> query_times;
  std::vector<double> answer_us;  // queries sent while the path was being followed
  std::string error;
  bool client_realtime = false;
};

// Reads until `lines` line ends have arrived; false on a close or 2 s of silence.
bool ReadLines(int fd, int lines, std::string& got) {
  got.clear();
  int seen = 0;
  char buffer[256];
  while (seen < lines) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 2000) <= 0) return false;
    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return false;
    for (ssize_t i = 0; i < n; ++i) seen += buffer[i] == '\n';
    got.append(buffer, static_cast<std::size_t>(n));
  }
  return true;
}

void RunClient(int port, altaz::platform::Clock& clock, ClientLog& log, QuitWhenToldTerminal& terminal) {
  // The client runs real-time too where it may, so that what it measures is the
  // endpoint's answer and not its own wait for a core on a busy machine.
  sched_param param{};
  param.sched_priority = 5;
  log.client_realtime = sched_setscheduler(0, SCHED_FIFO, &param) == 0;
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  bool connected = false;
  for (int tries = 0; tries < 200 && !connected; ++tries) {
    connected = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    if (!connected) {
      ::close(fd);
      fd = ::socket(AF_INET, SOCK_STREAM, 0);
      setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  if (!connected) {
    log.error = "cannot connect";
    terminal.quit = true;
    return;
  }
  const std::int64_t t0 = clock.MonotonicNanos();
  std::int64_t next_position = t0;
  std::string answer;
  for (;;) {
    const std::int64_t now = clock.MonotonicNanos();
    const double t = static_cast<double>(now - t0) * 1e-9;
    if (t > kRunSeconds) break;
    if (now >= next_position) {
      const double az = kStartAz + kAzRate * static_cast<double>(next_position - t0) * 1e-9;
      char line[64];
      std::snprintf(line, sizeof line, "P %.4f %.4f\n", az, kAlt);
      log.positions.push_back({clock.MonotonicNanos(), az});
      if (!SendAll(fd, line) || !ReadLines(fd, 1, answer) || answer != "RPRT 0\n") {
        log.error = "P not answered with RPRT 0: " + answer;
        break;
      }
      next_position += kPositionEveryNs;
      continue;
    }
    const std::int64_t sent = clock.MonotonicNanos();
    if (!SendAll(fd, "p\n") || !ReadLines(fd, 2, answer)) {
      log.error = "p not answered";
      break;
    }
    const std::int64_t back = clock.MonotonicNanos();
    log.query_times.push_back(sent);
    log.answer_us.push_back(static_cast<double>(back - sent) / 1000.0);
    std::this_thread::sleep_until(std::chrono::steady_clock::time_point(std::chrono::nanoseconds(sent + kQueryEveryNs)));
  }
  SendAll(fd, "q\n");
  ::close(fd);
  terminal.quit = true;
}

}  // namespace

int main() {
  using namespace altaz;
  std::string port_error;
  const std::optional<int> free_port = bench::FreeLoopbackPort(port_error);
  if (!free_port) {
    std::fprintf(stderr, "rotator_follow: %s\n", port_error.c_str());
    return 1;
  }
  const int port_number = *free_port;
  platform::SystemClock clock;
  testing::FakeClock screen_clock;
  QuitWhenToldTerminal terminal;
  testing::FakeTone tone{screen_clock};
  platform::SimulatedMount mount{clock};
  mount.set_keep_writes(false);
  RecordingPort port{mount, clock};
  testing::TempDir dir;
  platform::Files files{dir.path()};
  platform::PosixTcpListener listener("127.0.0.1:" + std::to_string(port_number));
  platform::Platform p{terminal, clock, tone, port, files, listener};
  System run_sys{p};
  testing::WriteDataFiles(dir);
  testing::PrepareDrive(run_sys);

  ClientLog log;
  std::thread client(RunClient, port_number, std::ref(clock), std::ref(log), std::ref(terminal));
  remote::FollowRotatorClient(run_sys);
  client.join();
  if (!log.error.empty()) {
    std::fprintf(stderr, "rotator_follow: the client failed: %s\n", log.error.c_str());
    return 1;
  }

  // The motor's lag behind the last position sent: at each query, and at the moment each
  // next position is sent (what is left of the last move).
  const double step = run_sys.drive.az.step_angle;
  auto motor_az_at = [&](std::int64_t at) {
    std::size_t i = std::upper_bound(port.times.begin(), port.times.end(), at) - port.times.begin();
    return kStartAz + (i == 0 ? 0.0 : static_cast<double>(port.az_positions[i - 1]) * step);
  };
  auto last_sent_before = [&](std::int64_t at) -> const Sent* {
    const Sent* last = nullptr;
    for (const auto& s : log.positions) {
      if (s.at_ns > at) break;
      last = &s;
    }
    return last;
  };
  std::vector<double> lag_steps, left_steps;
  for (std::int64_t at : log.query_times) {
    if (const Sent* s = last_sent_before(at)) lag_steps.push_back((s->az - motor_az_at(at)) / step);
  }
  for (std::size_t i = 1; i < log.positions.size(); ++i) {
    left_steps.push_back((log.positions[i - 1].az - motor_az_at(log.positions[i].at_ns)) / step);
  }
  std::printf("rotator_follow: positions every %lld ms along %.1f deg/s in azimuth, p every %lld ms, %.0f s\n",
              static_cast<long long>(kPositionEveryNs / 1'000'000), kAzRate,
              static_cast<long long>(kQueryEveryNs / 1'000'000), kRunSeconds);
  std::printf("  setup                       0.01 deg steps, track delays %d/%d units; client %s\n",
              run_sys.drive.alt.track_delay, run_sys.drive.az.track_delay,
              log.client_realtime ? "SCHED_FIFO" : "SCHED_OTHER (not permitted)");
  std::printf("  answer time of p            median %.0f us, p99 %.0f us, max %.0f us (%zu queries)\n",
              Quantile(log.answer_us, 0.5), Quantile(log.answer_us, 0.99), Max(log.answer_us), log.answer_us.size());
  std::printf("  lag behind the last target  median %.1f steps, p99 %.1f steps, max %.1f steps (at the queries)\n",
              Quantile(lag_steps, 0.5), Quantile(lag_steps, 0.99), Max(lag_steps));
  std::printf("  left when the next arrives  median %.1f steps, max %.1f steps\n", Quantile(left_steps, 0.5),
              Max(left_steps));
  std::printf("  motor vs count              azimuth %ld steps, counted %.0f, lost %ld\n", mount.low().position,
              (run_sys.mount.az.position - kStartAz) / step, mount.low().lost_steps + mount.high().lost_steps);
  std::printf("  p99 answer under 1 ms       %s\n", Quantile(log.answer_us, 0.99) < 1000 ? "yes" : "NO");
  return 0;
}
