#include "remote/rotator_endpoint.h"

#include "astro/pointing_model.h"
#include "screen/screen.h"

namespace altaz::remote {

namespace {
// However late a look is, it takes this many events and answers this many lines, so
// that a step's short window still serves every client; lines past that wait their turn
// when the deadline has come, so that a flood of them cannot hold up a step.
constexpr int kEventsPerLook = 4;
constexpr int kLinesPerLook = 8;
// The longest command kept for the screen, and what is said of one refused.
constexpr std::size_t kShownCommandLength = 35;
constexpr std::string_view kRefusedNote = "  (refused)";

// Why a command that would move the mount was refused, for the service's log.
std::string RefusalWhy(int code) {
  switch (code) {
    case kRprtInvalid: return " refused: a number that cannot be read or is out of range";
    case kRprtProtocol: return " refused: the line is too long";
    default: return " refused (RPRT " + std::to_string(code) + ")";
  }
}
}  // namespace

bool RotatorEndpoint::Open(std::string& error) {
  return listener_.Open({kMaxRotatorClients, RprtAnswer(kRprtBusy)}, error);
}

void RotatorEndpoint::Close() {
  if (!clients_.empty()) ++changes_;
  clients_.clear();
  lines_.clear();
  dropped_.clear();
  listener_.Close();
}

RotatorEndpoint::Client* RotatorEndpoint::Find(int id) {
  for (auto& c : clients_) {
    if (c.id == id) return &c;
  }
  return nullptr;
}

void RotatorEndpoint::Forget(int client, const char* why) {
  for (auto it = clients_.begin(); it != clients_.end(); ++it) {
    if (it->id == client) {
      if (log_) log_("Rotator client " + it->peer + " " + why);
      clients_.erase(it);
      ++changes_;
      return;
    }
  }
}

void RotatorEndpoint::Send(int client, const std::string& text) {
  // A client that has gone, or does not read its answers, is let go (the listener has
  // closed it); the mount finishes whatever move it is making.
  const Client* to = Find(client);
  if (to == nullptr) return;
  const platform::SendResult sent = listener_.Send(client, text);
  if (sent == platform::SendResult::kUnread) dropped_ = to->peer;
  if (sent != platform::SendResult::kSent)
    Forget(client, sent == platform::SendResult::kUnread ? "dropped: it leaves its answers unread" : "disconnected");
}

void RotatorEndpoint::Answer(const Line& line) {
  if (line.over_long) {
    Send(line.client, RprtAnswer(kRprtProtocol));
    return;
  }
  const double low_limit = sys_.drive.alt_low_limit;
  const Command c = ParseCommand(line.text, low_limit);
  if (c.kind == Command::Kind::kNothing) return;
  // A query from the client shown changes nothing the screen shows: the run goes on
  // waiting for the next line instead of redrawing first.
  bool shown_change = c.moves;
  if (const Client* from = Find(line.client); from != nullptr && from->peer != peer_) {
    peer_ = from->peer;
    shown_change = true;
  }
  // The screen shows the last command that moves or stops the mount, not the queries
  // between them nor the quit a one-shot client ends with.
  if (c.moves) {
    last_command_ = c.kind == Command::Kind::kRefused
                        ? ShownLine(line.text, kShownCommandLength - kRefusedNote.size()) + std::string(kRefusedNote)
                        : ShownLine(line.text, kShownCommandLength);
    if (log_) {
      std::string told = "Rotator " + peer_ + ": " + ShownLine(line.text, kShownCommandLength);
      if (c.kind == Command::Kind::kRefused) told += RefusalWhy(c.code);
      if (c.held_at_limit) told += ", held at the low limit";
      log_(told);
    }
  }
  if (shown_change) ++changes_;
  // Answered before the mount moves: the client waits only a short time.
  // While a slew runs, the position the motion core published after its last step; the
  // position reported is where the optics point.
  const core::MotionSnapshot counted = core::CountedMotion(sys_.motion, sys_.mount);
  const astro::AltAz place = astro::TruePosition(sys_, counted.alt, counted.az);
  if (const std::string reply = Reply(c, {screen::DisplayAzimuth(place.az), place.alt, low_limit});
      !reply.empty()) {
    Send(line.client, reply);
  }
  switch (c.kind) {
    case Command::Kind::kSetPosition: target_ = RotatorTarget{c.az, c.el, c.held_at_limit}; break;
    case Command::Kind::kStop:
      target_.reset();
      stop_ = true;
      break;
    case Command::Kind::kQuit:
      if (Find(line.client) != nullptr) {
        listener_.Drop(line.client);
        Forget(line.client, "closed");
      }
      break;
    default: break;
  }
}

void RotatorEndpoint::Take(const platform::TcpEvent& event) {
  using Kind = platform::TcpEvent::Kind;
  switch (event.kind) {
    case Kind::kNone: break;
    case Kind::kConnected:
      clients_.push_back({event.connection, listener_.Peer(event.connection), LineSplitter()});
      peer_ = clients_.back().peer;
      if (log_) log_("Rotator client " + peer_ + " connected");
      ++changes_;
      break;
    case Kind::kBytes:
      if (Client* c = Find(event.connection)) {
        c->lines.Feed(event.bytes);
        std::string text;
        bool over_long = false;
        while (c->lines.Next(text, over_long)) lines_.push_back({c->id, std::move(text), over_long});
      }
      break;
    case Kind::kHungUp:
      // Lines it sent before it went still count: a position is still taken.
      Forget(event.connection, "disconnected");
      break;
  }
}

void RotatorEndpoint::Service(std::int64_t deadline_ns, bool key_ends_wait) {
  const long changes_before = changes_;
  int events = 0;
  int lines = 0;
  for (;;) {
    // The lines already here first, in the order they came; new bytes are read only when
    // they are all answered, so a client that floods waits in its own socket.
    while (!lines_.empty()) {
      if (lines >= kLinesPerLook && sys_.platform.clock.MonotonicNanos() >= deadline_ns) return;
      const Line line = std::move(lines_.front());
      lines_.pop_front();
      Answer(line);
      ++lines;
    }
    // With a position or a stop waiting for the run, what has arrived is still answered
    // (queries come during a slew), but nothing more is waited for.
    const bool waiting = Waiting();
    if (events >= kEventsPerLook && (waiting || sys_.platform.clock.MonotonicNanos() >= deadline_ns)) return;
    platform::TcpEvent event;
    if (key_ends_wait && !waiting) {
      // What came changed the screen: it is shown before the wait.
      if (changes_ != changes_before) return;
      if (sys_.console.WaitForKey(deadline_ns, listener_.Watch())) return;
      const std::int64_t now = sys_.platform.clock.MonotonicNanos();
      event = listener_.Next(now);  // one look: the wait above was the wait
      if (event.kind == platform::TcpEvent::Kind::kNone) {
        if (now >= deadline_ns) return;
        continue;
      }
    } else {
      event = listener_.Next(waiting ? 0 : deadline_ns);
      if (event.kind == platform::TcpEvent::Kind::kNone) return;
    }
    ++events;
    Take(event);
  }
}

std::optional<RotatorTarget> RotatorEndpoint::TakeTarget() {
  auto t = target_;
  target_.reset();
  return t;
}

bool RotatorEndpoint::TakeStop() {
  bool s = stop_;
  stop_ = false;
  return s;
}

}  // namespace altaz::remote
