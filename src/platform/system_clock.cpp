#include "platform/system_clock.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <systemd/sd-bus.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace altaz::platform {

namespace {
constexpr std::int64_t kNanosPerSecond = 1'000'000'000;

// The SCHED_FIFO priority motion asks for: above every normal task, below the kernel's
// own real-time threads and the audio servers that users raise to 50 and more.
constexpr int kMotionPriority = 10;

bool HasEffectiveCapability(int capability) {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2]{};
  if (syscall(SYS_capget, &header, data) != 0) return false;
  return (data[capability / 32].effective & (1u << (capability % 32))) != 0;
}

// SCHED_FIFO at kMotionPriority, or at the highest priority RLIMIT_RTPRIO allows a user
// without CAP_SYS_NICE when that is lower.
bool EnterFifo() {
  sched_param param{};
  param.sched_priority = kMotionPriority;
  if (sched_setscheduler(0, SCHED_FIFO, &param) == 0) return true;
  rlimit limit{};
  if (getrlimit(RLIMIT_RTPRIO, &limit) != 0 || limit.rlim_cur < 1) return false;
  param.sched_priority = static_cast<int>(std::min<rlim_t>(limit.rlim_cur, kMotionPriority));
  return sched_setscheduler(0, SCHED_FIFO, &param) == 0;
}

// rtkit, the broker desktop audio uses, grants SCHED_FIFO to a thread of a process that
// may not take it itself, over the system bus. It asks that the process's RLIMIT_RTTIME
// (the CPU time a real-time thread may use without blocking) be within its own bound.
constexpr const char* kRtkit = "org.freedesktop.RealtimeKit1";
constexpr const char* kRtkitPath = "/org/freedesktop/RealtimeKit1";
constexpr std::uint64_t kRtkitTimeoutUs = 1'000'000;

struct Bus {
  sd_bus* bus = nullptr;
  sd_bus_error error = SD_BUS_ERROR_NULL;
  ~Bus() {
    sd_bus_error_free(&error);
    if (bus) sd_bus_flush_close_unref(bus);
  }
  bool Open() {
    if (sd_bus_open_system(&bus) < 0) return false;
    sd_bus_set_method_call_timeout(bus, kRtkitTimeoutUs);
    return true;
  }
  template <class T>
  bool Property(const char* name, char type, T& value) {
    sd_bus_error_free(&error);
    return sd_bus_get_property_trivial(bus, kRtkit, kRtkitPath, kRtkit, name, &error, type, &value) >= 0;
  }
};

// The priority rtkit would grant, or 0 where it does not answer.
int RtkitPriority(Bus& b) {
  std::int32_t most = 0;
  if (!b.Property("MaxRealtimePriority", 'i', most) || most < 1) return 0;
  return std::min<int>(most, kMotionPriority);
}

bool AskRtkit() {
  Bus b;
  if (!b.Open()) return false;
  const int priority = RtkitPriority(b);
  std::int64_t most_us = 0;
  if (priority < 1 || !b.Property("RTTimeUSecMax", 'x', most_us) || most_us <= 0) return false;
  rlimit limit{};
  if (getrlimit(RLIMIT_RTTIME, &limit) != 0) return false;
  if (limit.rlim_max == RLIM_INFINITY || limit.rlim_max > static_cast<rlim_t>(most_us)) {
    limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(most_us);
    if (setrlimit(RLIMIT_RTTIME, &limit) != 0) return false;
  }
  sd_bus_error_free(&b.error);
  return sd_bus_call_method(b.bus, kRtkit, kRtkitPath, kRtkit, "MakeThreadRealtime", &b.error, nullptr, "tu",
                            static_cast<std::uint64_t>(syscall(SYS_gettid)),
                            static_cast<std::uint32_t>(priority)) >= 0;
}

// Whether the process may take SCHED_FIFO itself, without changing anything.
bool MayTakeFifo() {
  if (HasEffectiveCapability(CAP_SYS_NICE)) return true;
  rlimit limit{};
  return getrlimit(RLIMIT_RTPRIO, &limit) == 0 && limit.rlim_cur >= 1;
}

// Locks the process's memory so a step never waits for a page. MCL_FUTURE makes every
// later allocation count against RLIMIT_MEMLOCK and fail beyond it, so it is asked for
// only where there is no such limit (unlimited, or CAP_IPC_LOCK); elsewhere what is
// mapped now is locked if it fits, and nothing else changes.
bool LockMemory() {
  rlimit limit{};
  bool no_limit = (getrlimit(RLIMIT_MEMLOCK, &limit) == 0 && limit.rlim_cur == RLIM_INFINITY) ||
                  HasEffectiveCapability(CAP_IPC_LOCK);
  return mlockall(no_limit ? MCL_CURRENT | MCL_FUTURE : MCL_CURRENT) == 0;
}

