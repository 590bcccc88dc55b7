// The in-memory stand-in for the rotator endpoint's TCP listener: the test plays the
// clients, each a script of lines that arrive at given moments of the fake clock, and
// reads back what the program answered.
#pragma once
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/tcp_listener.h"

namespace altaz::testing {

// The shared state of one connection, seen from the test as the client.
class FakeClient {
 public:
  // `text` reaches the program at monotonic time `at_ns` (at once when it has passed).
  void Send(std::string text, std::int64_t at_ns = 0) { arrivals_.push_back({at_ns, std::move(text)}); }
  // The client hangs up at `at_ns`, after everything it sent before.
  void HangUp(std::int64_t at_ns = 0) { hang_up_ns_ = at_ns; }
  // Everything the program sent on this connection.
  const std::string& received() const { return received_; }
  // The received text as lines without their "\n".
  std::vector<std::string> ReceivedLines() const;
  bool closed_by_program() const { return closed_by_program_; }
  // While set, every send of the program fails, as to a client that has gone.
  bool refuse_sends = false;

 private:
  friend class FakeConnection;
  friend class FakeTcpListener;
  struct Arrival {
    std::int64_t at_ns;
    std::string text;
  };
  std::deque<Arrival> arrivals_;
  std::int64_t hang_up_ns_ = -1;
  std::string received_;
  bool closed_by_program_ = false;
  std::int64_t connect_ns_ = 0;
};

class FakeTcpListener : public platform::TcpListener {
 public:
  explicit FakeTcpListener(platform::Clock& clock, std::string at = platform::kDefaultRotatorAddress)
      : address(std::move(at)), clock_(clock) {}
  std::string Address() const override { return address; }
  bool Open(std::string& error) override;
  void Close() override { open_ = false; }
  std::unique_ptr<platform::TcpConnection> Accept() override;
  bool Wait(const platform::TcpConnection* connection, std::int64_t deadline_ns) override;

  // A client that connects at `at_ns`; the reference stays valid for the listener's life.
  FakeClient& Connect(std::int64_t at_ns = 0);
  bool open() const { return open_; }
  int opens() const { return opens_; }

  std::string address;
  // When not empty, Open fails with this reason.
  std::string open_error;

 private:
  bool Ready(const platform::TcpConnection* connection, std::int64_t now) const;
  std::int64_t NextEvent(const platform::TcpConnection* connection) const;

  platform::Clock& clock_;
  bool open_ = false;
  int opens_ = 0;
  std::vector<std::shared_ptr<FakeClient>> clients_;
  std::size_t accepted_ = 0;
};

}  // namespace altaz::testing
