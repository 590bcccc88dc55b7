#include "platform/posix_tcp_listener.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace altaz::platform {

namespace {

constexpr std::int64_t kNanosPerSecond = 1'000'000'000;
constexpr int kBacklog = 4;

std::int64_t MonotonicNow() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return std::int64_t{ts.tv_sec} * kNanosPerSecond + ts.tv_nsec;
}

std::string AddressText(const sockaddr_storage& address) {
  char host[INET6_ADDRSTRLEN] = "?";
  int port = 0;
  if (address.ss_family == AF_INET) {
    const auto& a = reinterpret_cast<const sockaddr_in&>(address);
    inet_ntop(AF_INET, &a.sin_addr, host, sizeof host);
    port = ntohs(a.sin_port);
    return std::string(host) + ":" + std::to_string(port);
  }
  if (address.ss_family == AF_INET6) {
    const auto& a = reinterpret_cast<const sockaddr_in6&>(address);
    inet_ntop(AF_INET6, &a.sin6_addr, host, sizeof host);
    port = ntohs(a.sin6_port);
    return "[" + std::string(host) + "]:" + std::to_string(port);
  }
  return "?";
}

class PosixTcpConnection : public TcpConnection {
 public:
  PosixTcpConnection(int fd, std::string peer) : fd_(fd), peer_(std::move(peer)) {}
  ~PosixTcpConnection() override { ::close(fd_); }
  PosixTcpConnection(const PosixTcpConnection&) = delete;
  PosixTcpConnection& operator=(const PosixTcpConnection&) = delete;

  ReadResult Read(std::string& into, std::size_t max) override {
    if (closed_) return ReadResult::kClosed;
    char buffer[4096];
    const std::size_t want = max < sizeof buffer ? max : sizeof buffer;
    if (want == 0) return ReadResult::kNothing;
    for (;;) {
      ssize_t n = ::recv(fd_, buffer, want, 0);
      if (n > 0) {
        into.append(buffer, static_cast<std::size_t>(n));
        return ReadResult::kData;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return ReadResult::kNothing;
      closed_ = true;
      return ReadResult::kClosed;
    }
  }

  bool Send(std::string_view data) override {
    if (closed_) return false;
    while (!data.empty()) {
      ssize_t n = ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n > 0) {
        data.remove_prefix(static_cast<std::size_t>(n));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      // A full send buffer means a peer that does not read its answers: given up, like
      // one that has gone.
      closed_ = true;
      return false;
    }
    return true;
  }

  std::string Peer() const override { return peer_; }
  int fd() const { return fd_; }
  bool closed() const { return closed_; }

 private:
  int fd_;
  std::string peer_;
  bool closed_ = false;
};

}  // namespace

PosixTcpListener::~PosixTcpListener() { Close(); }

bool PosixTcpListener::Open(std::string& error) {
  Close();
  std::string host;
  int port = 0;
  if (!SplitHostPort(address_, host, port)) {
    error = "not an address and port: " + address_;
    return false;
  }
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  if (int rc = getaddrinfo(host.c_str(), service.c_str(), &hints, &found); rc != 0) {
    error = host + ": " + gai_strerror(rc);
    return false;
  }
  int last_errno = 0;
  for (addrinfo* a = found; a != nullptr; a = a->ai_next) {
    int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) {
      last_errno = errno;
      continue;
    }
    int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (::bind(fd, a->ai_addr, a->ai_addrlen) == 0 && ::listen(fd, kBacklog) == 0) {
      fd_ = fd;
      break;
    }
    last_errno = errno;
    ::close(fd);
  }
  freeaddrinfo(found);
  if (fd_ < 0) {
    error = std::strerror(last_errno);
    return false;
  }
  // Asked for any free port: tell the one that was given.
  if (port == 0) address_ = (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" + std::to_string(BoundPort());
  return true;
}

void PosixTcpListener::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

int PosixTcpListener::BoundPort() const {
  if (fd_ < 0) return 0;
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) return 0;
  if (address.ss_family == AF_INET) return ntohs(reinterpret_cast<sockaddr_in&>(address).sin_port);
  if (address.ss_family == AF_INET6) return ntohs(reinterpret_cast<sockaddr_in6&>(address).sin6_port);
  return 0;
}

std::unique_ptr<TcpConnection> PosixTcpListener::Accept() {
  if (fd_ < 0) return nullptr;
  sockaddr_storage peer{};
  socklen_t length = sizeof peer;
  int fd = -1;
  do {
    fd = ::accept4(fd_, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return nullptr;
  // Answers are single short lines: send each at once.
  int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  return std::make_unique<PosixTcpConnection>(fd, AddressText(peer));
}

bool PosixTcpListener::Wait(const TcpConnection* connection, std::int64_t deadline_ns) {
  pollfd fds[2];
  nfds_t count = 0;
  if (fd_ >= 0) fds[count++] = {fd_, POLLIN, 0};
  // Only this backend's connections are handed to it.
  if (const auto* c = dynamic_cast<const PosixTcpConnection*>(connection); c != nullptr && !c->closed()) {
    fds[count++] = {c->fd(), POLLIN, 0};
  }
  std::int64_t left = deadline_ns - MonotonicNow();
  if (left < 0) left = 0;
  timespec timeout{static_cast<time_t>(left / kNanosPerSecond), static_cast<long>(left % kNanosPerSecond)};
  if (count == 0) {
    if (left > 0) clock_nanosleep(CLOCK_MONOTONIC, 0, &timeout, nullptr);
    return false;
  }
  int n = ::ppoll(fds, count, &timeout, nullptr);
  return n > 0;
}

}  // namespace altaz::platform
