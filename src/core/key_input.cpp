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

bool WaitForKeyOrSecond(System& sys, std::int64_t not_after_ns) {
  const std::int64_t deadline = std::min(sys.platform.clock.NextSecondNanos(), not_after_ns);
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
