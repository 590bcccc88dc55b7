// The rotator endpoint's listener on POSIX sockets: non-blocking, close-on-exec, and
// every send with MSG_NOSIGNAL so that a client that has gone never ends the program.
#pragma once
#include "platform/tcp_listener.h"

namespace altaz::platform {

class PosixTcpListener : public TcpListener {
 public:
  explicit PosixTcpListener(std::string address) : address_(std::move(address)) {}
  ~PosixTcpListener() override;
  PosixTcpListener(const PosixTcpListener&) = delete;
  PosixTcpListener& operator=(const PosixTcpListener&) = delete;

  std::string Address() const override { return address_; }
  bool Open(std::string& error) override;
  void Close() override;
  std::unique_ptr<TcpConnection> Accept() override;
  bool Wait(const TcpConnection* connection, std::int64_t deadline_ns) override;
  // The port actually bound (useful after asking for port 0); 0 while closed.
  int BoundPort() const;

 private:
  std::string address_;
  int fd_ = -1;
};

}  // namespace altaz::platform
