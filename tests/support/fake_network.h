// The in-memory stand-in for an endpoint's TCP listener: the test plays the clients,
// each a script of texts that arrive at given moments of the fake clock, and reads back
// what the program answered. The clients are served in turns, as the real listener
// serves them: a turn takes every client that has something due by then, in the order
// of those moments (in the order the test wrote them, for the same moment), one event
// each (a connection, one read within its ReadAllowance, or a hang-up).
#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/tcp_listener.h"

namespace altaz::testing {

// One connection, seen from the test as the client.
class FakeClient {
 public:
  // `text` reaches the program at monotonic time `at_ns` (at once when it has passed).
  void Send(std::string text, std::int64_t at_ns = 0);
  // The client hangs up at `at_ns`, after everything it sent before.
  void HangUp(std::int64_t at_ns = 0) { hang_up_ns_ = at_ns; }
  // Everything the program sent on this connection.
  const std::string& received() const { return received_; }
  // The received text as lines without their "\n".
  std::vector<std::string> ReceivedLines() const;
  // The program closed the connection (a refusal past the limit, a drop, a failed send).
  bool closed_by_program() const { return closed_by_program_; }
  // The listener took the connection (false for one refused past the limit).
  bool accepted() const { return id_ > 0; }
  // While set, every send of the program fails, as to a client that has gone.
  bool refuse_sends = false;
  // While false, the answers are not read: past kTcpUnreadLimit bytes of them the send
  // fails as the real listener's does.
  bool reads_answers = true;
  // Called after each send of the program on this connection, at the fake clock's time:
  // a client that reacts to its answers schedules what it sends next from here.
  std::function<void(FakeClient&, std::int64_t now_ns)> on_receive;

 private:
  friend class FakeTcpListener;
  struct Arrival {
    std::int64_t at_ns;
    long order;
    std::string text;
  };
  explicit FakeClient(long& order) : order_(order) {}
  long& order_;  // the listener's count of scripted events, for ties
  std::deque<Arrival> arrivals_;
  std::int64_t connect_ns_ = 0;
  long connect_order_ = 0;
  std::int64_t hang_up_ns_ = -1;
  // When the client's next event is due (kNever: none): its connection, its next
  // text (held back by its allowance) or its hang-up.
  std::int64_t DueAt(bool listener_open) const;

  std::string received_;
  std::size_t unread_ = 0;  // bytes of answers sent while reads_answers was false
  platform::ReadAllowance allowance_;
  int id_ = 0;  // the connection's number once accepted
  bool done_ = false;  // refused, hung up or closed by the program: no more events
  bool closed_by_program_ = false;
};

class FakeTcpListener : public platform::TcpListener {
 public:
  explicit FakeTcpListener(platform::Clock& clock, std::string at = platform::kDefaultRotatorAddress)
      : address(std::move(at)), clock_(clock) {}
  std::string Address() const override { return address; }
  bool Open(const platform::TcpServeOptions& options, std::string& error) override;
  void Close() override;
  platform::TcpEvent Next(std::int64_t deadline_ns) override;
  platform::SendResult Send(int connection, std::string_view data) override;
  void Drop(int connection) override;
  std::string Peer(int connection) const override;
  int Connections() const override;
  // No descriptors: the moment of the next event instead.
  platform::InputWatch Watch() const override;

  // A client that connects at `at_ns`; the reference stays valid for the listener's life.
  FakeClient& Connect(std::int64_t at_ns = 0);
  bool open() const { return open_; }
  int opens() const { return opens_; }
  const platform::TcpServeOptions& options() const { return options_; }

  std::string address;
  // When not empty, Open fails with this reason.
  std::string open_error;

 private:
  FakeClient* Find(int connection) const;

  platform::Clock& clock_;
  platform::TcpServeOptions options_;
  bool open_ = false;
  int opens_ = 0;
  int next_id_ = 1;
  long order_ = 0;
  std::vector<std::unique_ptr<FakeClient>> clients_;
  std::deque<FakeClient*> turn_;  // the clients still to be served this turn
};

}  // namespace altaz::testing
