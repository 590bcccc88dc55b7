// The rotator endpoint: the listener, the one client it serves at a time, and the
// answers to that client's commands. It moves nothing itself: a new position or a stop
// is kept for the run that follows the client to take.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/system.h"
#include "platform/tcp_listener.h"
#include "remote/rotator_protocol.h"

namespace altaz::remote {

// A position a client asked for, degrees: azimuth from 0 up to (not including) 360,
// elevation within the limits.
struct RotatorTarget {
  double az = 0;
  double el = 0;
};

class RotatorEndpoint {
 public:
  explicit RotatorEndpoint(System& sys) : sys_(sys), listener_(sys.platform.rotator_listener) {}
  ~RotatorEndpoint() { Close(); }
  RotatorEndpoint(const RotatorEndpoint&) = delete;
  RotatorEndpoint& operator=(const RotatorEndpoint&) = delete;

  // Starts listening; false with the reason in `error`.
  bool Open(std::string& error);
  // Drops the client and stops listening.
  void Close();

  // Takes a new client, turns away any further one, and answers every whole line that
  // has arrived. Then waits for more until the monotonic `deadline_ns`, answering as it
  // comes, but returns as soon as a new position or a stop is waiting for the run. A
  // deadline already past makes it one look without waiting.
  void Service(std::int64_t deadline_ns);

  // The newest position asked for since the last call, if any.
  std::optional<RotatorTarget> TakeTarget();
  // True once after a stop command.
  bool TakeStop();
  bool stop_waiting() const { return stop_; }

  std::string address() const { return listener_.Address(); }
  bool connected() const { return client_ != nullptr; }
  const std::string& peer() const { return peer_; }
  const std::string& last_command() const { return last_command_; }
  // Counts every change the screen shows (a client, a command), so that it is redrawn
  // only when something changed.
  long changes() const { return changes_; }

 private:
  bool Pass();  // one look: true when the run has something to take
  void AnswerLines(int& budget);
  void Answer(const std::string& line, bool over_long);
  void Send(const std::string& text);
  void Drop();

  System& sys_;
  platform::TcpListener& listener_;
  std::unique_ptr<platform::TcpConnection> client_;
  LineSplitter lines_;
  std::string peer_;
  std::string last_command_;
  std::optional<RotatorTarget> target_;
  bool stop_ = false;
  long changes_ = 0;
};

}  // namespace altaz::remote
