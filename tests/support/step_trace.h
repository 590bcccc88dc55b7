// The steps the simulated mount received, read back from its write trace: which motor
// moved which way, and the delay until the next write, from the fake clock's timestamps.
#pragma once
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "platform/simulated_mount.h"

namespace altaz::testing {

struct TracedStep {
  int high = 0;               // phase move of the motor on bits 4-7: -1, 0 or +1
  int low = 0;                // the same for bits 0-3
  std::int64_t delay_ns = 0;  // until the next write, or until `end_ns` for the last
};

// The writes from index `first` on, each judged against the write before it (plain
// outputs). A write that moves a motor by more than a neighbouring phase fails the test.
std::vector<TracedStep> StepTrace(const platform::SimulatedMount& mount, std::size_t first, std::int64_t end_ns);

// A run of steps of one kind whose delays change by a constant amount: "A" altitude
// alone, "Z" azimuth alone, "AZ" both (altitude on bits 4-7), delays in delay units.
struct Segment {
  std::string kind;
  int first_units = 0;
  int step_units = 0;
  int count = 0;
  bool operator==(const Segment&) const = default;
};
void PrintTo(const Segment& s, std::ostream* os);

// The trace as segments, longest first-come runs; delays must be whole units.
std::vector<Segment> Segments(const std::vector<TracedStep>& steps);

}  // namespace altaz::testing
