// The LX200 text protocol as planetarium programs speak it over TCP: commands ":XX...#"
// in a byte stream, each answered by exactly the bytes the clients expect (often a single
// byte with no end mark), or by nothing at all. One Lx200Stream serves one connection and
// keeps what belongs to it (the precision, a command half received); everything about
// the mount is asked of an Lx200Mount, which the endpoint provides.
//
// Units: right ascension in hours 0..24, declination and latitude in degrees, North
// positive; the protocol's longitude counts West positive.
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace altaz::remote {

// The longest command body (between ':' and '#') taken; a longer one is dropped up to
// its '#'.
inline constexpr std::size_t kMaxLx200Command = 64;
// The byte some clients send alone to ask for the mount's kind; answered kLx200AltAz.
inline constexpr char kLx200Ack = 0x06;
inline constexpr char kLx200AltAz = 'A';

enum class Lx200Precision { kHigh, kLow };
// Manual motion in alt-az terms: North up, South down, East azimuth decreasing, West
// azimuth increasing.
enum class Lx200Direction { kNorth, kSouth, kEast, kWest };
// The manual motion rates :RG :RC :RM :RS.
enum class Lx200Rate { kGuide, kCentre, kFind, kSlew };

// The sidereal tracking frequency :GT reports: the motor's steps per sidereal minute in a
// hand controller's terms, 60.1 Hz for the sidereal rate.
inline constexpr const char* kLx200SiderealFrequency = "60.1";

// The program's site and clock, as the time and site queries report them.
struct Lx200SiteTime {
  std::string name;           // the site's name
  double latitude = 0;        // deg, North positive
  double longitude = 0;       // deg, East positive (the program's convention)
  int zone = 0;               // hours the local clock is ahead of Greenwich
  int hour = 0, minute = 0, second = 0;
  int day = 1, month = 1, year = 2000;
};

// What the protocol asks of the mount. The target, the rate and the motion belong to
// the mount, shared by every connection.
class Lx200Mount {
 public:
  virtual ~Lx200Mount() = default;
  // Where the mount points now, of date: ra hours 0..24, dec degrees.
  virtual void Position(double& ra_hours, double& dec_degrees) = 0;
  virtual void SetTargetRa(double hours) = 0;
  virtual void SetTargetDec(double degrees) = 0;
  // Slews to the target and then tracks it; false (nothing moves) when the target is at
  // or below the altitude limit now.
  virtual bool Goto() = 0;
  // The mount's position becomes the target's, now, unless that cannot be a correction
  // (the mount says why on its screen).
  virtual void Sync() = 0;
  // Every motion stops, ramped.
  virtual void StopAll() = 0;
  virtual void Move(Lx200Direction d) = 0;
  virtual void EndMove(Lx200Direction d) = 0;
  virtual void SetRate(Lx200Rate r) = 0;
  // A guide pulse of `ms` milliseconds at the guide rate.
  virtual void Guide(Lx200Direction d, int ms) = 0;
  // Park (slew to the park position, then hold), unpark, and make where the mount points
  // the park position.
  virtual void Park() = 0;
  virtual void Unpark() = 0;
  virtual void SetParkHere() = 0;
  // A slew is under way or about to start.
  virtual bool Slewing() = 0;
  virtual Lx200SiteTime SiteTime() = 0;
  // A site or time setting that was answered but not applied.
  virtual void Ignored(std::string_view command) = 0;
  // The connection of client `id` (the endpoint's) has ended.
  virtual void ClientGone(int /*id*/) {}
};

// Right ascension and declination texts: high precision "HH:MM:SS" and "sDD*MM:SS",
// low "HH:MM.T" and "sDD*MM", each rounded to its last digit (24 h wraps to 00).
std::string RaText(double hours, Lx200Precision p);
std::string DecText(double degrees, Lx200Precision p);
// " HH:MM:SS" or "HH:MM.T" (one leading blank allowed) in hours 0..24, 24:00:00 being
// 0 h; nothing for anything else.
std::optional<double> ParseRaText(std::string_view text);
// "sDD*MM:SS" or "sDD*MM" with '*', 0xDF or ':' after the degrees, the sign taken from
// the text (a missing sign is North), within -90..+90; nothing for anything else.
std::optional<double> ParseDecText(std::string_view text);

class Lx200Stream {
 public:
  // Takes the bytes that arrived on the connection, appends every answer to `reply`,
  // and hands each whole command to `mount`. Bytes outside a command are dropped.
  void Feed(std::string_view bytes, Lx200Mount& mount, std::string& reply);

  Lx200Precision precision() const { return precision_; }
  // The last command taken, printable ASCII; empty before the first.
  const std::string& last_command() const { return last_command_; }
  // The last command that is not a query (a goto, a sync, motion, a stop, park, a rate,
  // a site or time setting), for the run screen; empty before the first.
  const std::string& last_action() const { return last_action_; }
  // Counts the commands taken, the actions among them, and the queries (the position
  // polls, and every other :G..# and :D#) since the last action.
  long commands() const { return commands_; }
  long actions() const { return actions_; }
  long queries_since_action() const { return queries_since_action_; }

 private:
  void Dispatch(std::string_view body, Lx200Mount& mount, std::string& reply);

  Lx200Precision precision_ = Lx200Precision::kHigh;
  bool in_command_ = false;
  bool over_long_ = false;
  std::string body_;
  std::string last_command_;
  std::string last_action_;
  long commands_ = 0;
  long actions_ = 0;
  long queries_since_action_ = 0;
};

}  // namespace altaz::remote
