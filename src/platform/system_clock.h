// The real clock: the system's local time (honouring TZ) plus the program's own offset,
// and CLOCK_MONOTONIC for the step timing.
#pragma once
#include "platform/clock.h"

namespace altaz::platform {

// Civil date and time of a count of nanoseconds since 1970, in local time or UTC.
DateTime CivilFromEpochNanos(std::int64_t epoch_ns, bool utc);
// Nanoseconds since 1970 of a civil date and time.
std::int64_t EpochNanosFromCivil(const DateTime& t, bool utc);

// Keeps the program's offset against a source of epoch time; the shared logic of the
// real clock and the test clock.
class OffsetClock : public Clock {
 public:
  explicit OffsetClock(bool utc) : utc_(utc) {}
  DateTime Now() override;
  bool SetDate(int year, int month, int day) override;
  bool SetTime(int hour, int minute, int second, int hundredths) override;
  std::int64_t offset_ns() const { return offset_ns_; }

 protected:
  // The system's wall-clock time, nanoseconds since 1970.
  virtual std::int64_t SourceEpochNanos() = 0;

 private:
  bool utc_;
  std::int64_t offset_ns_ = 0;
};

class SystemClock : public OffsetClock {
 public:
  SystemClock();
  std::int64_t MonotonicNanos() override;
  // Sleeps to shortly before the deadline, then spins the rest.
  void WaitUntil(std::int64_t deadline_ns) override;
  void BeginMotion() override;
  void EndMotion() override;

 protected:
  std::int64_t SourceEpochNanos() override;

 private:
  bool realtime_ = false;
  bool locked_ = false;
  int motion_depth_ = 0;
};

}  // namespace altaz::platform
