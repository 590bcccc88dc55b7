// A new target during a slew, on simulated motors that lose steps as loaded steppers do:
// taken at speed where the move keeps its direction, through a ramp-down where it does
// not, and always with the counted position where the motors are.
#include <gtest/gtest.h>

#include <cmath>

#include "drive/port_output.h"
#include "drive/slew.h"
#include "support/harness.h"
#include "screen/screen.h"
#include "support/step_trace.h"

namespace altaz {
namespace {

using testing::Segment;

// The test setup (slew delays 10 / 12, track delays 30 / 40, ramps of 20 steps from 4
// times the slew delay, 0.01 degree steps, the mount at 30 / 180) on motors with a
// pull-in rate of 400 and a pull-out rate of 1100 half-steps a second.
struct RetargetRig {
  RetargetRig() {
    rig.WriteDataFiles();
    rig.PrepareDrive();
    rig.fake.mount.set_limits({400, 1100}, {400, 1100});
    drive::Energise(rig.sys);
    rig.sys.mount.motors_off = false;
    first = rig.fake.mount.writes().size();
  }
  void TargetSteps(long alt_steps, long az_steps) {
    rig.sys.mount.alt.target = 30 + alt_steps * 0.01;
    rig.sys.mount.az.target = 180 + az_steps * 0.01;
  }
  // A watch that asks for the given target (in steps from the start) once, inside the
  // delay of the slew's step number `at`, and notes which write came last then.
  drive::SlewOptions NewTargetAt(int at, long alt_steps, long az_steps) {
    drive::SlewOptions o;
    o.watch = [this, at, alt_steps, az_steps]() -> drive::SlewRequest {
      if (++steps != at) return drive::SlewRequest::GoOn();
      asked_after = rig.fake.mount.writes().size();
      return drive::SlewRequest::NewTarget(30 + alt_steps * 0.01, 180 + az_steps * 0.01);
    };
    return o;
  }
  std::vector<testing::TracedStep> Trace() {
    return testing::StepTrace(rig.fake.mount, first, rig.fake.clock.MonotonicNanos());
  }
  const platform::SimulatedMotor& Alt() { return Settled().high(); }
  const platform::SimulatedMotor& Az() { return Settled().low(); }
  const platform::SimulatedMount& Settled() {
    if (!settled) rig.fake.clock.Advance(1'000'000'000);
    settled = true;
    return rig.fake.mount;
  }
  void ExpectAtTheCountWithNoStepLost(long alt_steps, long az_steps, const char* what) {
    EXPECT_EQ(Alt().lost_steps + Az().lost_steps, 0) << what;
    EXPECT_EQ(Alt().position, alt_steps) << what;
    EXPECT_EQ(Az().position, az_steps) << what;
    EXPECT_NEAR(rig.sys.mount.alt.position, 30 + alt_steps * 0.01, 1e-9) << what;
    EXPECT_NEAR(rig.sys.mount.az.position, 180 + az_steps * 0.01, 1e-9) << what;
  }

  testing::Rig rig;
  std::size_t first = 0;
  int steps = 0;
  std::size_t asked_after = 0;
  bool settled = false;
};

TEST(SlewRetarget, TheSameWayItGoesOnAtSpeed) {
  struct Case {
    const char* what;
    long alt, az;          // the first target, steps
    int at;                // the step in whose delay the new target comes
    long new_alt, new_az;  // the new target
    int run_delay;         // the delay of the steps after it
  } cases[] = {
      {"both together, further on", 2000, 2000, 500, 2600, 2500, 12},
      {"both together, nearer", 2000, 2000, 500, 1400, 1300, 12},
      {"the azimuth alone, further on", 0, 2000, 500, 1, 3000, 12},
      {"the ratio run, its share a little changed", 400, 2000, 500, 500, 2200, 12},
  };
  for (const auto& c : cases) {
    RetargetRig r;
    r.TargetSteps(c.alt, c.az);
    EXPECT_EQ(drive::SlewMount(r.rig.sys, r.NewTargetAt(c.at, c.new_alt, c.new_az)), drive::SlewEnd::kArrived)
        << c.what;
    r.ExpectAtTheCountWithNoStepLost(c.new_alt, c.new_az, c.what);
    // The step after the new target, the very next write, runs at the same speed.
    const auto trace = r.Trace();
    const std::size_t next = r.asked_after - r.first;
    ASSERT_LT(next, trace.size()) << c.what;
    EXPECT_EQ(trace[next - 1].delay_ns, c.run_delay * drive::kDelayUnitNs) << c.what;
    EXPECT_EQ(trace[next].delay_ns, c.run_delay * drive::kDelayUnitNs) << c.what;
    EXPECT_NEAR(r.rig.sys.mount.alt.target, 30 + c.new_alt * 0.01, 1e-9) << c.what;
  }
}

TEST(SlewRetarget, AReversalRampsDownFirstThenSlewsBack) {
  RetargetRig r;
  r.TargetSteps(2000, 2000);
  screen::RedrawScreen(r.rig.sys);
  // At full speed, 500 steps in: back past the start on the azimuth, on on the altitude.
  auto options = r.NewTargetAt(500, 2200, -300);
  std::vector<std::string> shown;
  options.watch = [&, asked = options.watch]() {
    auto answer = asked();
    if (r.steps == 501) shown = r.rig.Rows(7, 8, 3, 52);
    return answer;
  };
  EXPECT_EQ(drive::SlewMount(r.rig.sys, options), drive::SlewEnd::kArrived);
  r.ExpectAtTheCountWithNoStepLost(2200, -300, "reversal");
  // The ramp-down from 12 to the track delay of 40 (14 steps on), then from rest.
  const auto trace = r.Trace();
  const std::size_t next = r.asked_after - r.first;
  for (int i = 0; i < 14; ++i)
    EXPECT_EQ(trace[next + i].delay_ns, (14 + 2 * i) * drive::kDelayUnitNs) << "ramp-down step " << i;
  EXPECT_EQ(trace[next + 13].low, 1) << "still clockwise";
  EXPECT_EQ(trace[next + 14].low, -1) << "then anticlockwise, from rest";
  EXPECT_EQ(trace[next + 14].delay_ns, 40 * drive::kDelayUnitNs) << "at the start of the altitude's ramp";
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].substr(0, 19), "Altitude =    52.00") << "the slew screen shows the new target";
  EXPECT_EQ(shown[1].substr(0, 19), "Azimuth  =   177.00");
}

TEST(SlewRetarget, TheNewestTargetDuringTheRampDownIsTheOneTaken) {
  RetargetRig r;
  r.TargetSteps(2000, 2000);
  drive::SlewOptions o;
  int steps = 0;
  o.watch = [&]() -> drive::SlewRequest {
    ++steps;
    if (steps == 500) return drive::SlewRequest::NewTarget(30 - 1, 180 - 1);  // a reversal
    if (steps == 505) return drive::SlewRequest::NewTarget(30 - 2, 180 - 3);  // during its ramp-down
    return drive::SlewRequest::GoOn();
  };
  EXPECT_EQ(drive::SlewMount(r.rig.sys, o), drive::SlewEnd::kArrived);
  r.ExpectAtTheCountWithNoStepLost(-200, -300, "the newest");
}

TEST(SlewRetarget, AtTheTrackSpeedItIsPlannedAgainAtOnceAndAStopStillRampsDown) {
  // Ten equalising steps at the track speed, then a new target in the fourth: planned
  // again from there; a Q later, at full speed, ramps down as ever.
  RetargetRig r;
  r.TargetSteps(100, 90);
  EXPECT_EQ(drive::SlewMount(r.rig.sys, r.NewTargetAt(4, -500, -600)), drive::SlewEnd::kArrived);
  r.ExpectAtTheCountWithNoStepLost(-500, -600, "from the track speed");

  RetargetRig q;
  q.TargetSteps(2000, 2000);
  q.rig.fake.terminal.Pause(700);
  q.rig.fake.terminal.Type("q");
  EXPECT_EQ(drive::SlewMount(q.rig.sys, q.NewTargetAt(300, 2500, 2600)), drive::SlewEnd::kStoppedByKey);
  EXPECT_EQ(q.Alt().lost_steps + q.Az().lost_steps, 0);
  EXPECT_EQ(q.Az().position, std::lround((q.rig.sys.mount.az.position - 180) / 0.01));
  EXPECT_EQ(q.Az().position, 714);
}

TEST(SlewRetarget, ANewTargetOrAStopWithTheLastStepsIsNotLost) {
  // A short move is all both-axes steps at the track speed, which look at nothing: the
  // new target is planned once they are made.
  RetargetRig r;
  r.TargetSteps(40, 40);
  EXPECT_EQ(drive::SlewMount(r.rig.sys, r.NewTargetAt(20, 90, -20)), drive::SlewEnd::kArrived);
  r.ExpectAtTheCountWithNoStepLost(90, -20, "after the finish");

  // A stop asked in the delay of the very last step finds the slew arrived.
  RetargetRig last;
  last.TargetSteps(30, 30);
  int steps = 0;
  drive::SlewOptions o;
  o.watch = [&] { return ++steps == 30; };
  EXPECT_EQ(drive::SlewMount(last.rig.sys, o), drive::SlewEnd::kArrived);
}

TEST(SlewRetarget, AnyNewTargetAtAnyMomentIsReachedWithNoStepLost) {
  struct Steps {
    long alt, az;
  };
  // Both together, the ratio run, one axis alone, the other ratio run; early in the ramp-up,
  // near its end, at full speed; further on, nearer, reversed on one axis or both, one axis
  // alone, a ratio, a short move.
  const Steps firsts[] = {{1000, 1000}, {200, 1000}, {0, 1000}, {800, -60}};
  const int moments[] = {2, 19, 300};
  const Steps news[] = {{1100, 1050}, {300, 290}, {1000, -100}, {-150, -150}, {0, 1250}, {75, 1200}, {5, 30}};
  for (const auto& first : firsts) {
    for (int at : moments) {
      for (const auto& to : news) {
        RetargetRig r;
        r.TargetSteps(first.alt, first.az);
        const auto end = drive::SlewMount(r.rig.sys, r.NewTargetAt(at, to.alt, to.az));
        const std::string what = "from " + std::to_string(first.alt) + "/" + std::to_string(first.az) + " at step " +
                                 std::to_string(at) + " to " + std::to_string(to.alt) + "/" + std::to_string(to.az);
        EXPECT_EQ(end, drive::SlewEnd::kArrived) << what;
        r.ExpectAtTheCountWithNoStepLost(to.alt, to.az, what.c_str());
      }
    }
  }
}

}  // namespace
}  // namespace altaz

