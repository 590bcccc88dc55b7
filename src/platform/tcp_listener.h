// The network side of the rotator endpoint: one listening TCP socket and the connections
// it accepts. Nothing here blocks except Wait, and that never past its deadline.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace altaz::platform {

// The address the endpoint listens on unless told otherwise: loopback only, on the port
// rotator clients try first.
inline constexpr const char* kDefaultRotatorAddress = "127.0.0.1:4533";
// The planetarium endpoint's: loopback only, on the port planetarium programs offer first.
inline constexpr const char* kDefaultLx200Address = "127.0.0.1:4030";

class TcpConnection {
 public:
  enum class ReadResult { kData, kNothing, kClosed };
  virtual ~TcpConnection() = default;
  // Appends at most `max` bytes of what has arrived. kClosed once the peer has closed
  // the connection or it failed.
  virtual ReadResult Read(std::string& into, std::size_t max) = 0;
  // Sends all of `data` at once, or returns false: the peer has gone, or it reads so
  // little that the data does not fit. Never blocks and never raises SIGPIPE.
  virtual bool Send(std::string_view data) = 0;
  // The peer as "address:port".
  virtual std::string Peer() const = 0;
};

class TcpListener {
 public:
  virtual ~TcpListener() = default;
  // "ADDR:PORT" as the listener was given it.
  virtual std::string Address() const = 0;
  // Starts listening; false with the reason in `error` (the address in use, no
  // permission, an address this machine does not have).
  virtual bool Open(std::string& error) = 0;
  // Stops listening. Connections already accepted stay open until they are destroyed.
  virtual void Close() = 0;
  // The next waiting connection, or null.
  virtual std::unique_ptr<TcpConnection> Accept() = 0;
  // Waits until a connection is waiting, `connection` (may be null) has something to
  // read, or the monotonic clock reaches `deadline_ns`; true when something is waiting.
  // A deadline already past makes it a plain test.
  virtual bool Wait(const TcpConnection* connection, std::int64_t deadline_ns) = 0;
};

// A listener for a machine without one (a test or tool that never follows a rotator
// client): it never opens. One stateless instance serves every such platform.
TcpListener& NoTcpListener();

// Splits "ADDR:PORT" (ADDR may be a bracketed IPv6 address) into its parts; false for a
// text without a host or with a port outside 0..65535. Port 0 asks for any free port.
bool SplitHostPort(std::string_view text, std::string& host, int& port);

}  // namespace altaz::platform
