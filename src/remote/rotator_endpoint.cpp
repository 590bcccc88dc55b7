#include "remote/rotator_endpoint.h"

#include "screen/screen.h"

namespace altaz::remote {

namespace {
// Read in chunks of this size, a few in one look (so that a hang-up behind the last line
// is seen too), and answer at most so many lines in one look.
constexpr std::size_t kReadChunk = 1024;
constexpr int kReadsPerPass = 4;
constexpr int kLinesPerPass = 8;
// The longest command kept for the screen.
constexpr std::size_t kShownCommandLength = 34;
}  // namespace

bool RotatorEndpoint::Open(std::string& error) { return listener_.Open(error); }

void RotatorEndpoint::Close() {
  Drop();
  listener_.Close();
}

void RotatorEndpoint::Drop() {
  if (!client_) return;
  client_.reset();
  lines_ = LineSplitter();
  ++changes_;
}

void RotatorEndpoint::Send(const std::string& text) {
  // A client that has gone, or does not read its answers, is let go; the mount finishes
  // whatever move it is making.
  if (client_ && !client_->Send(text)) Drop();
}

void RotatorEndpoint::Answer(const std::string& line, bool over_long) {
  if (over_long) {
    last_command_ = "(a line too long)";
    ++changes_;
    Send(RprtAnswer(kRprtProtocol));
    return;
  }
  const Command c = ParseCommand(line, sys_.drive.alt_low_limit);
  if (c.kind == Command::Kind::kNothing) return;
  last_command_ = ShownLine(line, kShownCommandLength);
  ++changes_;
  switch (c.kind) {
    case Command::Kind::kNothing: break;
    case Command::Kind::kSetPosition:
      // Answered before the mount moves: the client waits only a short time.
      Send(RprtAnswer(kRprtOk));
      target_ = RotatorTarget{c.az, c.el};
      break;
    case Command::Kind::kGetPosition:
      Send(PositionAnswer(screen::DisplayAzimuth(sys_.mount.az), sys_.mount.alt));
      break;
    case Command::Kind::kStop:
      Send(RprtAnswer(kRprtOk));
      target_.reset();
      stop_ = true;
      break;
    case Command::Kind::kGetInfo: Send(InfoAnswer()); break;
    case Command::Kind::kDumpState: Send(DumpStateAnswer(sys_.drive.alt_low_limit)); break;
    case Command::Kind::kQuit: Drop(); break;
    case Command::Kind::kRefused: Send(RprtAnswer(c.code)); break;
  }
}

void RotatorEndpoint::AnswerLines(int& budget) {
  std::string line;
  bool over_long = false;
  while (client_ && budget > 0 && lines_.Next(line, over_long)) {
    Answer(line, over_long);
    --budget;
  }
}

bool RotatorEndpoint::Pass() {
  // The client's own lines first: one that has just said q or hung up makes room for
  // the next, which often connects straight after it. Only a few lines are answered in
  // one look, so that a flood of them cannot hold up a step; the rest wait their turn.
  int budget = kLinesPerPass;
  AnswerLines(budget);
  for (int reads = 0; client_ && budget > 0 && !lines_.HasLine() && reads < kReadsPerPass; ++reads) {
    std::string bytes;
    const auto result = client_->Read(bytes, kReadChunk);
    if (result == platform::TcpConnection::ReadResult::kClosed) {
      Drop();
      break;
    }
    if (result == platform::TcpConnection::ReadResult::kNothing) break;
    lines_.Feed(bytes);
    AnswerLines(budget);
  }
  while (auto incoming = listener_.Accept()) {
    if (client_) {
      // One client at a time: a second one is told the endpoint is busy and let go.
      incoming->Send(RprtAnswer(kRprtBusy));
      continue;
    }
    client_ = std::move(incoming);
    peer_ = client_->Peer();
    ++changes_;
  }
  return target_.has_value() || stop_;
}

void RotatorEndpoint::Service(std::int64_t deadline_ns) {
  if (Pass()) return;
  for (;;) {
    if (client_ && lines_.HasLine()) {
      // Lines already here are answered without waiting, up to the deadline.
      if (sys_.platform.clock.MonotonicNanos() >= deadline_ns) return;
    } else if (!listener_.Wait(client_.get(), deadline_ns)) {
      return;
    }
    if (Pass()) return;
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
