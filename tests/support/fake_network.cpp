/*
 * Plays scripted TCP clients to the program in memory, on the fake clock. A test queues
 * connections, texts and hang-ups; Next collects the clients with something due into a turn,
 * sorted by time and script order, and hands out one event per call, moving the clock on when it
 * has to wait. Answers go back through Send, whose callback may queue further texts. A client's
 * id_ is 0 until it is accepted, and done_ is final. Finished clients stay in the list, so a test
 * can still read what they received.
 */
#include "support/fake_network.h"

#include <algorithm>
#include <limits>

namespace altaz::testing {

namespace {
constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::max();
}  // namespace

void FakeClient::Send(std::string text, std::int64_t at_ns) { arrivals_.push_back({at_ns, order_++, std::move(text)}); }

// The search stops at the last newline; a remainder without one is added as a line of its own, so
// "a\nb" gives "a" and "b", as does "a\nb\n".
std::vector<std::string> FakeClient::ReceivedLines() const {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t nl; (nl = received_.find('\n', start)) != std::string::npos; start = nl + 1) {
    lines.push_back(received_.substr(start, nl - start));
  }
  if (start < received_.size()) lines.push_back(received_.substr(start));
  return lines;
}

bool FakeTcpListener::Open(const platform::TcpServeOptions& options, std::string& error) {
  // Failed attempts count too, so a test can see how often the program tried.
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
    // Clients that have not connected yet are left alone: they are not due while the listener is
    // closed, and connect once it is opened again.
    if (c->id_ > 0 && !c->done_) {
      c->done_ = true;
      c->closed_by_program_ = true;
    }
  }
}

FakeClient& FakeTcpListener::Connect(std::int64_t at_ns) {
  // Each client is held by pointer, so growth of the vector moves neither the references given to
  // tests nor the pointers in turn_. The shared counter numbers connections and texts in one
  // sequence.
  clients_.push_back(std::unique_ptr<FakeClient>(new FakeClient(order_)));
  FakeClient& client = *clients_.back();
  client.connect_ns_ = at_ns;
  client.connect_order_ = order_++;
  return client;
}

FakeClient* FakeTcpListener::Find(int connection) const {
  for (const auto& c : clients_) {
    if (c->id_ == connection && connection > 0 && !c->done_) return c.get();
  }
  return nullptr;
}

int FakeTcpListener::Connections() const {
  return static_cast<int>(std::count_if(clients_.begin(), clients_.end(), [](const auto& c) { return c->id_ > 0 && !c->done_; }));
}

std::int64_t FakeClient::DueAt(bool listener_open) const {
  if (done_) return kNever;
  if (id_ == 0) return listener_open ? connect_ns_ : kNever;
  // Texts go out in the order they were queued, so one with an earlier time waits behind those
  // before it. A hang-up counts only once no text is left.
  if (!arrivals_.empty()) return std::max(arrivals_.front().at_ns, allowance_.ReadyAt(arrivals_.front().at_ns));
  return hang_up_ns_ >= 0 ? hang_up_ns_ : kNever;
}

