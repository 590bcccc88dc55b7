#include "core/key_input.h"

#include <algorithm>
#include <cmath>

namespace altaz::core {

KeyPress ReadWholeKey(Console& con) {
  KeyPress press;
  press.code = con.ReadKeyCode();
  if (press.extended()) press.second = con.ReadKeyCode();
  return press;
}

KeyPress ReadKeyIntoKey(System& sys) {
  KeyPress press = ReadWholeKey(sys.console);
  sys.key = press.code;
  return press;
}

namespace {

// The sidereal time and the right ascension of a mount at rest run 0.27 % faster than the
// clock: about every six minutes two of their seconds come between two of the clock's.
// Then the wait also ends at the first of them (at the clock's first reading that shows
// it), so that their lines, too, change at every second and never skip one.
std::int64_t SiderealSecondDue(System& sys, std::int64_t now_ns, std::int64_t next_second_ns) {
  constexpr double kSiderealRate = 1.00273790935;  // sidereal seconds per second
  const double ahead = static_cast<double>(next_second_ns - now_ns) * 1e-9 * kSiderealRate;
  std::int64_t due = kNoDeadline;
  for (const double seconds : {sys.clock.lst * 3600, sys.sky.ra * 240}) {
    if (!std::isfinite(seconds) || seconds < 0) continue;
    const double to_next = std::floor(seconds) + 1 - seconds;
    if (to_next + 1 <= ahead)
      due = std::min(due, WhenClockReaches(sys, now_ns, to_next / kSiderealRate / 3600));
  }
  return due;
}

}  // namespace

bool WaitForKeyOrSecond(System& sys, std::int64_t not_after_ns) {
  auto& clock = sys.platform.clock;
  const std::int64_t now = clock.MonotonicNanos();
  const std::int64_t next_second = clock.NextSecondNanos();
  const std::int64_t deadline = std::min({next_second, not_after_ns, SiderealSecondDue(sys, now, next_second)});
  return sys.console.WaitForKey(deadline);
}

std::int64_t WhenClockReaches(System& sys, std::int64_t read_ns, double hours) {
  constexpr std::int64_t kHundredthNs = 10'000'000;
  constexpr double kHundredthsPerHour = 360'000;
  constexpr double kDayOfHundredths = 24 * kHundredthsPerHour;  // as good as never
  // Readings and the times they are compared with are sums of hours: a difference within
  // this many hundredths of a whole number is that number.
  constexpr double kRounding = 1e-6;
  double n = hours * kHundredthsPerHour;
  if (n < -kRounding) return kNoDeadline;
  n = std::fabs(n - std::round(n)) < kRounding ? std::round(n) : std::ceil(n);
  n = std::clamp(n, 1.0, kDayOfHundredths);
  // The start of the hundredth the reading showed: the clock's hundredths run from its
  // seconds.
  std::int64_t into = (read_ns - sys.platform.clock.NextSecondNanos()) % kHundredthNs;
  if (into < 0) into += kHundredthNs;
  return read_ns - into + static_cast<std::int64_t>(n) * kHundredthNs;
}

}  // namespace altaz::core
