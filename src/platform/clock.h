// Wall-clock date and time for the program, and the monotonic time that paces the steps.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace altaz::platform {

struct DateTime {
  int year = 1980;
  int month = 1;      // 1..12
  int day = 1;        // 1..31
  int weekday = 0;    // 0 = Sunday
  int hour = 0;       // 0..23
  int minute = 0;     // 0..59
  int second = 0;     // 0..59
  int hundredths = 0; // 0..99
};

// True for a date a PC clock accepts (1980..2099, a real day of the month).
bool ValidDate(int year, int month, int day);
// True for a time of day a PC clock accepts.
bool ValidTime(int hour, int minute, int second, int hundredths);

class Clock {
 public:
  virtual ~Clock() = default;
  // The program's date and time: the site's local time (the system's UTC clock plus the
  // site's zone) plus the program's own offset.
  virtual DateTime Now() = 0;
  // The site's zone, whole hours ahead of Greenwich (East positive), that Now() adds to
  // universal time. The machine's own zone (TZ) plays no part.
  virtual void SetZone(int hours_east) = 0;
  // Seconds the machine's own zone (TZ) is ahead of universal time now; none where the
  // clock has no machine zone (a test clock).
  virtual std::optional<long> MachineZoneSeconds() { return std::nullopt; }
  // Set the program's date (keeping the time of day) or time of day (keeping the date).
  // Only the program's offset changes, never the system clock. False, with nothing
  // changed, for a value a PC clock would refuse.
  virtual bool SetDate(int year, int month, int day) = 0;
  virtual bool SetTime(int hour, int minute, int second, int hundredths) = 0;
  // Nanoseconds on a clock that never jumps.
  virtual std::int64_t MonotonicNanos() = 0;
  // The monotonic time at which Now() next shows a new second.
  virtual std::int64_t NextSecondNanos() = 0;
  // Returns at (never before) the given monotonic time; at once when it has passed.
  virtual void WaitUntil(std::int64_t deadline_ns) = 0;

  // Motion begins and ends: the real clock raises the process to real-time scheduling
  // with memory locked where it may, and quietly does without where it may not.
  virtual void BeginMotion() {}
  virtual void EndMotion() {}
  // True while the calling thread is inside its own motion (between BeginMotion and the
  // matching EndMotion).
  virtual bool InMotion() const { return false; }
  // What motion will do without SCHED_FIFO of its own, said at start-up: rtkit's grant
  // where it runs, else none, with what to do about it; nothing where it has SCHED_FIFO.
  virtual std::optional<std::string> RealTimeNote() { return std::nullopt; }

  void WaitMilliseconds(int ms) { WaitUntil(MonotonicNanos() + std::int64_t{ms} * 1'000'000); }
};

}  // namespace altaz::platform
