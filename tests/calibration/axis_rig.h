// The rig the calibration runs of one axis share: the test setup on the simulated mount
// with the windings energised, and the steps traced from there.
#pragma once
#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "core/system.h"
#include "drive/port_output.h"
#include "support/harness.h"
#include "support/step_trace.h"

namespace altaz::testing {

struct AxisRig {
  explicit AxisRig(bool altitude = true) : altitude(altitude) {
    rig.WriteDataFiles();
    rig.PrepareDrive();
    drive::Energise(rig.sys);
    first = rig.fake.mount.writes().size();
  }
  FakeTerminal& keys() { return rig.fake.terminal; }
  std::vector<TracedStep> Trace() { return StepTrace(rig.fake.mount, first, rig.fake.clock.MonotonicNanos()); }
  std::vector<Segment> Segments() { return testing::Segments(Trace()); }
  const platform::SimulatedMotor& motor() const { return altitude ? rig.fake.mount.high() : rig.fake.mount.low(); }
  // The procedure of the rig's axis; the scripted keys must all be used.
  void RunAxis(void (*altitude_procedure)(System&), void (*azimuth_procedure)(System&)) {
    (altitude ? altitude_procedure : azimuth_procedure)(rig.sys);
    EXPECT_TRUE(keys().Exhausted());
  }

  bool altitude;
  Rig rig;
  std::size_t first = 0;
};

}  // namespace altaz::testing
