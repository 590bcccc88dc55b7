#include "remote/rotator_protocol.h"

#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <optional>
#include <vector>

#include "core/number_text.h"
#include "core/version.h"

namespace altaz::remote {

namespace {

std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    std::size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}

struct Name {
  const char* short_form;  // may be null
  const char* long_form;   // with its backslash; may be null
  Command::Kind kind;
  int arguments;
  bool moves;
};

constexpr Name kCommands[] = {
    {"P", "\\set_pos", Command::Kind::kSetPosition, 2, true},
    {"p", "\\get_pos", Command::Kind::kGetPosition, 0, false},
    {"S", "\\stop", Command::Kind::kStop, 0, true},
    {"_", "\\get_info", Command::Kind::kGetInfo, 0, false},
    {nullptr, "\\dump_state", Command::Kind::kDumpState, 0, false},
    {"q", nullptr, Command::Kind::kQuit, 0, false},
    {"Q", nullptr, Command::Kind::kQuit, 0, false},
};

// Rotator commands of the protocol that this mount does not offer: moving at a speed,
// parking, resetting, configuration, levels, functions, parameters, raw commands, the
// status and the capabilities, and the locator and angle helpers.
constexpr struct {
  const char* short_form;
  const char* long_form;
} kUnavailable[] = {
    {"M", "\\move"},         {"K", "\\park"},           {"R", "\\reset"},        {"C", "\\set_conf"},
    {nullptr, "\\get_conf"}, {"w", "\\send_cmd"},       {"V", "\\set_level"},    {"v", "\\get_level"},
    {"U", "\\set_func"},     {"u", "\\get_func"},       {"X", "\\set_parm"},     {"x", "\\get_parm"},
    {"s", "\\get_status"},   {"1", "\\dump_caps"},      {"L", "\\lonlat2loc"},   {"l", "\\loc2lonlat"},
    {"D", "\\dms2dec"},      {"d", "\\dec2dms"},        {"E", "\\dmmm2dec"},     {"e", "\\dec2dmmm"},
    {"B", "\\qrb"},          {"A", "\\a_sp2a_lp"},      {"a", "\\d_sp2d_lp"},
};

bool Named(std::string_view verb, const char* short_form, const char* long_form) {
  return (short_form != nullptr && verb == short_form) || (long_form != nullptr && verb == long_form);
}

Command Refused(Command c, int code) {
  c.kind = Command::Kind::kRefused;
  c.code = code;
  return c;
}

std::string Fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

std::string Fixed6(double value) { return Fixed(value, 6); }

// A position's number as clients send it: a comma is a decimal point (clients print
// with the desktop's locale), but only one decimal point of either kind is taken.
std::optional<double> PositionNumber(std::string_view word) {
  std::string text(word);
  for (char& c : text) {
    if (c == ',') c = '.';
  }
  return core::ParseReal(text);
}

// The extended reply: the command's head, its fields, and the result, each followed by
// the separator but the last, which ends with a line end.
std::string ExtendedReply(const Command& c, std::initializer_list<std::string> fields, int code) {
  std::string reply = c.name + ":";
  if (!c.arguments.empty()) reply += " " + c.arguments;
  reply += c.separator;
  for (const auto& f : fields) reply += f + c.separator;
  return reply + "RPRT " + std::to_string(code) + "\n";
}

}  // namespace

Command ParseCommand(std::string_view line, double min_el) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  Command c;
  // "+", ";" or "|" right before the command asks for the extended reply.
  if (!line.empty() && (line[0] == '+' || line[0] == ';' || line[0] == '|') && line.size() > 1 && line[1] != ' ' &&
      line[1] != '\t') {
    c.separator = line[0] == '+' ? '\n' : line[0];
    line.remove_prefix(1);
  }
  const auto words = Words(line);
  if (words.empty()) return {};
  const std::string_view verb = words[0];
  for (std::size_t i = 1; i < words.size(); ++i) {
    if (i > 1) c.arguments += ' ';
    c.arguments += words[i];
  }
  for (const auto& name : kCommands) {
    if (!Named(verb, name.short_form, name.long_form)) continue;
    c.kind = name.kind;
    c.moves = name.moves;
    if (name.long_form != nullptr) c.name = name.long_form + 1;
    if (static_cast<int>(words.size()) - 1 != name.arguments) return Refused(c, kRprtInvalid);
    if (name.kind == Command::Kind::kSetPosition) {
      auto az = PositionNumber(words[1]);
      auto el = PositionNumber(words[2]);
      if (!az || !el || !std::isfinite(*az) || !std::isfinite(*el)) return Refused(c, kRprtInvalid);
      if (*el < -90 || *el > 90) return Refused(c, kRprtInvalid);
      // Below the low limit (a client parks its rotator at its own minimum, often 0
      // between passes): the mount waits at the limit on the wanted azimuth. The limit
      // itself is a position the mount may go to.
      c.held_at_limit = *el < min_el;
      c.el = c.held_at_limit ? min_el : *el;
      // Clients send 0..360, -180..180 or beyond for a rotator with overlap: all the
      // same direction to this mount, which takes it the short way.
      c.az = std::fmod(*az, 360.0);
      if (c.az < 0) c.az += 360;
      if (c.az >= 360) c.az = 0;
    }
    return c;
  }
  for (const auto& name : kUnavailable) {
    if (Named(verb, name.short_form, name.long_form)) {
      c.name = name.long_form + 1;
      return Refused(c, kRprtNotAvailable);
    }
  }
  c.arguments.clear();
  return Refused(c, kRprtNotImplemented);
}

