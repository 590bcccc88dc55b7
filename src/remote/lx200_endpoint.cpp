#include "remote/lx200_endpoint.h"

namespace altaz::remote {

namespace {
// However late a look is, it takes this many events, so that a step's short window
// still serves every client; a flood waits its turn in its own socket.
constexpr int kEventsPerLook = 4;
}  // namespace

bool Lx200Endpoint::Open(std::string& error) { return listener_.Open({kMaxLx200Clients, ""}, error); }

void Lx200Endpoint::Close() {
  if (!clients_.empty()) ++changes_;
  clients_.clear();
  dropped_.clear();
  listener_.Close();
}

Lx200Endpoint::Client* Lx200Endpoint::Find(int id) {
  for (auto& c : clients_) {
    if (c.id == id) return &c;
  }
  return nullptr;
}

void Lx200Endpoint::Forget(int id, const char* why) {
  for (auto it = clients_.begin(); it != clients_.end(); ++it) {
    if (it->id == id) {
      if (log_) log_("LX200 client " + it->peer + " " + why);
      clients_.erase(it);
      ++changes_;
      mount_.ClientGone(id);
      return;
    }
  }
}

void Lx200Endpoint::Take(const platform::TcpEvent& event) {
  using Kind = platform::TcpEvent::Kind;
  switch (event.kind) {
    case Kind::kNone: break;
    case Kind::kConnected:
      clients_.push_back({event.connection, listener_.Peer(event.connection), {}});
      peer_ = clients_.back().peer;
      if (log_) log_("LX200 client " + peer_ + " connected");
      ++changes_;
      break;
    case Kind::kHungUp: Forget(event.connection, "disconnected"); break;
    case Kind::kBytes: {
      Client* c = Find(event.connection);
      if (c == nullptr) break;
      std::string reply;
      const long before = c->stream.commands();
      const long actions_before = c->stream.actions();
      const long queries_before = c->stream.queries_since_action();
      speaking_ = c->peer;
      speaking_id_ = c->id;
      c->stream.Feed(event.bytes, mount_, reply);
      speaking_id_ = -1;
      if (c->stream.actions() != actions_before) {
        last_command_ = c->stream.last_action();
        polls_ = c->stream.queries_since_action();
      } else {
        polls_ += c->stream.queries_since_action() - queries_before;
      }
      if (c->stream.commands() != before) {
        peer_ = c->peer;
        ++changes_;
      }
      // A client that has gone, or does not read its answers, is let go (the listener
      // has closed it); the mount finishes a goto, and stops the client's own motion.
      if (reply.empty()) break;
      const platform::SendResult sent = listener_.Send(event.connection, reply);
      if (sent == platform::SendResult::kUnread) dropped_ = c->peer;
      if (sent != platform::SendResult::kSent)
        Forget(event.connection, sent == platform::SendResult::kUnread ? "dropped: it leaves its answers unread" : "disconnected");
      break;
    }
  }
}

void Lx200Endpoint::Service(std::int64_t deadline_ns, const std::function<bool()>& enough) {
  for (int events = 0;; ++events) {
    if (enough && enough()) return;
    if (events >= kEventsPerLook && clock_.MonotonicNanos() >= deadline_ns) return;
    const platform::TcpEvent event = listener_.Next(deadline_ns);
    if (event.kind == platform::TcpEvent::Kind::kNone) return;
    Take(event);
  }
}

}  // namespace altaz::remote
