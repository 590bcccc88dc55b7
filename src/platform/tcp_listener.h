// The network side of an endpoint: one listening TCP socket and the connections it has
// accepted, each known by a number. The listener knows nothing of what is said on them:
// it hands over the bytes of every connection in the order they arrive and sends what it
// is given. Nothing here blocks except Next, and that never past its deadline.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/input_watch.h"

namespace altaz::platform {

// The address the rotator endpoint listens on unless told otherwise: loopback only, on
// the port rotator clients try first.
inline constexpr const char* kDefaultRotatorAddress = "127.0.0.1:4533";
// The planetarium endpoint's: loopback only, on the port planetarium programs offer first.
inline constexpr const char* kDefaultLx200Address = "127.0.0.1:4030";

// The most bytes one event carries.
inline constexpr std::size_t kTcpReadChunk = 1024;

// How many clients are served at once, and what one more is told before it is closed.
struct TcpServeOptions {
  int max_connections = 4;
  std::string refusal;  // sent to a client past the limit; may be empty
};

// One thing that happened on a listener.
struct TcpEvent {
  enum class Kind {
    kNone,       // nothing before the deadline
    kConnected,  // a new client, within the limit
    kBytes,      // `bytes` arrived on `connection`
    kHungUp,     // the peer closed `connection` (or it failed); it is gone
  };
  Kind kind = Kind::kNone;
  int connection = 0;  // 1, 2, 3 ...; one listener never gives a number twice
  std::string bytes;   // kBytes: 1 to kTcpReadChunk bytes
};

class TcpListener {
 public:
  virtual ~TcpListener() = default;
  // "ADDR:PORT" as the listener was given it (with the port found, after port 0).
  virtual std::string Address() const = 0;
  // Starts listening; false with the reason in `error` (the address in use, no
  // permission, an address this machine does not have).
  virtual bool Open(const TcpServeOptions& options, std::string& error) = 0;
  // Stops listening and closes every connection.
  virtual void Close() = 0;
  // The next event, in the order events happen; waits for one until the monotonic clock
  // reaches `deadline_ns` (a deadline already past makes it one look). A connection's
  // bytes are read only as events are taken, so a client that sends faster than the
  // program answers waits in its own socket; busy connections take turns.
  virtual TcpEvent Next(std::int64_t deadline_ns) = 0;
  // Sends all of `data` at once, or returns false and closes the connection: the peer
  // has gone, or it reads so little that the data does not fit. Never blocks and never
  // raises SIGPIPE. A connection closed this way, or by Drop, gives no kHungUp.
  virtual bool Send(int connection, std::string_view data) = 0;
  // Closes a connection from this end.
  virtual void Drop(int connection) = 0;
  // The peer of an open connection as "address:port"; empty for any other number.
  virtual std::string Peer(int connection) const = 0;
  // How many connections are open.
  virtual int Connections() const = 0;
  // What a wait for a key watches as well, so that it ends when Next would have an event.
  virtual InputWatch Watch() const = 0;
};

// A listener for a machine without one (a test or tool that never serves a network
// client): it never opens. One stateless instance serves every such platform.
TcpListener& NoTcpListener();

// Splits "ADDR:PORT" (ADDR may be a bracketed IPv6 address) into its parts; false for a
// text without a host or with a port outside 0..65535. Port 0 asks for any free port.
bool SplitHostPort(std::string_view text, std::string& host, int& port);

}  // namespace altaz::platform