std::string Reply(const Command& c, const MountView& mount) {
  using Kind = Command::Kind;
  if (c.kind == Kind::kNothing || c.kind == Kind::kQuit) return {};
  if (c.separator == 0 || c.name.empty()) {
    switch (c.kind) {
      case Kind::kGetPosition: return PositionAnswer(mount.az, mount.el);
      case Kind::kGetInfo: return InfoAnswer();
      case Kind::kDumpState: return DumpStateAnswer(mount.min_el);
      case Kind::kRefused: return RprtAnswer(c.code);
      default: return RprtAnswer(kRprtOk);
    }
  }
  switch (c.kind) {
    case Kind::kGetPosition:
      return ExtendedReply(c, {"Azimuth: " + Fixed(mount.az, 2), "Elevation: " + Fixed(mount.el, 2)}, kRprtOk);
    case Kind::kGetInfo: {
      std::string info = InfoAnswer();
      info.pop_back();
      return ExtendedReply(c, {"Info: " + info}, kRprtOk);
    }
    case Kind::kDumpState:
      return ExtendedReply(c,
                           {"rotctld Protocol Ver: 1", "Rotor Model: " + std::to_string(kNetRotatorModel),
                            "Minimum Azimuth: " + Fixed6(0), "Maximum Azimuth: " + Fixed6(360),
                            "Minimum Elevation: " + Fixed6(mount.min_el), "Maximum Elevation: " + Fixed6(90),
                            "South Zero: 0", "rot_type=AzEl", "done"},
                           kRprtOk);
    case Kind::kRefused: return ExtendedReply(c, {}, c.code);
    default: return ExtendedReply(c, {}, kRprtOk);
  }
}

std::string RprtAnswer(int code) { return "RPRT " + std::to_string(code) + "\n"; }

std::string PositionAnswer(double az, double el) { return Fixed6(az) + "\n" + Fixed6(el) + "\n"; }

std::string InfoAnswer() { return std::string(core::kProgramVersion) + " Alt/Az telescope mount\n"; }

std::string DumpStateAnswer(double min_el) {
  return "1\n" + std::to_string(kNetRotatorModel) + "\nmin_az=0.000000\nmax_az=360.000000\nmin_el=" + Fixed6(min_el) +
         "\nmax_el=90.000000\nsouth_zero=0\nrot_type=AzEl\ndone\n";
}

void LineSplitter::Feed(std::string_view bytes) {
  for (char c : bytes) {
    if (c == '\n') {
      if (!partial_.empty() && partial_.back() == '\r') partial_.pop_back();
      const bool over_long = partial_over_long_ || partial_.size() > kMaxLineLength;
      pending_.push_back({over_long ? std::string() : partial_, over_long});
      partial_.clear();
      partial_over_long_ = false;
      continue;
    }
    if (partial_over_long_) continue;
    partial_ += c;
    // One byte more than the longest line is kept, for a CR before the line end.
    if (partial_.size() > kMaxLineLength + 1) {
      partial_.clear();
      partial_over_long_ = true;
    }
  }
}

bool LineSplitter::Next(std::string& line, bool& over_long) {
  if (pending_.empty()) return false;
  line = std::move(pending_.front().text);
  over_long = pending_.front().over_long;
  pending_.pop_front();
  return true;
}

std::string ShownLine(std::string_view line, std::size_t width) {
  std::string shown;
  for (char c : line) {
    if (shown.size() >= width) break;
    if (c == '\r') continue;
    shown += (c >= 0x20 && c < 0x7F) ? c : '?';
  }
  return shown;
}

}  // namespace altaz::remote