// Asks the kernel for no wake-up latency at all: the request stands while the file is
// open. -1 where the device is missing or the process may not write it.
int HoldWakeLatency() {
  int fd = open("/dev/cpu_dma_latency", O_WRONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  const std::int32_t none = 0;
  if (write(fd, &none, sizeof none) != static_cast<ssize_t>(sizeof none)) {
    close(fd);
    return -1;
  }
  return fd;
}

// A thread's own motion: how deep its scopes are nested and whether it runs under
// SCHED_FIFO now.
thread_local int motion_depth = 0;
thread_local bool realtime = false;
// rtkit's grant stands for the thread's life once made (asked for once: a bus call per
// move would cost more than the move), so it is not handed back between moves; a thread
// that blocks between them costs nothing under SCHED_FIFO.
thread_local bool rtkit_asked = false;
thread_local bool rtkit_granted = false;

constexpr std::int64_t kRtkitLeastSleepNs = 10'000;

void SleepUntil(std::int64_t t) {
  timespec ts{static_cast<time_t>(t / kNanosPerSecond), static_cast<long>(t % kNanosPerSecond)};
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
  }
}
}  // namespace

std::optional<std::string> SystemClock::RealTimeNote() {
  if (!options_.realtime || MayTakeFifo()) return std::nullopt;
  Bus b;
  if (b.Open() && RtkitPriority(b) > 0) return "Real time: rtkit (no RLIMIT_RTPRIO; README)";
  return "Real time: none: see README (limits.d, rtkit)";
}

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

std::int64_t OffsetClock::NextSecondNanos() {
  const std::int64_t monotonic = MonotonicNanos();
  std::int64_t into_second = (SourceEpochNanos() + offset_ns_) % kNanosPerSecond;
  if (into_second < 0) into_second += kNanosPerSecond;
  return monotonic + (kNanosPerSecond - into_second);
}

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

SystemClock::SystemClock(MotionOptions options) : OffsetClock(true), options_(options) {
  // Linux adds 50 microseconds of slack to every timed sleep unless told otherwise.
  prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);
  tzset();
}

SystemClock::~SystemClock() {
  if (latency_fd_ >= 0) close(latency_fd_);
}

// Universal time moved on by the site's zone, read back as if it were UTC.
std::int64_t SystemClock::SourceEpochNanos() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return std::int64_t{ts.tv_sec} * kNanosPerSecond + ts.tv_nsec + zone_ns_;
}

std::optional<long> SystemClock::MachineZoneSeconds() {
  time_t now = time(nullptr);
  struct tm tm {};
  if (localtime_r(&now, &tm) == nullptr) return std::nullopt;
  return tm.tm_gmtoff;
}

std::int64_t SystemClock::MonotonicNanos() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return std::int64_t{ts.tv_sec} * kNanosPerSecond + ts.tv_nsec;
}

void SystemClock::WaitUntil(std::int64_t deadline_ns) {
  // The spin and what it learns belong to the thread in motion (the motion core); a wait
  // outside motion (a tone, a pause, a single step by hand) only sleeps.
  if (motion_depth == 0) {
    if (deadline_ns > MonotonicNanos()) SleepUntil(deadline_ns);
    return;
  }
  if (rtkit_granted) {
    // Under rtkit's RLIMIT_RTTIME a thread that never blocks is killed: every wait
    // sleeps a little, even one shorter than the spin's margin.
    const std::int64_t now = MonotonicNanos();
    if (deadline_ns - now > 2 * kRtkitLeastSleepNs && deadline_ns - now <= spin_.margin_ns())
      SleepUntil(now + (deadline_ns - now) / 2);
  }
  spin_.Wait(deadline_ns, [this] { return MonotonicNanos(); }, SleepUntil, realtime);
}

void SystemClock::BeginMotion() {
  if (motion_depth++ > 0) return;
  {
    std::lock_guard lock(hold_mutex_);
    if (holders_++ == 0 && options_.hold_wake_latency) latency_fd_ = HoldWakeLatency();
    if (options_.realtime && !locked_) locked_ = LockMemory();
  }
  if (!options_.realtime) return;
  realtime = rtkit_granted || EnterFifo();
  if (!realtime && !rtkit_asked) {
    rtkit_asked = true;
    realtime = rtkit_granted = AskRtkit();
  }
  if (!realtime) motion_without_realtime_ = true;
}

bool SystemClock::InMotion() const { return motion_depth > 0; }

void SystemClock::EndMotion() {
  if (motion_depth == 0 || --motion_depth > 0) return;
  {
    std::lock_guard lock(hold_mutex_);
    if (--holders_ == 0 && latency_fd_ >= 0) {
      close(latency_fd_);
      latency_fd_ = -1;
    }
  }
  if (realtime && !rtkit_granted) {
    sched_param param{};
    sched_setscheduler(0, SCHED_OTHER, &param);
  }
  realtime = false;
}

}  // namespace altaz::platform
