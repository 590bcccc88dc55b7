// The real clock: the system's UTC clock plus the site's zone plus the program's own
// offset (TZ is read only to say when it disagrees with the site), and CLOCK_MONOTONIC
// for the step timing.
#pragma once
#include <atomic>
#include <mutex>

#include "platform/clock.h"
#include "platform/spin_wait.h"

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
  std::int64_t NextSecondNanos() override;
  std::int64_t offset_ns() const { return offset_ns_; }

 protected:
  // The system's wall-clock time, nanoseconds since 1970.
  virtual std::int64_t SourceEpochNanos() = 0;

 private:
  bool utc_;
  std::int64_t offset_ns_ = 0;
};

// What motion asks of the machine. Both on for the program; a benchmark compares.
struct MotionOptions {
  // SCHED_FIFO with memory locked, where the process may.
  bool realtime = true;
  // /dev/cpu_dma_latency held at 0 where the process may open it.
  bool hold_wake_latency = true;
};

class SystemClock : public OffsetClock {
 public:
  explicit SystemClock(MotionOptions options = {});
  ~SystemClock() override;
  SystemClock(const SystemClock&) = delete;
  SystemClock& operator=(const SystemClock&) = delete;
  std::int64_t MonotonicNanos() override;
  void SetZone(int hours_east) override { zone_ns_ = std::int64_t{hours_east} * 3'600'000'000'000; }
  std::optional<long> MachineZoneSeconds() override;
  // Sleeps to shortly before the deadline, then spins the rest; plain sleeps while spins
  // are being preempted (SpinWait).
  void WaitUntil(std::int64_t deadline_ns) override;
  // Motion runs under SCHED_FIFO with memory locked where the process may: as root, with
  // CAP_SYS_NICE, or within RLIMIT_RTPRIO and RLIMIT_MEMLOCK. While it lasts the process
  // also holds /dev/cpu_dma_latency open at 0 where it may open the device (root, or a
  // group the device is given to), so idle cores stay out of the deep sleep states whose
  // exit makes a sleeper wake late; the hold ends with the motion. The scheduling is the
  // calling thread's (the motion core's), and so are the nested scopes; the hold stands
  // while any thread's motion lasts.
  void BeginMotion() override;
  void EndMotion() override;
  bool InMotion() const override;
  // Some motion of this run had to do without real-time priority (said once at the end).
  std::optional<std::string> RealTimeNote() override;
  bool motion_ran_without_realtime() const { return motion_without_realtime_.load(); }
  // The wake-up latency is held now.
  bool holding_wake_latency() const {
    std::lock_guard lock(hold_mutex_);
    return latency_fd_ >= 0;
  }
  // The step wait's margin before a deadline, as learnt so far.
  std::int64_t spin_margin_ns() const { return spin_.margin_ns(); }

 protected:
  std::int64_t SourceEpochNanos() override;

 private:
  MotionOptions options_;
  SpinWait spin_;
  std::int64_t zone_ns_ = 0;
  mutable std::mutex hold_mutex_;  // the latency hold and the memory lock, shared by threads
  int latency_fd_ = -1;
  int holders_ = 0;
  bool locked_ = false;
  std::atomic<bool> motion_without_realtime_{false};
};

}  // namespace altaz::platform
