#include "platform/system_clock.h"

#include <sched.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <time.h>

#include <cerrno>

namespace altaz::platform {

namespace {
constexpr std::int64_t kNanosPerSecond = 1'000'000'000;
// Sleep only to this far before a deadline; the scheduler's wake-up is later than asked
// by a few tens of microseconds, and the last stretch is spun.
constexpr std::int64_t kSpinMarginNs = 80'000;
}  // namespace

DateTime CivilFromEpochNanos(std::int64_t epoch_ns, bool utc) {
  std::int64_t secs = epoch_ns / kNanosPerSecond;
  std::int64_t rem = epoch_ns % kNanosPerSecond;
  if (rem < 0) rem += kNanosPerSecond, --secs;
  time_t t = static_cast<time_t>(secs);
  struct tm tm {};
  if (utc) gmtime_r(&t, &tm); else localtime_r(&t, &tm);
  DateTime d;
  d.year = tm.tm_year + 1900;
  d.month = tm.tm_mon + 1;
  d.day = tm.tm_mday;
  d.weekday = tm.tm_wday;
  d.hour = tm.tm_hour;
  d.minute = tm.tm_min;
  d.second = tm.tm_sec > 59 ? 59 : tm.tm_sec;
  d.hundredths = static_cast<int>(rem / 10'000'000);
  return d;
}

std::int64_t EpochNanosFromCivil(const DateTime& d, bool utc) {
  struct tm tm {};
  tm.tm_year = d.year - 1900;
  tm.tm_mon = d.month - 1;
  tm.tm_mday = d.day;
  tm.tm_hour = d.hour;
  tm.tm_min = d.minute;
  tm.tm_sec = d.second;
  tm.tm_isdst = -1;
  time_t t = utc ? timegm(&tm) : mktime(&tm);
  return static_cast<std::int64_t>(t) * kNanosPerSecond + std::int64_t{d.hundredths} * 10'000'000;
}

DateTime OffsetClock::Now() { return CivilFromEpochNanos(SourceEpochNanos() + offset_ns_, utc_); }

bool OffsetClock::SetDate(int year, int month, int day) {
  if (!ValidDate(year, month, day)) return false;
  std::int64_t source = SourceEpochNanos();
  DateTime now = CivilFromEpochNanos(source + offset_ns_, utc_);
  std::int64_t sub_hundredth = (source + offset_ns_) % 10'000'000;
  now.year = year, now.month = month, now.day = day;
  offset_ns_ = EpochNanosFromCivil(now, utc_) + sub_hundredth - source;
  return true;
}

bool OffsetClock::SetTime(int hour, int minute, int second, int hundredths) {
  if (!ValidTime(hour, minute, second, hundredths)) return false;
  std::int64_t source = SourceEpochNanos();
  DateTime now = CivilFromEpochNanos(source + offset_ns_, utc_);
  now.hour = hour, now.minute = minute, now.second = second, now.hundredths = hundredths;
  offset_ns_ = EpochNanosFromCivil(now, utc_) - source;
  return true;
}

SystemClock::SystemClock() : OffsetClock(false) {
  // Linux adds 50 microseconds of slack to every timed sleep unless told otherwise.
  prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);
  tzset();
}

std::int64_t SystemClock::SourceEpochNanos() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return std::int64_t{ts.tv_sec} * kNanosPerSecond + ts.tv_nsec;
}

std::int64_t SystemClock::MonotonicNanos() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return std::int64_t{ts.tv_sec} * kNanosPerSecond + ts.tv_nsec;
}

void SystemClock::WaitUntil(std::int64_t deadline_ns) {
  std::int64_t wake = deadline_ns - kSpinMarginNs;
  if (wake > MonotonicNanos()) {
    timespec ts{static_cast<time_t>(wake / kNanosPerSecond), static_cast<long>(wake % kNanosPerSecond)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
  }
  while (MonotonicNanos() < deadline_ns) {
  }
}

void SystemClock::BeginMotion() {
  if (motion_depth_++ > 0) return;
  if (!locked_) locked_ = mlockall(MCL_CURRENT | MCL_FUTURE) == 0;
  sched_param param{};
  param.sched_priority = 10;
  realtime_ = sched_setscheduler(0, SCHED_FIFO, &param) == 0;
}

void SystemClock::EndMotion() {
  if (motion_depth_ == 0 || --motion_depth_ > 0) return;
  if (realtime_) {
    sched_param param{};
    sched_setscheduler(0, SCHED_OTHER, &param);
    realtime_ = false;
  }
}

}  // namespace altaz::platform
