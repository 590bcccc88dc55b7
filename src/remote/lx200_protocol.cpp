#include "remote/lx200_protocol.h"

#include <cmath>
#include <cstdio>

#include "core/version.h"

namespace altaz::remote {

namespace {

// The degree mark some clients send in place of '*': the code page's degree sign.
constexpr char kDegreeMark = static_cast<char>(0xDF);
// What :SC answers: accepted, then the second section a hand controller shows while it
// works out the sky for the new date.
constexpr const char* kDateAnswer = "1Updating Planetary Data#                              #";
// The longest command shown on the run screen.
constexpr std::size_t kShownCommand = 24;

// A run of 1..max decimal digits at `pos`, its value in `value`.
bool Digits(std::string_view t, std::size_t& pos, int max, int& value) {
  std::size_t start = pos;
  value = 0;
  // Reaching max ends the run without failing: "123" with max 2 gives 12 and leaves pos on the 3,
  // where the caller's test for a separator refuses it. The small max also keeps value from
  // overflowing.
  while (pos < t.size() && t[pos] >= '0' && t[pos] <= '9' && static_cast<int>(pos - start) < max) {
    value = value * 10 + (t[pos] - '0');
    ++pos;
  }
  return pos > start;
}

// Exactly two digits, as the minutes and seconds fields are written.
bool TwoDigits(std::string_view t, std::size_t& pos, int& value) {
  std::size_t start = pos;
  return Digits(t, pos, 2, value) && pos - start == 2;
}

bool Take(std::string_view t, std::size_t& pos, char c) {
  if (pos < t.size() && t[pos] == c) {
    ++pos;
    return true;
  }
  return false;
}

std::string Printable(std::string_view text) {
  std::string shown;
  for (char c : text) {
    if (shown.size() >= kShownCommand) break;
    // Bytes from 0x80 up are negative where char is signed and above 0x7F where it is not; either
    // way they show as '?'.
    shown += (c >= 0x20 && c < 0x7F) ? c : '?';
  }
  return shown;
}

// The direction of a motion or guide command's letter n, s, e or w.
Lx200Direction DirectionOf(char letter) {
  return letter == 'n'   ? Lx200Direction::kNorth
         : letter == 's' ? Lx200Direction::kSouth
         : letter == 'e' ? Lx200Direction::kEast
                         : Lx200Direction::kWest;
}

// A non-negative value counted in 1/per_unit parts, rounded to the nearest (halves up).
long Rounded(double value, double per_unit) { return std::lround(value * per_unit); }

std::string SignedDegreesMinutes(double degrees, int width) {
  // Rounding the whole angle before splitting it carries into the degrees: 9.9999 becomes 600
  // minutes and prints as 10*00, not 09*60.
  long minutes = Rounded(std::fabs(degrees), 60);
  // An angle that rounds to nothing is sent with '+', so -0.001 reads +00*00.
  char sign = degrees < 0 && minutes > 0 ? '-' : '+';
  char text[48];
  std::snprintf(text, sizeof text, "%c%0*ld*%02ld", sign, width, minutes / 60, minutes % 60);
  return text;
}

}  // namespace

std::string RaText(double hours, Lx200Precision p) {
  // NaN or infinity would have no usable result from lround, so it is sent as 0.
  if (!std::isfinite(hours)) hours = 0;
  hours = std::fmod(hours, 24.0);
  if (hours < 0) hours += 24;
  char text[48];
  if (p == Lx200Precision::kHigh) {
    // The modulo comes after the rounding because rounding can reach 24 h: 23.9999 is 86399.64 s,
    // rounds to 86400 and wraps to 00:00:00.
    long s = Rounded(hours, 3600) % (24 * 3600);
    std::snprintf(text, sizeof text, "%02ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
  } else {
    // Counted in tenths of a minute, 600 to the hour: 5.51 h is 3306, printed as 05:30.6.
    long tenths = Rounded(hours, 600) % (24 * 600);
    std::snprintf(text, sizeof text, "%02ld:%02ld.%ld", tenths / 600, tenths / 10 % 60, tenths % 10);
  }
  return text;
}

std::string DecText(double degrees, Lx200Precision p) {
  if (!std::isfinite(degrees)) degrees = 0;
  if (p == Lx200Precision::kLow) return SignedDegreesMinutes(degrees, 2);
  long s = Rounded(std::fabs(degrees), 3600);
  char sign = degrees < 0 && s > 0 ? '-' : '+';
  char text[48];
  std::snprintf(text, sizeof text, "%c%02ld*%02ld:%02ld", sign, s / 3600, s / 60 % 60, s % 60);
  return text;
}

std::optional<double> ParseRaText(std::string_view t) {
  std::size_t pos = 0;
  Take(t, pos, ' ');
  int h = 0, m = 0, s = 0;
  if (!Digits(t, pos, 2, h) || !Take(t, pos, ':') || !TwoDigits(t, pos, m)) return std::nullopt;
  double seconds = 0;
  if (Take(t, pos, ':')) {
    if (!TwoDigits(t, pos, s)) return std::nullopt;
    seconds = s;
  } else if (Take(t, pos, '.')) {
    int tenths = 0;
    if (!Digits(t, pos, 1, tenths)) return std::nullopt;
    // A tenth of a minute is 6 seconds, so 05:30.6 gives 36 seconds and 5.51 hours.
    seconds = tenths * 6.0;
  } else {
    return std::nullopt;
  }
  // Text left over after the last field refuses the whole value.
  if (pos != t.size() || m >= 60 || s >= 60) return std::nullopt;
  const double hours = h + m / 60.0 + seconds / 3600.0;
  // Exactly 24:00:00 is accepted and becomes 0; 24:00:01 is refused.
  if (hours > 24) return std::nullopt;
  return hours == 24 ? 0.0 : hours;
}

std::optional<double> ParseDecText(std::string_view t) {
  std::size_t pos = 0;
  Take(t, pos, ' ');
  // The sign is kept apart from the degrees because an integer 0 cannot carry it: -00*30 must give
  // -0.5.
  bool south = false;
  if (Take(t, pos, '-')) {
    south = true;
  } else {
    Take(t, pos, '+');
  }
  int d = 0, m = 0, s = 0;
  if (!Digits(t, pos, 2, d)) return std::nullopt;
  if (!Take(t, pos, '*') && !Take(t, pos, kDegreeMark) && !Take(t, pos, ':')) return std::nullopt;
  if (!TwoDigits(t, pos, m)) return std::nullopt;
  // Seconds are optional, but a separator promises them: 12*30 passes with s at 0, while 12*30: is
  // refused.
  if ((Take(t, pos, ':') || Take(t, pos, '\'')) && !TwoDigits(t, pos, s)) return std::nullopt;
  if (pos != t.size() || m >= 60 || s >= 60) return std::nullopt;
  const double degrees = d + m / 60.0 + s / 3600.0;
  if (degrees > 90) return std::nullopt;
  return south ? -degrees : degrees;
}

void Lx200Stream::Feed(std::string_view bytes, Lx200Mount& mount, std::string& reply) {
  for (char c : bytes) {
    if (c == kLx200Ack) {
      // Answered wherever it comes, even between the bytes of a command.
      reply += kLx200AltAz;
      continue;
    }
    if (!in_command_) {
      // Anything before a command's ':' (a client's leading '#', line ends, noise) is
      // dropped.
      if (c == ':') {
        in_command_ = true;
        over_long_ = false;
        body_.clear();
      }
      continue;
    }
    if (c == '#') {
      in_command_ = false;
      // An over-long command ends here with no answer and is not counted.
      if (!over_long_) Dispatch(body_, mount, reply);
      body_.clear();
      continue;
    }
    if (over_long_) continue;
    if (body_.size() >= kMaxLx200Command) {
      // in_command_ stays set, so the rest up to '#' is swallowed instead of being searched for a
      // new ':'.
      over_long_ = true;
      body_.clear();
      continue;
    }
    // A ':' inside a command lands here as an ordinary byte, as in Sr05:30:00, and does not start
    // a new one.
    body_ += c;
  }
}

void Lx200Stream::Dispatch(std::string_view body, Lx200Mount& mount, std::string& reply) {
  last_command_ = ":" + Printable(body) + "#";
  ++commands_;
  if (body == "D" || (!body.empty() && body[0] == 'G')) {
    ++queries_since_action_;
  } else {
    last_action_ = last_command_;
    ++actions_;
    queries_since_action_ = 0;
  }
  auto is = [&](std::string_view name) { return body == name; };
  auto starts = [&](std::string_view name) { return body.substr(0, name.size()) == name; };
  double ra = 0, dec = 0;
  if (is("GR")) {
    mount.Position(ra, dec);
    reply += RaText(ra, precision_) + "#";
  } else if (is("GD")) {
    mount.Position(ra, dec);
    reply += DecText(dec, precision_) + "#";
  } else if (is("U")) {
    precision_ = precision_ == Lx200Precision::kHigh ? Lx200Precision::kLow : Lx200Precision::kHigh;
  } else if (starts("Sr")) {
    const auto hours = ParseRaText(body.substr(2));
    if (hours) mount.SetTargetRa(*hours);
    reply += hours ? '1' : '0';
  } else if (starts("Sd")) {
    const auto degrees = ParseDecText(body.substr(2));
    if (degrees) mount.SetTargetDec(*degrees);
    reply += degrees ? '1' : '0';
  } else if (is("MS")) {
    reply += mount.Goto() ? '0' : '1';
  } else if (is("CM")) {
    mount.Sync();
    reply += "0#";
  } else if (is("Q")) {
    mount.StopAll();
  } else if (body.size() == 2 && (body[0] == 'M' || body[0] == 'Q') &&
             (body[1] == 'n' || body[1] == 's' || body[1] == 'e' || body[1] == 'w')) {
    const Lx200Direction d = DirectionOf(body[1]);
    if (body[0] == 'M') {
      mount.Move(d);
    } else {
      mount.EndMove(d);
    }
  } else if (body.size() >= 4 && body.size() <= 8 && starts("Mg") &&
             std::string_view("nsew").find(body[2]) != std::string_view::npos) {
    // A guide pulse: :Mgn1000# is north for a second. No answer.
    std::size_t pos = 3;
    int ms = 0;
    if (Digits(body, pos, 5, ms) && pos == body.size()) mount.Guide(DirectionOf(body[2]), ms);
  } else if (is("hP")) {
    mount.Park();
  } else if (is("hR")) {
    mount.Unpark();
  } else if (is("hQ")) {
    mount.SetParkHere();
  } else if (is("RG")) {
    mount.SetRate(Lx200Rate::kGuide);
  } else if (is("RC")) {
    mount.SetRate(Lx200Rate::kCentre);
  } else if (is("RM")) {
    mount.SetRate(Lx200Rate::kFind);
  } else if (is("RS")) {
    mount.SetRate(Lx200Rate::kSlew);
  } else if (is("D")) {
    reply += mount.Slewing() ? "\x7f#" : "#";
  } else if (is("GVP")) {
    reply += "altaz#";
  } else if (is("GVN")) {
    std::string_view version = core::kProgramVersion;
    reply += std::string(version.substr(version.rfind(' ') + 1)) + "#";
  } else if (is("GVD")) {
    reply += std::string(core::kVersionDate) + "#";
  } else if (is("GVT")) {
    reply += std::string(core::kVersionTime) + "#";
  } else if (is("GVF")) {
    reply += std::string(core::kProgramVersion) + "#";
  } else if (is("GM")) {
    // The name as a client shows it: printable, and no '#' that would end it early.
    std::string name;
    for (char c : mount.SiteTime().name) name += c >= 0x20 && c < 0x7F && c != '#' ? c : '?';
    reply += name + "#";
  } else if (is("GT")) {
    reply += std::string(kLx200SiderealFrequency) + "#";
  } else if (is("Gt")) {
    reply += SignedDegreesMinutes(mount.SiteTime().latitude, 2) + "#";
  } else if (is("Gg")) {
    reply += SignedDegreesMinutes(-mount.SiteTime().longitude, 3) + "#";
  } else if (is("GG")) {
    // The hours to add to the local time to get UTC, as the protocol counts them.
    char text[48];
    std::snprintf(text, sizeof text, "%+05.1f#", static_cast<double>(-mount.SiteTime().zone) + 0.0);
    reply += text;
  } else if (is("GL")) {
    const Lx200SiteTime st = mount.SiteTime();
    char text[48];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d#", st.hour, st.minute, st.second);
    reply += text;
  } else if (is("GC")) {
    const Lx200SiteTime st = mount.SiteTime();
    char text[48];
    std::snprintf(text, sizeof text, "%02d/%02d/%02d#", st.month, st.day, st.year % 100);
    reply += text;
  } else if (is("Gc")) {
    reply += "24#";
  } else if (starts("St") || starts("Sg") || starts("SG") || starts("SL")) {
    mount.Ignored(last_command_);
    reply += '1';
  } else if (starts("SC")) {
    mount.Ignored(last_command_);
    reply += kDateAnswer;
  }
  // Anything else gets no answer at all: a client that reads one byte per command would
  // take a stray byte for the answer to its next one.
}

}  // namespace altaz::remote
