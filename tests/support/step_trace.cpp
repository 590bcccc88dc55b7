/*
 * Decodes the mount's raw port writes into motor steps, then folds these into runs a test can
 * compare. StepTrace judges neighbouring writes through Move and PhaseOf; Segments works on its
 * result. Bad jumps and fractional delays fail through EXPECT, so decoding still continues to the
 * end.
 */
#include "support/step_trace.h"

#include <gtest/gtest.h>

#include "drive/port_output.h"

namespace altaz::testing {

namespace {

int PhaseOf(int nibble) {
  for (int p = 1; p <= 8; ++p)
    if (drive::kPlainPhases[p] == nibble) return p;
  return 0;
}

// -1, 0 or +1 for a move between two phases of a motor; 0 when it was off.
int Move(int from_nibble, int to_nibble) {
  int from = PhaseOf(from_nibble), to = PhaseOf(to_nibble);
  if (from == 0 || to == 0 || from == to) return 0;
  // Adding 8 keeps the remainder non-negative across the wrap: phase 8 to 1 gives 1, phase 1 to 8
  // gives 7, which counts as -1.
  int diff = (to - from + 8) % 8;
  EXPECT_TRUE(diff == 1 || diff == 7) << "phase " << from << " to " << to << " is no half-step";
  return diff == 1 ? 1 : -1;
}

}  // namespace

std::vector<TracedStep> StepTrace(const platform::SimulatedMount& mount, std::size_t first, std::int64_t end_ns) {
  const auto& w = mount.writes();
  std::vector<TracedStep> steps;
  for (std::size_t i = first; i < w.size(); ++i) {
    // The very first write has no predecessor to be judged against, so it yields no step.
    if (i == 0) continue;
    TracedStep s;
    s.high = Move(w[i - 1].value >> 4, w[i].value >> 4);
    s.low = Move(w[i - 1].value & 0x0F, w[i].value & 0x0F);
    s.delay_ns = (i + 1 < w.size() ? w[i + 1].time_ns : end_ns) - w[i].time_ns;
    steps.push_back(s);
  }
  return steps;
}

void PrintTo(const Segment& s, std::ostream* os) {
  *os << "{" << s.kind << " " << s.first_units << (s.step_units >= 0 ? "+" : "") << s.step_units << " x" << s.count
      << "}";
}

std::vector<Segment> Segments(const std::vector<TracedStep>& steps) {
  std::vector<Segment> out;
  for (const auto& s : steps) {
    EXPECT_EQ(s.delay_ns % drive::kDelayUnitNs, 0) << "a delay of " << s.delay_ns << " ns is no whole unit";
    int units = static_cast<int>(s.delay_ns / drive::kDelayUnitNs);
    std::string kind = s.high && s.low ? "AZ" : s.high ? "A" : s.low ? "Z" : "-";
    if (!out.empty() && out.back().kind == kind) {
      Segment& last = out.back();
      // The second step fixes the slope whatever its delay, so grouping is greedy: 10, 10, 12, 14
      // becomes 10+0 x2 and 12+2 x2.
      if (last.count == 1) {
        last.step_units = units - last.first_units;
        last.count = 2;
        continue;
      }
      if (last.first_units + last.step_units * last.count == units) {
        ++last.count;
        continue;
      }
    }
    out.push_back({kind, units, 0, 1});
  }
  return out;
}

}  // namespace altaz::testing
