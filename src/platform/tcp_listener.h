// The network side of an endpoint: one listening TCP socket and the connections it has
// accepted, each known by a number. The listener knows nothing of what is said on them:
// it hands over the bytes of the connections in turns and sends what it is given.
// Nothing here blocks except Next, and that never past its deadline.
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

// The most bytes one event carries: what one connection gives at one turn.
inline constexpr std::size_t kTcpReadChunk = 1024;
// Over time a connection is read no faster than kTcpReadRate bytes a second, once a first
// kTcpReadBurst has been taken at once; a client that sends more waits in its own socket.
// A client of these protocols sends a few short lines a second. A connection held back
// is read again once it may give kTcpReadLeast bytes, so that it is not read a byte a time.
inline constexpr std::size_t kTcpReadBurst = 4096;
inline constexpr std::size_t kTcpReadRate = 16384;
inline constexpr std::size_t kTcpReadLeast = 256;
// A peer that leaves more than this many bytes of answers unread (beyond what its own
// socket holds) is dropped.
inline constexpr std::size_t kTcpUnreadLimit = 65536;

// How much one connection may be read now: its share of the rate above.
class ReadAllowance {
 public:
  // Bytes that may be read at monotonic `now_ns`: 0, or kTcpReadLeast..kTcpReadChunk.
  std::size_t Allowed(std::int64_t now_ns);
  // `bytes` (no more than Allowed gave) were read.
  void Took(std::size_t bytes) { bytes_ -= static_cast<double>(bytes); }
  // When Allowed will be above 0 again (`now_ns` when it is already).
  std::int64_t ReadyAt(std::int64_t now_ns) const;

 private:
  double Level(std::int64_t now_ns) const;  // bytes that may be read at `now_ns`
  double bytes_ = kTcpReadBurst;
  std::int64_t at_ns_ = -1;  // when bytes_ was last brought up to date; -1: never
};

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

// What became of a send.
enum class SendResult {
  kSent,
  kGone,    // the peer has gone; the connection is closed
  kUnread,  // the peer leaves its answers unread past kTcpUnreadLimit; the connection is closed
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
  // The next event; waits for one until the monotonic clock reaches `deadline_ns` (a
  // deadline already past makes it one look). The connections are served in turns: at
  // each, the new connections, then one read of at most kTcpReadChunk bytes (within its
  // ReadAllowance) or the hang-up of each connection that has something. A connection's
  // bytes are read only as events are taken, so a client that sends faster than the
  // program answers waits in its own socket and never holds up the others.
  virtual TcpEvent Next(std::int64_t deadline_ns) = 0;
  // Sends all of `data` at once, or closes the connection and says why: the peer has
  // gone, or it leaves its answers unread. Never blocks and never raises SIGPIPE. A
  // connection closed this way, or by Drop, gives no kHungUp.
  virtual SendResult Send(int connection, std::string_view data) = 0;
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
