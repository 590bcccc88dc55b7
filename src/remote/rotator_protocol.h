// The plain text protocol of a network rotator as rotator clients speak it over TCP: one
// command a line, each answered by lines ending in "\n". Commands come in a short form
// ("P 120 30") and a long one ("\set_pos 120 30"); a "+", ";" or "|" before either asks
// for the extended reply, which names the command and its values and ends with the
// result ("+p" gets "get_pos:\nAzimuth: 120.00\nElevation: 30.00\nRPRT 0\n"). Errors are
// "RPRT n" with the client library's negative error numbers.
#pragma once
#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

namespace altaz::remote {

// The client library's error numbers, as sent after "RPRT ".
enum Rprt : int {
  kRprtOk = 0,
  kRprtInvalid = -1,        // a bad argument: not a number, not finite, out of range
  kRprtNotImplemented = -4, // a command this endpoint does not know
  kRprtProtocol = -8,       // a line longer than kMaxLineLength
  kRprtNotAvailable = -11,  // a rotator command this mount does not offer
  kRprtBusy = -14,          // the endpoint serves as many clients as it takes
};

// The longest command line taken, without its line end.
inline constexpr std::size_t kMaxLineLength = 256;
// The model number the state dump names: the network rotator's.
inline constexpr int kNetRotatorModel = 2;

struct Command {
  enum class Kind {
    kNothing,      // an empty line: no answer
    kSetPosition,  // P / \set_pos, with az and el
    kGetPosition,  // p / \get_pos
    kStop,         // S / \stop
    kGetInfo,      // _ / \get_info
    kDumpState,    // \dump_state
    kQuit,         // q / Q: the client closes
    kRefused,      // answered with `code`, nothing done
  };
  Kind kind = Kind::kNothing;
  double az = 0;  // degrees, brought into 0..360
  double el = 0;  // degrees, min_el..90
  // The elevation asked for was below min_el (down to -90): `el` is min_el.
  bool held_at_limit = false;
  int code = kRprtOk;
  // The extended-response form: the separator its reply puts between fields ("+" gives
  // a line end, ";" and "|" themselves); 0 for the plain form.
  char separator = 0;
  // For the extended reply: the command's long name without its backslash (empty for
  // a command not known at all) and its arguments as sent, one blank between them.
  std::string name;
  std::string arguments;
  // Moves or stops the mount (taken or refused), as opposed to a query or a quit.
  bool moves = false;
};

// One line without its "\n" (a trailing CR is ignored). A comma in a position's numbers
// is a decimal point. Elevations from -90 up to `min_el` are taken as `min_el`; those
// above 90 or below -90, and numbers that are not finite, are refused.
Command ParseCommand(std::string_view line, double min_el);

// What a reply needs to know of the mount: its counted position and its low limit.
struct MountView {
  double az = 0;  // degrees, 0..360
  double el = 0;
  double min_el = 0;
};
// The reply to `c` in its own form, plain or extended; empty for a command that gets
// none (an empty line, a quit).
std::string Reply(const Command& c, const MountView& mount);

std::string RprtAnswer(int code);
// The counted position: azimuth (0..360) then elevation, one a line, 6 decimals.
std::string PositionAnswer(double az, double el);
std::string InfoAnswer();
// What a client reads on opening: protocol version 1, the model, the limits, "done".
std::string DumpStateAnswer(double min_el);

// Cuts the bytes of a connection into lines. A line that grows past kMaxLineLength is
// not kept: it comes out once, empty and marked over-long, when its line end arrives,
// so that the memory held stays bounded whatever a client sends.
class LineSplitter {
 public:
  void Feed(std::string_view bytes);
  // The next whole line; false when there is none yet.
  bool Next(std::string& line, bool& over_long);
  bool HasLine() const { return !pending_.empty(); }

 private:
  struct Line {
    std::string text;
    bool over_long;
  };
  std::deque<Line> pending_;  // whole lines not yet taken
  std::string partial_;       // the line still arriving
  bool partial_over_long_ = false;
};

// A received line as it may be shown on the screen: printable ASCII only, at most
// `width` characters.
std::string ShownLine(std::string_view line, std::size_t width);

}  // namespace altaz::remote
