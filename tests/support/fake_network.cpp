/*
 * Plays scripted network clients against the program without a socket. The test's calls only
 * record moments in each client; Next scans the clients for the earliest event, moves the fake
 * clock up to it and returns it, while Send adds the program's answers to the client's text. A
 * client has id_ 0 until it is accepted, and done_ ends it for good. The listener and its clients
 * share one order_ counter, so events of the same moment follow the script's order.
 */
#include "support/fake_network.h"

#include <algorithm>
#include <limits>

namespace altaz::testing {

namespace {
constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::max();
}  // namespace

// Texts stay in call order and only the front one is looked at: after a text for 500, one for 100
// still waits its turn and goes out at 500 at the earliest.
void FakeClient::Send(std::string text, std::int64_t at_ns) { arrivals_.push_back({at_ns, order_++, std::move(text)}); }

std::vector<std::string> FakeClient::ReceivedLines() const {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t nl; (nl = received_.find('\n', start)) != std::string::npos; start = nl + 1) {
    lines.push_back(received_.substr(start, nl - start));
  }
  // A last line without its "\n" counts too: "ab\ncd" gives "ab" and "cd", but "ab\n" gives only
  // "ab".
  if (start < received_.size()) lines.push_back(received_.substr(start));
  return lines;
}

bool FakeTcpListener::Open(const platform::TcpServeOptions& options, std::string& error) {
  // Counted before the failure check, so failed attempts show in opens() too.
  ++opens_;
  if (!open_error.empty()) {
    error = open_error;
    return false;
  }
  options_ = options;
  open_ = true;
  return true;
}

void FakeTcpListener::Close() {
  open_ = false;
  for (auto& c : clients_) {
    // Clients not accepted yet are left alone and can still connect after another Open.
    if (c->id_ > 0 && !c->done_) {
      c->done_ = true;
      c->closed_by_program_ = true;
    }
  }
}

FakeClient& FakeTcpListener::Connect(std::int64_t at_ns) {
  // Each client has its own allocation, so the reference handed out survives growth of the vector.
  // The private constructor is out of reach for std::make_unique, hence the plain new.
  clients_.push_back(std::unique_ptr<FakeClient>(new FakeClient(order_)));
  FakeClient& client = *clients_.back();
  client.connect_ns_ = at_ns;
  client.connect_order_ = order_++;
  return client;
}

FakeClient* FakeTcpListener::Find(int connection) const {
  for (const auto& c : clients_) {
    // The test for a positive number keeps 0, the id_ of clients still waiting to connect, from
    // matching one of them.
    if (c->id_ == connection && connection > 0 && !c->done_) return c.get();
  }
  return nullptr;
}

int FakeTcpListener::Connections() const {
  return static_cast<int>(std::count_if(clients_.begin(), clients_.end(), [](const auto& c) { return c->id_ > 0 && !c->done_; }));
}

// The earliest scripted event of all the clients; time passes as it would, up to that
// event or the deadline, whichever comes first.
platform::TcpEvent FakeTcpListener::Next(std::int64_t deadline_ns) {
  using Kind = platform::TcpEvent::Kind;
  for (;;) {
    FakeClient* first = nullptr;
    std::int64_t first_at = kNever;
    long first_order = std::numeric_limits<long>::max();
    auto consider = [&](FakeClient* c, std::int64_t at, long order) {
      if (at < first_at || (at == first_at && order < first_order)) {
        first = c;
        first_at = at;
        first_order = order;
      }
    };
    for (auto& owned : clients_) {
      FakeClient* c = owned.get();
      if (c->done_) continue;
      if (c->id_ == 0) {
        // Until it is accepted a client offers only its connection, even when its texts are due
        // earlier.
        if (open_) consider(c, c->connect_ns_, c->connect_order_);
      } else if (!c->arrivals_.empty()) {
        consider(c, c->arrivals_.front().at_ns, c->arrivals_.front().order);
      } else if (c->hang_up_ns_ >= 0) {
        // Looked at only once the texts are used up, so an early hang-up waits for them. The high
        // order makes it lose ties to other clients' connections and texts.
        consider(c, c->hang_up_ns_, std::numeric_limits<long>::max() - 1);
      }
    }
    // What is due by now is there already, whatever the deadline.
    const std::int64_t now = clock_.MonotonicNanos();
    // With the time at 500 and the deadline at 100, an event of 300 is still returned; with a
    // deadline of 600, an event of 800 is not, and the clock stops at 600.
    if (first == nullptr || first_at > std::max(deadline_ns, now)) {
      if (deadline_ns > now) clock_.WaitUntil(deadline_ns);
      return {};
    }
    if (first_at > now) clock_.WaitUntil(first_at);
    if (first->id_ == 0) {
      // A refused client gets the refusal text but no number, and the program sees no event for
      // it; the loop goes on to the next one.
      if (Connections() >= options_.max_connections) {
        first->received_ += options_.refusal;
        first->done_ = true;
        first->closed_by_program_ = true;
        continue;
      }
      first->id_ = next_id_++;
      return {Kind::kConnected, first->id_, {}};
    }
    if (!first->arrivals_.empty()) {
      auto& text = first->arrivals_.front().text;
      // A text longer than one chunk keeps its rest at the front with the same moment and order,
      // so later calls deliver it piece by piece.
      const std::size_t n = std::min(platform::kTcpReadChunk, text.size());
      platform::TcpEvent e{Kind::kBytes, first->id_, text.substr(0, n)};
      text.erase(0, n);
      if (text.empty()) first->arrivals_.pop_front();
      if (!e.bytes.empty()) return e;
      continue;  // an empty text sends nothing
    }
    first->done_ = true;
    return {Kind::kHungUp, first->id_, {}};
  }
}

// Follows the same choice per client as Next, but without moving the clock or using up an event.
platform::InputWatch FakeTcpListener::Watch() const {
  platform::InputWatch watch;
  for (const auto& owned : clients_) {
    const FakeClient* c = owned.get();
    if (c->done_) continue;
    std::int64_t at = kNever;
    if (c->id_ == 0) {
      if (open_) at = c->connect_ns_;
    } else if (!c->arrivals_.empty()) {
      at = c->arrivals_.front().at_ns;
    } else if (c->hang_up_ns_ >= 0) {
      at = c->hang_up_ns_;
    }
    watch.ready_at_ns = std::min(watch.ready_at_ns, at);
  }
  return watch;
}

bool FakeTcpListener::Send(int connection, std::string_view data) {
  FakeClient* c = Find(connection);
  if (c == nullptr) return false;
  // The failed send ends the connection here, so no hang-up event follows and later calls with
  // this number find nothing.
  if (c->refuse_sends) {
    c->done_ = true;
    c->closed_by_program_ = true;
    return false;
  }
  c->received_.append(data);
  // Called after the append, so the callback already finds the answer in received().
  if (c->on_receive) c->on_receive(*c, clock_.MonotonicNanos());
  return true;
}

void FakeTcpListener::Drop(int connection) {
  if (FakeClient* c = Find(connection)) {
    c->done_ = true;
    c->closed_by_program_ = true;
  }
}

std::string FakeTcpListener::Peer(int connection) const {
  // Connection 1 gets port 50000, connection 2 port 50001; a connection that has ended gives an
  // empty string.
  return Find(connection) != nullptr ? "127.0.0.1:" + std::to_string(49999 + connection) : std::string();
}

}  // namespace altaz::testing
