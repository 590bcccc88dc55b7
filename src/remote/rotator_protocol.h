// The plain text protocol of a network rotator as rotator clients speak it over TCP: one
// command a line, each answered by lines ending in "\n". Commands come in a short form
// ("P 120 30") and a long one ("\set_pos 120 30"). Errors are "RPRT n" with the client
// library's negative error numbers.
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
  kRprtBusy = -14,          // another client has the endpoint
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
  int code = kRprtOk;
};

// One line without its "\n" (a trailing CR is ignored). Elevations below `min_el` or
// above 90, and numbers that are not finite, are refused.
Command ParseCommand(std::string_view line, double min_el);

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
