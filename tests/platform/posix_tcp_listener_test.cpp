// The rotator endpoint's POSIX listener on the loopback interface: a real client socket
// connects, lines go both ways, a peer that has gone is no signal, and errors say why.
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
    if (c.ok) {
      EXPECT_EQ(host, c.host) << c.text;
      EXPECT_EQ(port, c.port) << c.text;
    }
  }
}

TEST(PosixTcpListener, AcceptsReadsSendsAndSurvivesAPeerThatHasGone) {
  SystemClock clock;
  PosixTcpListener listener("127.0.0.1:0");
  std::string error;
  ASSERT_TRUE(listener.Open(error)) << error;
  const int port = listener.BoundPort();
  ASSERT_GT(port, 0);
  EXPECT_EQ(listener.Address(), "127.0.0.1:" + std::to_string(port));

  EXPECT_EQ(listener.Accept(), nullptr) << "nobody there yet, and no waiting for one";
  const std::int64_t before = clock.MonotonicNanos();
  EXPECT_FALSE(listener.Wait(nullptr, before + 20'000'000));
  EXPECT_GE(clock.MonotonicNanos() - before, 20'000'000) << "waits until its deadline";

  int client = ConnectTo(port);
  ASSERT_GE(client, 0);
  ASSERT_TRUE(listener.Wait(nullptr, clock.MonotonicNanos() + 2'000'000'000));
  auto connection = listener.Accept();
  ASSERT_NE(connection, nullptr);
  EXPECT_EQ(connection->Peer().rfind("127.0.0.1:", 0), 0u);

  std::string got;
  EXPECT_EQ(connection->Read(got, 100), TcpConnection::ReadResult::kNothing);
  ASSERT_EQ(::send(client, "p\n", 2, 0), 2);
  ASSERT_TRUE(listener.Wait(connection.get(), clock.MonotonicNanos() + 2'000'000'000));
  EXPECT_EQ(connection->Read(got, 100), TcpConnection::ReadResult::kData);
  EXPECT_EQ(got, "p\n");
  EXPECT_TRUE(connection->Send("RPRT 0\n"));
  char buffer[16] = {};
  EXPECT_EQ(::recv(client, buffer, sizeof buffer, 0), 7);
  EXPECT_STREQ(buffer, "RPRT 0\n");

  // The client goes: reads say so, and sending to it raises no SIGPIPE (the test would
  // die of it) but fails.
  ::close(client);
  ASSERT_TRUE(listener.Wait(connection.get(), clock.MonotonicNanos() + 2'000'000'000));
  EXPECT_EQ(connection->Read(got, 100), TcpConnection::ReadResult::kClosed);
  bool sent = true;
  for (int i = 0; i < 10 && sent; ++i) sent = connection->Send(std::string(1000, 'x'));
  EXPECT_FALSE(sent);
}

TEST(PosixTcpListener, AnAddressInUseOrNotOfThisMachineIsRefusedWithTheReason) {
  PosixTcpListener first("127.0.0.1:0");
  std::string error;
  ASSERT_TRUE(first.Open(error)) << error;
  PosixTcpListener second("127.0.0.1:" + std::to_string(first.BoundPort()));
  EXPECT_FALSE(second.Open(error));
  EXPECT_EQ(error, "Address already in use");
  PosixTcpListener foreign("192.0.2.1:4533");  // a documentation address no machine has
  EXPECT_FALSE(foreign.Open(error));
  EXPECT_EQ(error, "Cannot assign requested address");
  PosixTcpListener nonsense("4533");
  EXPECT_FALSE(nonsense.Open(error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace altaz::platform
