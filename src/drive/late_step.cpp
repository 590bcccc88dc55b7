/*
 * Compares the time between two step writes with the wait planned after the first, and holds a
 * stalled axis for its start delay.
 */
#include "drive/late_step.h"

#include "drive/port_output.h"

namespace altaz::drive {

bool LateStepWatch::Stalled(System& sys, int delay, int start) {
  const std::int64_t write = sys.mount.last_write_ns;
  const std::int64_t interval = write - previous_write_ns_;
  const std::int64_t planned = planned_ns_;
  previous_write_ns_ = write;
  planned_ns_ = std::int64_t{delay} * kDelayUnitNs;
  if (planned <= 0 || interval <= planned || delay >= start) return false;
  const double first = 1e9 / (static_cast<double>(start) * kDelayUnitNs);
  // With 2 ms planned and 2.5 ms taken, the rate falls from 500 to 400 steps a second, too late
  // when the start rate is below 100.
  if (1e9 / static_cast<double>(planned) - 1e9 / static_cast<double>(interval) <= first) return false;
  planned_ns_ = std::int64_t{start} * kDelayUnitNs;
  sys.platform.clock.WaitUntil(write + planned_ns_);
  return true;
}

}  // namespace altaz::drive
