// An endpoint's listener on POSIX sockets: non-blocking, close-on-exec, TCP_NODELAY on
// every connection, and every send with MSG_NOSIGNAL so that a client that has gone
// never ends the program.
#pragma once
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "platform/tcp_listener.h"

namespace altaz::platform {

// Why a listen option's ADDR:PORT will not do, worked out before the program starts
// (empty when it will): ADDR must be a numeric IPv4 or IPv6 address (IPv6 in brackets) or
// localhost, so that no name is ever looked up on the network, and PORT 1 to 65535; a
// port this process may not bind (below 1024 without the privilege) is refused with why.
std::string ListenAddressProblem(std::string_view text);

class PosixTcpListener : public TcpListener {
 public:
  explicit PosixTcpListener(std::string address) : address_(std::move(address)) {}
  ~PosixTcpListener() override;
  PosixTcpListener(const PosixTcpListener&) = delete;
  PosixTcpListener& operator=(const PosixTcpListener&) = delete;

  std::string Address() const override { return address_; }
  bool Open(const TcpServeOptions& options, std::string& error) override;
  void Close() override;
  TcpEvent Next(std::int64_t deadline_ns) override;
  SendResult Send(int connection, std::string_view data) override;
  void Drop(int connection) override;
  std::string Peer(int connection) const override;
  int Connections() const override { return static_cast<int>(connections_.size()); }
  InputWatch Watch() const override;
  // The port actually bound (useful after asking for port 0); 0 while closed.
  int BoundPort() const;

 private:
  struct Connection {
    int id;
    int fd;
    std::string peer;
    ReadAllowance allowance;
  };
  const Connection* Find(int id) const;
  Connection* Find(int id);
  void CloseConnection(int id);
  void AcceptWaiting();
  bool Poll(std::int64_t deadline_ns);

  std::string address_;
  TcpServeOptions options_;
  int fd_ = -1;
  int next_id_ = 1;
  std::vector<Connection> connections_;
  std::deque<int> accepted_;  // connections not yet reported
  std::deque<int> turn_;      // connections that have something, each to be read once this turn
};

}  // namespace altaz::platform
