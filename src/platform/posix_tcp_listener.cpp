#include "platform/posix_tcp_listener.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace altaz::platform {

namespace {

constexpr std::int64_t kNanosPerSecond = 1'000'000'000;
// Enough for a burst of clients to be accepted, and those past the limit told so.
constexpr int kBacklog = 16;

// Deadlines given to Next are compared with this clock, so they must be CLOCK_MONOTONIC instants
// in nanoseconds.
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
    // The brackets keep the colons of an IPv6 address apart from the one before the port.
    std::string text = "[";
    text.append(host).append("]:").append(std::to_string(port));
    return text;
  }
  return "?";
}

// Reads what is already there and throws it away, so that closing the socket does not
// reset the connection and lose what was just sent on it.
void DrainAndClose(int fd) {
  ::shutdown(fd, SHUT_WR);
  // At most 16 chunks are read, without waiting, so a client that keeps sending cannot hold up the
  // accept loop.
  char buffer[kTcpReadChunk];
  for (int i = 0; i < 16 && ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT) > 0; ++i) {
  }
  ::close(fd);
}

// A send buffer that is full means a peer that does not read its answers.
SendResult SendAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      data.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) ? SendResult::kUnread : SendResult::kGone;
  }
  return SendResult::kSent;
}

constexpr const char* kLocalhost = "localhost";

}  // namespace

