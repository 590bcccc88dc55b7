/*
 * Supplies the listener for a platform that serves no network clients, and cuts an address text
 * into host and port by its characters alone, looking nothing up.
 */
#include "platform/tcp_listener.h"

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
  // Gives kNone at once without waiting for the deadline, so a loop cannot rely on it for pacing.
  TcpEvent Next(std::int64_t) override { return {}; }
  bool Send(int, std::string_view) override { return false; }
  void Drop(int) override {}
  std::string Peer(int) const override { return {}; }
  int Connections() const override { return 0; }
  InputWatch Watch() const override { return {}; }
};

}  // namespace

TcpListener& NoTcpListener() {
  static NullListener none;
  return none;
}

bool SplitHostPort(std::string_view text, std::string& host, int& port) {
  // The last colon, so "[::1]:4533" splits after the bracket.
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
  // Five digits reach 99999 at most, so value cannot overflow; leading zeros count too.
  if (p.size() > 5) return false;
  int value = 0;
  for (char c : p) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (value > 65535) return false;
  // Written only after every check, so a failure leaves the caller's values alone.
  host = std::string(h);
  port = value;
  return true;
}

}  // namespace altaz::platform
