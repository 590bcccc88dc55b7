#include "platform/headless_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <iterator>
#include <limits>
#include <stdexcept>
#include <vector>

namespace altaz::platform {

namespace {

// What the signal handlers touch. Only one headless terminal is open at a time.
volatile std::sig_atomic_t g_quit_signal = 0;
// A byte written here by a handler wakes a wait that began just before the signal.
int g_wake_pipe[2] = {-1, -1};

constexpr int kQuitSignals[] = {SIGHUP, SIGTERM, SIGINT};
struct sigaction g_previous_actions[std::size(kQuitSignals)];

// A repeated signal changes nothing: the stop under way (a ramp, the save) goes on.
void OnQuitSignal(int signal) {
  if (g_quit_signal == 0) g_quit_signal = signal;
  if (g_wake_pipe[1] >= 0) {
    const int saved = errno;
    ssize_t ignored = write(g_wake_pipe[1], "", 1);
    (void)ignored;
    errno = saved;
  }
}

const char* QuitReason(int signal) {
  switch (signal) {
    case SIGHUP: return "hung up (SIGHUP)";
    case SIGTERM: return "asked to stop (SIGTERM)";
    case SIGINT: return "interrupted (SIGINT)";
    default: return "stopped by a signal";
  }
}

void CheckQuit() {
  if (g_quit_signal != 0) throw QuitRequest{QuitReason(g_quit_signal)};
}

std::int64_t NowNanos() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return std::int64_t{ts.tv_sec} * 1'000'000'000 + ts.tv_nsec;
}

}  // namespace

HeadlessTerminal::HeadlessTerminal() {
  g_quit_signal = 0;
  if (pipe2(g_wake_pipe, O_NONBLOCK | O_CLOEXEC) != 0) g_wake_pipe[0] = g_wake_pipe[1] = -1;
  for (std::size_t i = 0; i < std::size(kQuitSignals); ++i) {
    struct sigaction action {};
    action.sa_handler = OnQuitSignal;
    sigemptyset(&action.sa_mask);
    sigaction(kQuitSignals[i], &action, &g_previous_actions[i]);
  }
  // A client that goes away mid-answer must not end the service; the listener sends
  // without the signal anyway.
  std::signal(SIGPIPE, SIG_IGN);
}

HeadlessTerminal::~HeadlessTerminal() {
  for (std::size_t i = 0; i < std::size(kQuitSignals); ++i) sigaction(kQuitSignals[i], &g_previous_actions[i], nullptr);
  for (int& fd : g_wake_pipe) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
}

bool HeadlessTerminal::signalled() const { return g_quit_signal != 0; }

bool HeadlessTerminal::KeyWaiting() {
  CheckQuit();
  return false;
}

std::uint8_t HeadlessTerminal::ReadKey() {
  CheckQuit();
  throw std::logic_error("a key was asked for, but there is no terminal");
}

bool HeadlessTerminal::WaitForKey(std::int64_t deadline_ns, const InputWatch& also) {
  CheckQuit();
  std::vector<pollfd> fds;
  if (g_wake_pipe[0] >= 0) fds.push_back({g_wake_pipe[0], POLLIN, 0});
  for (int fd : also.fds) fds.push_back({fd, POLLIN, 0});
  const std::int64_t until = std::min(deadline_ns, also.ready_at_ns);
  timespec timeout{};
  timespec* limit = nullptr;
  if (until != std::numeric_limits<std::int64_t>::max()) {
    const std::int64_t left = std::max<std::int64_t>(0, until - NowNanos());
    timeout = {static_cast<time_t>(left / 1'000'000'000), static_cast<long>(left % 1'000'000'000)};
    limit = &timeout;
  }
  ppoll(fds.data(), fds.size(), limit, nullptr);
  CheckQuit();
  return false;
}

}  // namespace altaz::platform