namespace altaz {
namespace {

TEST(SlewRetarget, ANewTargetTenTimesASecondKeepsTheSlowerAxisAtItsRate) {
  // A client's moving target every 83 steps (a tenth of a second at 833 steps a second):
  // the azimuth leads, the altitude steps every tenth step or so (83 a second). Each new
  // target keeps the altitude's step rate where it was: its next step comes no sooner
  // than its new spacing allows, never right after the last one.
  struct Case {
    const char* what;
    long alt_per, az_per;  // how far the target moves on each time, steps
  } cases[] = {
      {"the share kept", 8, 83},
      {"the share growing", 30, 83},
      {"the share growing less", 15, 83},
      {"the share growing little", 11, 77},
      {"the share shrinking", 2, 83},
  };
  for (const auto& c : cases) {
    RetargetRig r;
    r.TargetSteps(200, 2000);
    drive::SlewOptions o;
    int steps = 0, asked = 0;
    o.watch = [&]() -> drive::SlewRequest {
      if (++steps % 83 != 0 || asked >= 15) return drive::SlewRequest::GoOn();
      ++asked;
      return drive::SlewRequest::NewTarget(30 + (200 + asked * c.alt_per) * 0.01, 180 + (2000 + asked * c.az_per) * 0.01);
    };
    EXPECT_EQ(drive::SlewMount(r.rig.sys, o), drive::SlewEnd::kArrived) << c.what;
    r.ExpectAtTheCountWithNoStepLost(200 + 15 * c.alt_per, 2000 + 15 * c.az_per, c.what);
    // The altitude's intervals in the run at speed (past its first steps, before the end).
    std::vector<std::int64_t> alt_steps;
    std::int64_t t = 0;
    for (const auto& s : r.Trace()) {
      if (s.high) alt_steps.push_back(t);
      t += s.delay_ns;
    }
    std::int64_t shortest = INT64_MAX;
    for (std::size_t i = 5; i + 10 < alt_steps.size(); ++i) shortest = std::min(shortest, alt_steps[i + 1] - alt_steps[i]);
    EXPECT_GE(shortest, 2 * 12 * drive::kDelayUnitNs) << c.what << ": two altitude steps too close together";
  }
}

}  // namespace
}  // namespace altaz
