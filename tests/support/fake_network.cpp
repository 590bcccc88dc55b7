#include "support/fake_network.h"

#include <algorithm>
#include <limits>

namespace altaz::testing {

namespace {
constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::max();
}  // namespace

// The program's end of one in-memory connection.
class FakeConnection : public platform::TcpConnection {
 public:
  FakeConnection(std::shared_ptr<FakeClient> client, platform::Clock& clock)
      : client_(std::move(client)), clock_(clock) {}
  ~FakeConnection() override { client_->closed_by_program_ = true; }

  ReadResult Read(std::string& into, std::size_t max) override {
    if (gone_) return ReadResult::kClosed;
    const std::int64_t now = clock_.MonotonicNanos();
    auto& arrivals = client_->arrivals_;
    bool any = false;
    while (max > 0 && !arrivals.empty() && arrivals.front().at_ns <= now) {
      auto& text = arrivals.front().text;
      const std::size_t n = std::min(max, text.size());
      into.append(text, 0, n);
      text.erase(0, n);
      max -= n;
      any = true;
      if (text.empty()) arrivals.pop_front();
    }
    if (any) return ReadResult::kData;
    if (client_->hang_up_ns_ >= 0 && client_->hang_up_ns_ <= now && arrivals.empty()) {
      gone_ = true;
      return ReadResult::kClosed;
    }
    return ReadResult::kNothing;
  }

  bool Send(std::string_view data) override {
    if (gone_ || client_->refuse_sends) return false;
    client_->received_.append(data);
    return true;
  }

  std::string Peer() const override { return "127.0.0.1:50000"; }
  const FakeClient& client() const { return *client_; }

 private:
  std::shared_ptr<FakeClient> client_;
  platform::Clock& clock_;
  bool gone_ = false;
};

std::vector<std::string> FakeClient::ReceivedLines() const {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t nl; (nl = received_.find('\n', start)) != std::string::npos; start = nl + 1) {
    lines.push_back(received_.substr(start, nl - start));
  }
  if (start < received_.size()) lines.push_back(received_.substr(start));
  return lines;
}

bool FakeTcpListener::Open(std::string& error) {
  ++opens_;
  if (!open_error.empty()) {
    error = open_error;
    return false;
  }
  open_ = true;
  return true;
}

FakeClient& FakeTcpListener::Connect(std::int64_t at_ns) {
  auto client = std::make_shared<FakeClient>();
  client->connect_ns_ = at_ns;
  clients_.push_back(client);
  return *client;
}

std::unique_ptr<platform::TcpConnection> FakeTcpListener::Accept() {
  if (!open_ || accepted_ >= clients_.size()) return nullptr;
  if (clients_[accepted_]->connect_ns_ > clock_.MonotonicNanos()) return nullptr;
  return std::make_unique<FakeConnection>(clients_[accepted_++], clock_);
}

bool FakeTcpListener::Ready(const platform::TcpConnection* connection, std::int64_t now) const {
  return NextEvent(connection) <= now;
}

// The earliest moment at which Wait would find something: a client connecting or data
// (or a hang-up) on the given connection.
std::int64_t FakeTcpListener::NextEvent(const platform::TcpConnection* connection) const {
  std::int64_t next = kNever;
  if (open_ && accepted_ < clients_.size()) next = clients_[accepted_]->connect_ns_;
  if (const auto* c = dynamic_cast<const FakeConnection*>(connection)) {
    const FakeClient& client = c->client();
    if (!client.arrivals_.empty()) next = std::min(next, client.arrivals_.front().at_ns);
    else if (client.hang_up_ns_ >= 0) next = std::min(next, client.hang_up_ns_);
  }
  return next;
}

// Time passes as it would: up to the next event or the deadline, whichever comes first.
bool FakeTcpListener::Wait(const platform::TcpConnection* connection, std::int64_t deadline_ns) {
  const std::int64_t now = clock_.MonotonicNanos();
  if (Ready(connection, now)) return true;
  const std::int64_t next = NextEvent(connection);
  if (next <= deadline_ns) {
    clock_.WaitUntil(next);
    return true;
  }
  if (deadline_ns > now) clock_.WaitUntil(deadline_ns);
  return false;
}

}  // namespace altaz::testing
