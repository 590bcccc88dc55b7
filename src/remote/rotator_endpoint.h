// The rotator endpoint: the listener, the clients it serves (a few at once, their
// commands answered in the order they arrive), and the answers. It moves nothing itself:
// the newest position or a stop, from whichever client, is kept for the run to take.
#pragma once
#include <cstdint>
#include <deque>
#include <optional>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/system.h"
#include "platform/tcp_listener.h"
#include "remote/rotator_protocol.h"

namespace altaz::remote {

// A position a client asked for, degrees: azimuth from 0 up to (not including) 360,
// elevation within the limits.
struct RotatorTarget {
  double az = 0;
  double el = 0;
  bool held_at_limit = false;  // the client asked for less than the low limit
};

// Clients served at once; one more is told the endpoint is busy and closed.
inline constexpr int kMaxRotatorClients = 4;

class RotatorEndpoint {
 public:
  explicit RotatorEndpoint(System& sys) : sys_(sys), listener_(sys.platform.rotator_listener) {}
  ~RotatorEndpoint() { Close(); }
  RotatorEndpoint(const RotatorEndpoint&) = delete;
  RotatorEndpoint& operator=(const RotatorEndpoint&) = delete;

  // Starts listening; false with the reason in `error`.
  bool Open(std::string& error);
  // Drops every client and stops listening.
  void Close();

  // Takes new clients and answers every whole line that has arrived, in arrival order.
  // Then waits for more until the monotonic `deadline_ns`, answering as it comes, but
  // returns as soon as a new position or a stop is waiting for the run, and with
  // `key_ends_wait` as soon as a key is waiting or what has come changed the screen (the
  // run's idle passes, which so block on the keyboard and the sockets together). A
  // deadline already past makes it one look without waiting.
  void Service(std::int64_t deadline_ns, bool key_ends_wait = false);

  // The newest position asked for since the last call, if any.
  std::optional<RotatorTarget> TakeTarget();
  // True once after a stop command.
  bool TakeStop();
  bool stop_waiting() const { return stop_; }
  bool target_waiting() const { return target_.has_value(); }
  // The newest position not yet taken, if any.
  const std::optional<RotatorTarget>& waiting_target() const { return target_; }

  std::string address() const { return listener_.Address(); }
  bool connected() const { return !clients_.empty(); }
  int client_count() const { return static_cast<int>(clients_.size()); }
  // The client that connected or spoke last, as "address:port".
  const std::string& peer() const { return peer_; }
  // The last command that moves or stops the mount, as it may be shown.
  const std::string& last_command() const { return last_command_; }
  // Counts every change the screen shows (a client come or gone, a command that moves or
  // stops the mount, another client speaking), so that it is redrawn only when something
  // changed: a query from the client shown is answered and the wait goes on.
  long changes() const { return changes_; }
  // The last client dropped for leaving its answers unread, as "address:port"; empty
  // while none has been.
  const std::string& dropped() const { return dropped_; }
  // Told of each client that connects or goes and each command that moves or stops the
  // mount (a refusal with why), as one line.
  void set_log(std::function<void(const std::string&)> log) { log_ = std::move(log); }

 private:
  struct Client {
    int id;
    std::string peer;
    LineSplitter lines;
  };
  struct Line {
    int client;
    std::string text;
    bool over_long;
  };
  bool Waiting() const { return target_.has_value() || stop_; }
  Client* Find(int id);
  void Take(const platform::TcpEvent& event);
  void Answer(const Line& line);
  void Send(int client, const std::string& text);
  void Forget(int client, const char* why);

  System& sys_;
  platform::TcpListener& listener_;
  std::vector<Client> clients_;
  std::deque<Line> lines_;  // whole lines not yet answered, in arrival order
  std::string peer_;
  std::string last_command_;
  std::string dropped_;
  std::optional<RotatorTarget> target_;
  bool stop_ = false;
  long changes_ = 0;
  std::function<void(const std::string&)> log_;
};

}  // namespace altaz::remote
