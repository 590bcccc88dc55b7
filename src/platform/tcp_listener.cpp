/*
 * Meters how fast a connection may be read, supplies a listener that never opens, and parses an
 * address with its port. The meter is a token bucket with no timer: Allowed adds what the elapsed
 * time has earned and stores it, Took subtracts what was read, and ReadyAt works out when to ask
 * again without changing anything.
 */
#include "platform/tcp_listener.h"

#include <algorithm>
#include <cmath>

namespace altaz::platform {

namespace {

class NullListener : public TcpListener {
 public:
  std::string Address() const override { return "(none)"; }
  bool Open(const TcpServeOptions&, std::string& error) override {
    error = "this program was built without a network listener";
    return false;
  }
  void Close() override {}
  TcpEvent Next(std::int64_t) override { return {}; }
  SendResult Send(int, std::string_view) override { return SendResult::kGone; }
  void Drop(int) override {}
  std::string Peer(int) const override { return {}; }
  int Connections() const override { return 0; }
  InputWatch Watch() const override { return {}; }
};

constexpr double kNanosPerSecond = 1e9;

}  // namespace

double ReadAllowance::Level(std::int64_t now_ns) const {
  // Before the first Allowed the bucket stands at its full burst; a clock reading no later than
  // the last update earns nothing.
  if (at_ns_ < 0 || now_ns <= at_ns_) return bytes_;
  const double level = bytes_ + static_cast<double>(now_ns - at_ns_) * (static_cast<double>(kTcpReadRate) / kNanosPerSecond);
  return std::min(level, static_cast<double>(kTcpReadBurst));
}

std::size_t ReadAllowance::Allowed(std::int64_t now_ns) {
  bytes_ = Level(now_ns);
  if (now_ns > at_ns_) at_ns_ = now_ns;
  if (bytes_ < static_cast<double>(kTcpReadLeast)) return 0;
  return std::min(kTcpReadChunk, static_cast<std::size_t>(bytes_));
}

std::int64_t ReadAllowance::ReadyAt(std::int64_t now_ns) const {
  const std::int64_t from = std::max(now_ns, at_ns_);
  const double short_by = static_cast<double>(kTcpReadLeast) - Level(from);
  if (short_by <= 0) return now_ns;
  // An empty bucket needs 256 bytes at 16384 a second, so 15,625,000 ns; rounding up avoids waking
  // a fraction early.
  return from + static_cast<std::int64_t>(std::ceil(short_by * kNanosPerSecond / static_cast<double>(kTcpReadRate)));
}

TcpListener& NoTcpListener() {
  static NullListener none;
  return none;
}

bool SplitHostPort(std::string_view text, std::string& host, int& port) {
  std::size_t colon = text.rfind(':');
  if (colon == std::string_view::npos || colon == 0 || colon + 1 == text.size()) return false;
  std::string_view h = text.substr(0, colon);
  std::string_view p = text.substr(colon + 1);
  if (h.front() == '[') {
    if (h.size() < 3 || h.back() != ']') return false;
    h = h.substr(1, h.size() - 2);
  } else if (h.find(':') != std::string_view::npos) {
    return false;  // an IPv6 address needs its brackets
  }
  // Five digits keep value at 99999 or less, so it cannot overflow before the range check;
  // "004533" is refused too.
  if (p.size() > 5) return false;
  int value = 0;
  for (char c : p) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (value > 65535) return false;
  // The outputs are written only here, so a refused text leaves both untouched.
  host = std::string(h);
  port = value;
  return true;
}

}  // namespace altaz::platform