// A turn is every client with something due by the time it begins, served in the order
// of their events; time passes as it would, up to the next event or the deadline,
// whichever comes first.
platform::TcpEvent FakeTcpListener::Next(std::int64_t deadline_ns) {
  using Kind = platform::TcpEvent::Kind;
  for (;;) {
    while (!turn_.empty()) {
      FakeClient* c = turn_.front();
      turn_.pop_front();
      // The program may have dropped this client, or closed the listener, since the turn was put
      // together.
      if (c->done_) continue;
      const std::int64_t now = clock_.MonotonicNanos();
      if (c->id_ == 0) {
        if (!open_) continue;
        // A refused client gets the refusal text but no id, and the program sees no event for it.
        if (Connections() >= options_.max_connections) {
          c->received_ += options_.refusal;
          c->done_ = true;
          c->closed_by_program_ = true;
          continue;
        }
        c->id_ = next_id_++;
        return {Kind::kConnected, c->id_, {}};
      }
      if (!c->arrivals_.empty()) {
        const std::size_t allowed = c->allowance_.Allowed(now);
        if (allowed == 0) continue;
        auto& text = c->arrivals_.front().text;
        // A text longer than the allowance is split: with 4 bytes allowed, one of 10 gives 4 now
        // and keeps 6 at the front, under its old time and order.
        const std::size_t n = std::min(allowed, text.size());
        platform::TcpEvent e{Kind::kBytes, c->id_, text.substr(0, n)};
        text.erase(0, n);
        c->allowance_.Took(n);
        if (text.empty()) c->arrivals_.pop_front();
        if (!e.bytes.empty()) return e;
        continue;  // an empty text sends nothing
      }
      c->done_ = true;
      return {Kind::kHungUp, c->id_, {}};
    }
    std::int64_t first_at = kNever;
    for (const auto& owned : clients_) first_at = std::min(first_at, owned->DueAt(open_));
    // What is due by now is there already, whatever the deadline.
    const std::int64_t now = clock_.MonotonicNanos();
    if (first_at == kNever || first_at > std::max(deadline_ns, now)) {
      // With nothing due in time the clock still moves to the deadline, so a caller that polls in
      // a loop makes progress.
      if (deadline_ns > now) clock_.WaitUntil(deadline_ns);
      return {};
    }
    if (first_at > now) clock_.WaitUntil(first_at);
    const std::int64_t turn_at = clock_.MonotonicNanos();
    struct Due {
      std::int64_t at;
      long order;
      FakeClient* client;
    };
    std::vector<Due> due;
    for (const auto& owned : clients_) {
      FakeClient* c = owned.get();
      const std::int64_t at = c->DueAt(open_);
      if (at > turn_at) continue;
      // A hang-up has no number in the script; the large value puts it after connections and texts
      // due at the same moment.
      const long order = c->id_ == 0                ? c->connect_order_
                         : !c->arrivals_.empty()    ? c->arrivals_.front().order
                                                    : std::numeric_limits<long>::max() - 1;
      due.push_back({at, order, c});
    }
    std::sort(due.begin(), due.end(),
              [](const Due& a, const Due& b) { return a.at != b.at ? a.at < b.at : a.order < b.order; });
    for (const auto& d : due) turn_.push_back(d.client);
  }
}

platform::InputWatch FakeTcpListener::Watch() const {
  platform::InputWatch watch;
  // Clients left over from the current turn were already due, so the next event is ready at once.
  if (!turn_.empty()) watch.ready_at_ns = 0;
  for (const auto& owned : clients_) watch.ready_at_ns = std::min(watch.ready_at_ns, owned->DueAt(open_));
  return watch;
}

platform::SendResult FakeTcpListener::Send(int connection, std::string_view data) {
  FakeClient* c = Find(connection);
  if (c == nullptr) return platform::SendResult::kGone;
  if (c->refuse_sends) {
    c->done_ = true;
    c->closed_by_program_ = true;
    return platform::SendResult::kGone;
  }
  if (!c->reads_answers) {
    // The total only grows, and the limit itself is still accepted: the connection ends with the
    // send that goes past it, whose data is not recorded.
    c->unread_ += data.size();
    if (c->unread_ > platform::kTcpUnreadLimit) {
      c->done_ = true;
      c->closed_by_program_ = true;
      return platform::SendResult::kUnread;
    }
  }
  c->received_.append(data);
  // Called after the data is stored, so the callback sees the complete answer in received().
  if (c->on_receive) c->on_receive(*c, clock_.MonotonicNanos());
  return platform::SendResult::kSent;
}

void FakeTcpListener::Drop(int connection) {
  if (FakeClient* c = Find(connection)) {
    c->done_ = true;
    c->closed_by_program_ = true;
  }
}

std::string FakeTcpListener::Peer(int connection) const {
  return Find(connection) != nullptr ? "127.0.0.1:" + std::to_string(49999 + connection) : std::string();
}

}  // namespace altaz::testing