std::string ListenAddressProblem(std::string_view text) {
  std::string host;
  int port = 0;
  if (!SplitHostPort(text, host, port)) return "not ADDR:PORT";
  in_addr v4{};
  in6_addr v6{};
  const bool is_v4 = inet_pton(AF_INET, host.c_str(), &v4) == 1;
  const bool is_v6 = !is_v4 && inet_pton(AF_INET6, host.c_str(), &v6) == 1;
  if (!is_v4 && !is_v6 && host != kLocalhost)
    return host + " is no numeric IPv4 or IPv6 address (nor localhost)";
  if (port < 1) return "port " + std::to_string(port) + ": a port is 1 to 65535";
  // A trial bind tells whether the process may have the port; only that refusal counts
  // here (a port in use now may be free when the endpoint opens).
  sockaddr_storage address{};
  socklen_t length = 0;
  if (is_v6) {
    auto& a = reinterpret_cast<sockaddr_in6&>(address);
    a.sin6_family = AF_INET6;
    a.sin6_addr = v6;
    a.sin6_port = htons(static_cast<std::uint16_t>(port));
    length = sizeof a;
  } else {
    auto& a = reinterpret_cast<sockaddr_in&>(address);
    a.sin_family = AF_INET;
    a.sin_addr = is_v4 ? v4 : in_addr{htonl(INADDR_LOOPBACK)};
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    length = sizeof a;
  }
  const int fd = ::socket(address.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return {};
  int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  const bool refused = ::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 && errno == EACCES;
  ::close(fd);
  if (refused)
    return "port " + std::to_string(port) + ": ports below 1024 need root or the CAP_NET_BIND_SERVICE capability";
  return {};
}

PosixTcpListener::~PosixTcpListener() { Close(); }

bool PosixTcpListener::Open(const TcpServeOptions& options, std::string& error) {
  Close();
  options_ = options;
  std::string host;
  int port = 0;
  if (!SplitHostPort(address_, host, port)) {
    error = "not an address and port: " + address_;
    return false;
  }
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  // Never a name looked up on the network: a numeric address, or localhost.
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV | (host == kLocalhost ? 0 : AI_NUMERICHOST);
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
    if (last_errno == EACCES && port < 1024) error += " (ports below 1024 need root or CAP_NET_BIND_SERVICE)";
    return false;
  }
  // Asked for any free port: tell the one that was given.
  if (port == 0) address_ = (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" + std::to_string(BoundPort());
  return true;
}

void PosixTcpListener::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  for (const auto& c : connections_) ::close(c.fd);
  connections_.clear();
  accepted_.clear();
  turn_.clear();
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

// The pointer leads into connections_, so it holds only until a connection is added or removed.
const PosixTcpListener::Connection* PosixTcpListener::Find(int id) const {
  for (const auto& c : connections_) {
    if (c.id == id) return &c;
  }
  return nullptr;
}

PosixTcpListener::Connection* PosixTcpListener::Find(int id) {
  return const_cast<Connection*>(std::as_const(*this).Find(id));
}

// The id may stay behind in readable_, where Next skips it.
void PosixTcpListener::CloseConnection(int id) {
  for (auto it = connections_.begin(); it != connections_.end(); ++it) {
    if (it->id == id) {
      ::close(it->fd);
      connections_.erase(it);
      return;
    }
  }
}

void PosixTcpListener::AcceptWaiting() {
  for (;;) {
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    int fd = ::accept4(fd_, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0 && errno == EINTR) continue;
    if (fd < 0) return;
    // Answers are short lines: each goes out at once.
    int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    if (static_cast<int>(connections_.size()) >= options_.max_connections) {
      (void)SendAll(fd, options_.refusal);
      DrainAndClose(fd);
      continue;
    }
    const int id = next_id_++;
    connections_.push_back({id, fd, AddressText(peer), {}});
    accepted_.push_back(id);
  }
}

// One turn's look: waits for the listening socket or a connection that may be read to
// have something, then notes the new connections and the connections to read this turn.
// A connection past its allowance is not looked at until it may be read again. False
// when the deadline came first.
bool PosixTcpListener::Poll(std::int64_t deadline_ns) {
  for (;;) {
    std::vector<pollfd> fds;
    std::vector<int> ids;
    if (fd_ >= 0) {
      fds.push_back({fd_, POLLIN, 0});
      ids.push_back(0);
    }
    const std::int64_t now = MonotonicNow();
    std::int64_t wake = deadline_ns;
    for (const auto& c : connections_) {
      const std::int64_t ready = c.allowance.ReadyAt(now);
      if (ready > now) {
        wake = std::min(wake, ready);
        continue;
      }
      fds.push_back({c.fd, POLLIN, 0});
      ids.push_back(c.id);
    }
    const std::int64_t left = std::max<std::int64_t>(0, wake - now);
    timespec timeout{static_cast<time_t>(left / kNanosPerSecond), static_cast<long>(left % kNanosPerSecond)};
    int ready = 0;
    if (fds.empty()) {
      if (left > 0) clock_nanosleep(CLOCK_MONOTONIC, 0, &timeout, nullptr);
    } else {
      ready = ::ppoll(fds.data(), fds.size(), &timeout, nullptr);
    }
    if (ready > 0) {
      for (std::size_t i = 0; i < fds.size(); ++i) {
        if (fds[i].revents == 0) continue;
        if (ids[i] == 0) {
          AcceptWaiting();
        } else {
          turn_.push_back(ids[i]);
        }
      }
      if (!accepted_.empty() || !turn_.empty()) return true;
    }
    // Nothing yet: a connection held back may be read again, or the deadline has come.
    if (MonotonicNow() >= deadline_ns) return false;
  }
}

InputWatch PosixTcpListener::Watch() const {
  InputWatch watch;
  // What Next has in hand already needs no wait.
  if (!accepted_.empty() || !turn_.empty()) watch.ready_at_ns = 0;
  if (fd_ >= 0) watch.fds.push_back(fd_);
  // A connection past its allowance is watched by the moment it may be read again, not
  // by its socket, which has something all the while.
  const std::int64_t now = MonotonicNow();
  for (const auto& c : connections_) {
    const std::int64_t ready = c.allowance.ReadyAt(now);
    if (ready > now) {
      watch.ready_at_ns = std::min(watch.ready_at_ns, ready);
    } else {
      watch.fds.push_back(c.fd);
    }
  }
  return watch;
}

TcpEvent PosixTcpListener::Next(std::int64_t deadline_ns) {
  for (;;) {
    if (!accepted_.empty()) {
      TcpEvent e{TcpEvent::Kind::kConnected, accepted_.front(), {}};
      accepted_.pop_front();
      return e;
    }
    while (!turn_.empty()) {
      const int id = turn_.front();
      turn_.pop_front();
      Connection* c = Find(id);
      if (c == nullptr) continue;  // dropped since
      const std::size_t allowed = c->allowance.Allowed(MonotonicNow());
      if (allowed == 0) continue;
      char buffer[kTcpReadChunk];
      ssize_t n;
      do {
        n = ::recv(c->fd, buffer, allowed, 0);
      } while (n < 0 && errno == EINTR);
      if (n > 0) {
        // Whatever is behind it waits for the next turn, after the others'.
        c->allowance.Took(static_cast<std::size_t>(n));
        return {TcpEvent::Kind::kBytes, id, std::string(buffer, static_cast<std::size_t>(n))};
      }
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) continue;
      CloseConnection(id);
      return {TcpEvent::Kind::kHungUp, id, {}};
    }
    if (!Poll(deadline_ns)) return {};
  }
}

SendResult PosixTcpListener::Send(int connection, std::string_view data) {
  const Connection* c = Find(connection);
  if (c == nullptr) return SendResult::kGone;
  // Answers the peer has not taken yet wait in this end's queue once its own socket is
  // full: past the limit, or where the data does not fit at all, it is let go.
  int queued = 0;
  if (::ioctl(c->fd, SIOCOUTQ, &queued) == 0 && static_cast<std::size_t>(queued) + data.size() > kTcpUnreadLimit) {
    CloseConnection(connection);
    return SendResult::kUnread;
  }
  const SendResult result = SendAll(c->fd, data);
  if (result != SendResult::kSent) CloseConnection(connection);
  return result;
}

// An unknown id is ignored, and the caller gets no kHungUp for a connection it drops itself.
void PosixTcpListener::Drop(int connection) { CloseConnection(connection); }

std::string PosixTcpListener::Peer(int connection) const {
  const Connection* c = Find(connection);
  return c != nullptr ? c->peer : std::string();
}

}  // namespace altaz::platform
