// The POSIX listener on the loopback interface: real client sockets connect, bytes go
// both ways, a peer that has gone is no signal, the client limit holds, a busy client
// takes turns, and errors say why.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "platform/posix_tcp_listener.h"
#include "platform/system_clock.h"

namespace altaz::platform {
namespace {

// Exercises the listener with real sockets on the loopback interface, client and listener sharing
// one thread. That works because the kernel completes a connection and buffers sent bytes before
// the listener looks at them, so a test connects or sends first and then calls Next to learn of
// it. Next takes an absolute deadline on the monotonic clock, not a duration, and gives kNone when
// it passes. ConnectTo returns a socket the caller must close, or -1.
int ConnectTo(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Port 0 is valid and 65535 is the highest. An IPv6 address needs brackets, since in "::1:4533"
// nothing shows where the address ends.
TEST(SplitHostPort, AddressAndPort) {
  struct Case {
    const char* text;
    bool ok;
    const char* host;
    int port;
  } cases[] = {
      {"127.0.0.1:4533", true, "127.0.0.1", 4533}, {"0.0.0.0:0", true, "0.0.0.0", 0},
      {"[::1]:4533", true, "::1", 4533},           {"localhost:65535", true, "localhost", 65535},
      {"127.0.0.1", false, "", 0},                 {":4533", false, "", 0},
      {"127.0.0.1:", false, "", 0},                {"127.0.0.1:65536", false, "", 0},
      {"127.0.0.1:45x", false, "", 0},             {"::1:4533", false, "", 0},
      {"[]:4533", false, "", 0},
  };
  for (const auto& c : cases) {
    std::string host;
    int port = -1;
    EXPECT_EQ(SplitHostPort(c.text, host, port), c.ok) << c.text;
    // The outputs are compared only after success, so the values in the refused rows play no part.
    if (c.ok) {
      EXPECT_EQ(host, c.host) << c.text;
      EXPECT_EQ(port, c.port) << c.text;
    }
  }
}

// In nanoseconds. It is an upper limit: a wait ends as soon as an event arrives, so a slow machine
// gets time without slowing the others.
constexpr std::int64_t kPatience = 2'000'000'000;

// The next event that is not kNone, waiting up to two seconds for it.
TcpEvent NextEvent(PosixTcpListener& listener, SystemClock& clock) {
  return listener.Next(clock.MonotonicNanos() + kPatience);
}

// Blocks until the other end closes or the read fails, so use it only where the listener is
// expected to close the connection.
std::string ReadAll(int fd) {
  std::string got;
  char buffer[256];
  for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) got.append(buffer, static_cast<std::size_t>(n));
  return got;
}

TEST(PosixTcpListener, AcceptsReadsSendsAndSurvivesAPeerThatHasGone) {
  SystemClock clock;
  // Port 0 lets the system pick a free port, so tests do not collide. The real number is known
  // only after Open.
  PosixTcpListener listener("127.0.0.1:0");
  std::string error;
  ASSERT_TRUE(listener.Open({}, error)) << error;
  const int port = listener.BoundPort();
  ASSERT_GT(port, 0);
  EXPECT_EQ(listener.Address(), "127.0.0.1:" + std::to_string(port));

  const std::int64_t before = clock.MonotonicNanos();
  EXPECT_EQ(listener.Next(before + 20'000'000).kind, TcpEvent::Kind::kNone);
  EXPECT_GE(clock.MonotonicNanos() - before, 20'000'000) << "waits until its deadline";

  int client = ConnectTo(port);
  ASSERT_GE(client, 0);
  TcpEvent e = NextEvent(listener, clock);
  ASSERT_EQ(e.kind, TcpEvent::Kind::kConnected);
  const int id = e.connection;
  // rfind with start 0 is a test for a prefix. The client's own port follows it and differs from
  // run to run.
  EXPECT_EQ(listener.Peer(id).rfind("127.0.0.1:", 0), 0u);
  EXPECT_EQ(listener.Connections(), 1);
  // A deadline of 0 has long passed, so this call looks once and returns.
  EXPECT_EQ(listener.Next(0).kind, TcpEvent::Kind::kNone) << "nothing sent yet, and no waiting for it";

  ASSERT_EQ(::send(client, "p\n", 2, 0), 2);
  e = NextEvent(listener, clock);
  EXPECT_EQ(e.kind, TcpEvent::Kind::kBytes);
  EXPECT_EQ(e.connection, id);
  EXPECT_EQ(e.bytes, "p\n");
  EXPECT_TRUE(listener.Send(id, "RPRT 0\n"));
  // Zeroed so that the 7 bytes of the answer are followed by a terminator for the string
  // comparison.
  char buffer[16] = {};
  EXPECT_EQ(::recv(client, buffer, sizeof buffer, 0), 7);
  EXPECT_STREQ(buffer, "RPRT 0\n");

  // The client goes: an event says so, the connection is forgotten, and sending to it
  // raises no SIGPIPE (the test would die of it) but fails.
  ::close(client);
  e = NextEvent(listener, clock);
  EXPECT_EQ(e.kind, TcpEvent::Kind::kHungUp);
  EXPECT_EQ(e.connection, id);
  EXPECT_EQ(listener.Connections(), 0);
  EXPECT_EQ(listener.Peer(id), "");
  EXPECT_FALSE(listener.Send(id, "RPRT 0\n"));
}

TEST(PosixTcpListener, ServesClientsUpToItsLimitAndRefusesOneMoreWithTheGivenText) {
  SystemClock clock;
  PosixTcpListener listener("127.0.0.1:0");
  std::string error;
  ASSERT_TRUE(listener.Open({2, "BUSY\n"}, error)) << error;
  int a = ConnectTo(listener.BoundPort());
  int b = ConnectTo(listener.BoundPort());
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  // The first event belongs to `a` and the second to `b`, in the order they connected. The checks
  // on hanging up and on bytes further down rely on this.
  TcpEvent first = NextEvent(listener, clock);
  TcpEvent second = NextEvent(listener, clock);
  ASSERT_EQ(first.kind, TcpEvent::Kind::kConnected);
  ASSERT_EQ(second.kind, TcpEvent::Kind::kConnected);
  EXPECT_NE(first.connection, second.connection);

  int c = ConnectTo(listener.BoundPort());
  ASSERT_GE(c, 0);
  ::send(c, "p\n", 2, MSG_NOSIGNAL);  // unread bytes must not turn the close into a reset
  // The refused client causes no event, neither for its connection nor for its bytes, so Next runs
  // to its 100 ms deadline.
  EXPECT_EQ(listener.Next(clock.MonotonicNanos() + 100'000'000).kind, TcpEvent::Kind::kNone);
  EXPECT_EQ(ReadAll(c), "BUSY\n") << "told, then closed";
  EXPECT_EQ(listener.Connections(), 2);

  // One hangs up; the other is still served, and a newcomer now gets in.
  ::close(a);
  TcpEvent gone = NextEvent(listener, clock);
  EXPECT_EQ(gone.kind, TcpEvent::Kind::kHungUp);
  EXPECT_EQ(gone.connection, first.connection);
  ASSERT_EQ(::send(b, "p\n", 2, 0), 2);
  TcpEvent bytes = NextEvent(listener, clock);
  EXPECT_EQ(bytes.kind, TcpEvent::Kind::kBytes);
  EXPECT_EQ(bytes.connection, second.connection);
  int d = ConnectTo(listener.BoundPort());
  TcpEvent third = NextEvent(listener, clock);
  EXPECT_EQ(third.kind, TcpEvent::Kind::kConnected);
  EXPECT_NE(third.connection, first.connection) << "numbers are never given twice";
  EXPECT_NE(third.connection, second.connection);

  // The program drops one: no event for it, and its peer sees the close.
  listener.Drop(third.connection);
  // An empty result means the connection was closed without any text, unlike the refusal above.
  EXPECT_EQ(ReadAll(d), "");
  EXPECT_EQ(listener.Connections(), 1);
  listener.Close();
  EXPECT_EQ(listener.Connections(), 0);
  EXPECT_EQ(ReadAll(b), "") << "closing the listener closes its connections";
  // `a` was closed earlier. Closing it again could hit a descriptor that has since been reused.
  for (int fd : {b, c, d}) ::close(fd);
}

TEST(PosixTcpListener, AClientThatFloodsTakesTurnsWithTheOthers) {
  SystemClock clock;
  PosixTcpListener listener("127.0.0.1:0");
  std::string error;
  ASSERT_TRUE(listener.Open({}, error)) << error;
  int flood = ConnectTo(listener.BoundPort());
  int quiet = ConnectTo(listener.BoundPort());
  int ids[2];
  // The events come in the order of connecting, so ids[0] is the flooding client and ids[1] the
  // quiet one.
  for (int& id : ids) {
    TcpEvent e = NextEvent(listener, clock);
    ASSERT_EQ(e.kind, TcpEvent::Kind::kConnected);
    id = e.connection;
  }
  const std::string lots(20 * kTcpReadChunk, 'p');
  // Nothing reads during this blocking send, as the listener runs in the same thread. The 20
  // chunks must therefore fit into the socket buffers, or the test would hang here.
  ASSERT_EQ(::send(flood, lots.data(), lots.size(), 0), static_cast<ssize_t>(lots.size()));
  ASSERT_EQ(::send(quiet, "p\n", 2, 0), 2);
  ::usleep(50'000);  // both have arrived before the first look
  std::size_t flood_bytes = 0;
  int events_before_quiet = 0;
  // Ends with the quiet client's bytes. If they never came, the assertion on the kind would stop
  // the test after the two seconds of patience.
  for (;;) {
    TcpEvent e = NextEvent(listener, clock);
    ASSERT_EQ(e.kind, TcpEvent::Kind::kBytes);
    ASSERT_LE(e.bytes.size(), kTcpReadChunk);
    if (e.connection == ids[1]) {
      EXPECT_EQ(e.bytes, "p\n");
      break;
    }
    flood_bytes += e.bytes.size();
    ++events_before_quiet;
  }
  // One event from the flood may come first, depending on whose turn it is. Served in order of
  // arrival, all 20 chunks could come before the quiet client.
  EXPECT_LE(events_before_quiet, 1) << "the quiet client waited behind " << flood_bytes << " bytes";
  ::close(flood);
  ::close(quiet);
}

TEST(PosixTcpListener, AnAddressInUseOrNotOfThisMachineIsRefusedWithTheReason) {
  PosixTcpListener first("127.0.0.1:0");
  std::string error;
  ASSERT_TRUE(first.Open({}, error)) << error;
  // `first` stays open, so its port is still taken when `second` tries it.
  PosixTcpListener second("127.0.0.1:" + std::to_string(first.BoundPort()));
  EXPECT_FALSE(second.Open({}, error));
  EXPECT_EQ(error, "Address already in use");
  PosixTcpListener foreign("192.0.2.1:4533");  // a documentation address no machine has
  EXPECT_FALSE(foreign.Open({}, error));
  EXPECT_EQ(error, "Cannot assign requested address");
  // Without a colon there is no host and port to split, so this fails before any system call could
  // give a reason. The check asks just for some text.
  PosixTcpListener nonsense("4533");
  EXPECT_FALSE(nonsense.Open({}, error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace altaz::platform
