#include "remote/rotator_protocol.h"

#include <cmath>
#include <cstdio>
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
  const char* short_form;
  const char* long_form;
  Command::Kind kind;
  int arguments;
};

constexpr Name kCommands[] = {
    {"P", "\\set_pos", Command::Kind::kSetPosition, 2},
    {"p", "\\get_pos", Command::Kind::kGetPosition, 0},
    {"S", "\\stop", Command::Kind::kStop, 0},
    {"_", "\\get_info", Command::Kind::kGetInfo, 0},
    {nullptr, "\\dump_state", Command::Kind::kDumpState, 0},
    {"q", nullptr, Command::Kind::kQuit, 0},
    {"Q", nullptr, Command::Kind::kQuit, 0},
};

// Rotator commands of the protocol that this mount does not offer: moving at a speed,
// parking, resetting, configuration, levels, functions, parameters, raw commands.
constexpr const char* kUnavailable[] = {
    "M", "\\move", "K", "\\park", "R", "\\reset", "C", "\\set_conf", "\\get_conf", "w", "\\send_cmd",
    "V", "\\set_level", "v", "\\get_level", "U", "\\set_func", "u", "\\get_func", "X", "\\set_parm",
    "x", "\\get_parm", "s", "\\get_status", "1", "\\dump_caps", "L", "l", "D", "d", "\\dec2dms",
    "\\dms2dec", "\\dmmm2dec", "\\dec2dmmm", "\\qrb", "\\a_sp2a_lp", "\\d_sp2d_lp", "\\lonlat2loc",
    "\\loc2lonlat", "\\get_conf",
};

Command Refused(int code) {
  Command c;
  c.kind = Command::Kind::kRefused;
  c.code = code;
  return c;
}

std::string Fixed6(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.6f", value);
  return text;
}

}  // namespace

Command ParseCommand(std::string_view line, double min_el) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  const auto words = Words(line);
  if (words.empty()) return {};
  const std::string_view verb = words[0];
  for (const auto& name : kCommands) {
    if ((name.short_form == nullptr || verb != name.short_form) && (name.long_form == nullptr || verb != name.long_form)) {
      continue;
    }
    if (static_cast<int>(words.size()) - 1 != name.arguments) return Refused(kRprtInvalid);
    Command c;
    c.kind = name.kind;
    if (name.kind == Command::Kind::kSetPosition) {
      auto az = core::ParseReal(words[1]);
      auto el = core::ParseReal(words[2]);
      if (!az || !el || !std::isfinite(*az) || !std::isfinite(*el)) return Refused(kRprtInvalid);
      // The low limit itself is a position the mount may go to.
      if (*el < min_el || *el > 90) return Refused(kRprtInvalid);
      // Clients send 0..360, -180..180 or beyond for a rotator with overlap: all the
      // same direction to this mount, which takes it the short way.
      c.az = std::fmod(*az, 360.0);
      if (c.az < 0) c.az += 360;
      if (c.az >= 360) c.az = 0;
      c.el = *el;
    }
    return c;
  }
  for (const char* name : kUnavailable) {
    if (verb == name) return Refused(kRprtNotAvailable);
  }
  return Refused(kRprtNotImplemented);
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
