// Slews with ramps, judged by what the simulated mount received: the steps of each motor
// and their directions, the delays between the writes, and the counted position.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "drive/port_output.h"
#include "drive/slew.h"
#include "platform/cp437.h"
#include "platform/terminal.h"
#include "screen/screen.h"
#include "support/harness.h"
#include "support/step_trace.h"

namespace altaz {
namespace {

using testing::Rig;
using testing::Segment;
namespace key = platform::key;

// The test setup: slew delays alt 10 / az 12, track delays 30 / 40, ramps of 20 steps
// with factor 4, 0.01 degree steps, the mount at altitude 30, azimuth 180. The windings
// are energised first so the simulated motors know their phases.
struct SlewRig {
  SlewRig() {
    rig.WriteDataFiles();
    rig.PrepareDrive();
    drive::Energise(rig.sys);
    rig.sys.mount.motors_off = false;
    first = rig.fake.mount.writes().size();
  }
  // A target the given numbers of steps away (negative: down or anticlockwise).
  void TargetSteps(long alt_steps, long az_steps) {
    auto& m = rig.sys.mount;
    m.alt.target = m.alt.position + alt_steps * rig.sys.drive.alt.step_angle;
    m.az.target = m.az.position + az_steps * rig.sys.drive.az.step_angle;
  }
  std::vector<testing::TracedStep> Trace() {
    return testing::StepTrace(rig.fake.mount, first, rig.fake.clock.MonotonicNanos());
  }
  std::vector<Segment> Segments() { return testing::Segments(Trace()); }
  const platform::SimulatedMotor& alt_motor() const { return rig.fake.mount.high(); }
  const platform::SimulatedMotor& az_motor() const { return rig.fake.mount.low(); }
  long lost() const { return alt_motor().lost_steps + az_motor().lost_steps; }

  Rig rig;
  std::size_t first = 0;
};

// Delays of the steps of one kind ("A", "Z", "AZ"), in units.
std::vector<int> DelaysOf(const std::vector<testing::TracedStep>& trace, const std::string& kind) {
  std::vector<int> out;
  for (const auto& s : trace) {
    std::string k = s.high && s.low ? "AZ" : s.high ? "A" : "Z";
    if (k == kind) out.push_back(static_cast<int>(s.delay_ns / drive::kDelayUnitNs));
  }
  return out;
}

// count delays from `first`, changing by `step`.
std::vector<int> Ramp(int first, int step, int count) {
  std::vector<int> v;
  for (int i = 0; i < count; ++i) v.push_back(first + step * i);
  return v;
}

std::vector<int> operator+(std::vector<int> a, const std::vector<int>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(SlewMount, WorkedCasesRampAndShareTheStepsAsDescribed) {
  struct Case {
    const char* what;
    long A, Z;
    int alt_slew, az_slew, alt_ramp, az_ramp, alt_factor, az_factor;
    std::vector<Segment> want;
  } cases[] = {
      {"A=100 Z=90: ten altitude steps alone at the track speed, then the common ramp", 100, 90, 10, 12, 20, 20, 4, 4,
       {{"A", 30, 0, 10}, {"AZ", 48, -2, 19}, {"AZ", 12, 0, 51}, {"AZ", 14, 2, 20}}},
      {"A=1 Z=500: the azimuth ramps alone to its slew speed, runs and ramps down; the altitude's single step "
       "comes at the end at the track speed",
       1, 500, 10, 12, 20, 50, 4, 4,
       {{"Z", 48, -1, 37}, {"Z", 12, 0, 414}, {"Z", 13, 1, 49}, {"A", 30, 0, 1}}},
      {"A=0 Z=100 with ramps of 20: one axis alone at its slew speed", 0, 100, 10, 12, 20, 20, 4, 4,
       {{"Z", 48, -2, 19}, {"Z", 12, 0, 62}, {"Z", 14, 2, 19}}},
      {"A=2Ra Z=2Rz: a short move, all at the track speed", 40, 40, 10, 12, 20, 20, 4, 4, {{"AZ", 40, 0, 40}}},
      {"one step over the short move: equalised, then ramped both ways", 41, 40, 10, 12, 20, 20, 4, 4,
       {{"A", 30, 0, 1}, {"AZ", 48, -2, 19}, {"AZ", 12, 2, 21}}},
      {"altitude the slower: the longer ramp with its factor, ramp-down on the altitude's length", 60, 60, 12, 10,
       20, 10, 4, 4,
       {{"AZ", 48, -2, 19}, {"AZ", 12, 0, 21}, {"AZ", 14, 2, 20}}},
      {"azimuth the slower: the shorter ramp (azimuth's factor 2), ramp-down on the azimuth's length", 60, 60, 10, 12,
       30, 10, 4, 2,
       {{"AZ", 24, -1, 13}, {"AZ", 12, 0, 37}, {"AZ", 13, 1, 10}}},
      {"a ramp-up longer than the move is cut at half the move and mirrored", 20, 25, 12, 10, 100, 10, 4, 4,
       {{"Z", 40, 0, 5}, {"AZ", 48, -1, 10}, {"AZ", 39, 1, 10}}},
      {"a delay times factor beyond 16 bits is not wrapped", 3, 3, 20000, 20000, 1, 1, 4, 4,
       {{"AZ", 80000, -60000, 2}, {"AZ", 80000, 0, 1}}},
  };
  for (const auto& c : cases) {
    SlewRig s;
    auto& d = s.rig.sys.drive;
    d.alt.slew_delay = c.alt_slew, d.az.slew_delay = c.az_slew;
    d.alt.ramp_steps = c.alt_ramp, d.az.ramp_steps = c.az_ramp;
    d.alt.ramp_factor = c.alt_factor, d.az.ramp_factor = c.az_factor;
    s.TargetSteps(c.A, c.Z);
    drive::SlewMount(s.rig.sys);
    EXPECT_EQ(s.Segments(), c.want) << c.what;
    EXPECT_EQ(s.alt_motor().steps_up, c.A) << c.what;
    EXPECT_EQ(s.az_motor().steps_up, c.Z) << c.what;
    EXPECT_EQ(s.alt_motor().steps_down + s.az_motor().steps_down + s.lost(), 0) << c.what;
    EXPECT_NEAR(s.rig.sys.mount.alt.position, 30 + 0.01 * c.A, 1e-9) << c.what;
    EXPECT_NEAR(s.rig.sys.mount.az.position, 180 + 0.01 * c.Z, 1e-9) << c.what;
    EXPECT_EQ(d.alt.slew_delay, c.alt_slew) << c.what;
    EXPECT_EQ(d.az.slew_delay, c.az_slew) << c.what;
    EXPECT_FALSE(s.rig.sys.mount.slew_mode) << c.what;
    EXPECT_FALSE(s.rig.sys.mount.motors_off);
  }
}

TEST(SlewMount, RatioRunMovesTheFewerAxisOnceEveryNSteps) {
  // A=100, Z=60: 60 is not above 75, so no equalising; it is above 50, so ten azimuth
  // steps alone bring Z to 50; then n = 2, each pass one both-axes step and one altitude
  // step. Every step of the altitude, the both-axes ones too, waits its ramped delay, from
  // 40 by 2 per step: the azimuth's slew delay there would jerk the ramped motor to 1.2 ms
  // and back on every other step.
  SlewRig s;
  s.TargetSteps(100, 60);
  drive::SlewMount(s.rig.sys);
  auto trace = s.Trace();
  ASSERT_EQ(trace.size(), 110u);
  EXPECT_EQ(DelaysOf(trace, "Z"), Ramp(40, 0, 10));
  for (std::size_t i = 10; i < trace.size(); ++i)
    EXPECT_EQ(trace[i].low != 0, i % 2 == 0) << "step " << i << ": both-axes and altitude steps alternate";
  std::vector<int> lead;
  for (std::size_t i = 10; i < trace.size(); ++i) lead.push_back(static_cast<int>(trace[i].delay_ns / drive::kDelayUnitNs));
  EXPECT_EQ(lead, Ramp(40, -2, 15) + Ramp(10, 0, 66) + Ramp(12, 2, 19));
  EXPECT_EQ(s.alt_motor().steps_up, 100);
  EXPECT_EQ(s.az_motor().steps_up, 60);

  // The mirror, A=60, Z=100: the azimuth is ramped, and the both-axes step waits its
  // ramped delay too.
  SlewRig m;
  m.TargetSteps(60, 100);
  drive::SlewMount(m.rig.sys);
  trace = m.Trace();
  ASSERT_EQ(trace.size(), 110u);
  EXPECT_EQ(DelaysOf(trace, "A"), Ramp(30, 0, 10));
  std::vector<int> ramped;
  for (std::size_t i = 10; i < trace.size(); ++i) {
    EXPECT_EQ(trace[i].high != 0, i % 2 == 0) << "step " << i;
    ramped.push_back(static_cast<int>(trace[i].delay_ns / drive::kDelayUnitNs));
  }
  EXPECT_EQ(ramped, Ramp(48, -2, 19) + Ramp(12, 0, 62) + Ramp(14, 2, 19));
  EXPECT_EQ(m.alt_motor().steps_up, 60);
  EXPECT_EQ(m.az_motor().steps_up, 100);
  EXPECT_EQ(m.lost(), 0);
}

// A short worked case as the bytes on the port and their times: six both-axes steps with
// ramps of 2 steps and factor 3. The delay falls 36, 24 to the run delay of 12 (the
// azimuth's, the slower) and rises again over the last two steps.
TEST(SlewMount, GoldenByteTraceOfAShortRampedSlew) {
  SlewRig s;
  auto& d = s.rig.sys.drive;
  d.alt.ramp_steps = d.az.ramp_steps = 2;
  d.alt.ramp_factor = d.az.ramp_factor = 3;
  s.TargetSteps(6, 6);
  drive::SlewMount(s.rig.sys);
  const auto& w = s.rig.fake.mount.writes();
  ASSERT_EQ(w.size(), s.first + 6);
  struct Write {
    std::uint8_t value;
    int at_units;
  } want[] = {{0x88, 0}, {0xAA, 36}, {0x22, 60}, {0x66, 72}, {0x44, 84}, {0x55, 108}};
  std::int64_t t0 = w[s.first].time_ns;
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(w[s.first + i].value, want[i].value) << "write " << i;
    EXPECT_EQ(w[s.first + i].time_ns - t0, want[i].at_units * drive::kDelayUnitNs) << "write " << i;
  }
  EXPECT_EQ(s.rig.fake.clock.MonotonicNanos() - t0, 144 * drive::kDelayUnitNs) << "the last step's delay is 36";
}

TEST(SlewMount, AzimuthRouteAcrossNorth) {
  struct Case {
    double az, target;
    int cable_snag;
    drive::AzimuthRoute route;
    long up, down;          // azimuth motor steps (0.1 degree each)
    double end_az, end_target;
  };
  constexpr auto kAsSetUp = drive::AzimuthRoute::kAsSetUp;
  constexpr auto kShortWay = drive::AzimuthRoute::kShortWay;
  const Case cases[] = {
      {350, 10, 0, kAsSetUp, 200, 0, 10, 10},    // az becomes -10; 20 degrees the increasing way
      {350, 10, 1, kAsSetUp, 0, 3400, 10, 10},   // the long way: 340 degrees back
      {350, 10, 1, kShortWay, 200, 0, 10, 10},   // the short way whatever the option says
      {10, 350, 0, kAsSetUp, 0, 200, -10, -10},  // target becomes -10, shown as 350.00
      {10, 350, 1, kAsSetUp, 3400, 0, 350, 350},
      {10, 350, 1, kShortWay, 0, 200, -10, -10},
      {90, 270, 0, kAsSetUp, 1800, 0, 270, 270},  // exactly 180: not changed
      {270, 90, 0, kAsSetUp, 0, 1800, 90, 90},
      {725, 10, 1, kAsSetUp, 0, 7150, 10, 10},    // a wandered azimuth comes back the numerical way
  };
  for (const auto& c : cases) {
    SlewRig s;
    auto& m = s.rig.sys.mount;
    s.rig.sys.drive.az.step_angle = 0.1;
    s.rig.sys.drive.cable_snag = c.cable_snag;
    m.az.position = c.az;
    m.alt.target = m.alt.position;
    m.az.target = c.target;
    drive::SlewMount(s.rig.sys, {.route = c.route, .watch = {}});
    std::string what = std::to_string(c.az) + " to " + std::to_string(c.target) + " snag " +
                       std::to_string(c.cable_snag) + (c.route == kShortWay ? " short way" : "");
    EXPECT_EQ(s.az_motor().steps_up, c.up) << what;
    EXPECT_EQ(s.az_motor().steps_down, c.down) << what;
    EXPECT_EQ(s.lost(), 0) << what;
    EXPECT_NEAR(m.az.position, c.end_az, 1e-6) << what;
    EXPECT_DOUBLE_EQ(m.az.target, c.end_target) << what;
    EXPECT_EQ(s.alt_motor().steps_up + s.alt_motor().steps_down, 0) << what;
  }
  SlewRig shown;
  shown.rig.sys.drive.az.step_angle = 0.1;
  shown.rig.sys.mount.az.position = 10;
  shown.rig.sys.mount.alt.target = 30;
  shown.rig.sys.mount.az.target = 350;
  drive::SlewMount(shown.rig.sys);
  EXPECT_EQ(shown.rig.Text(20, 58, 78), "Azimuth  =   350.00°");
}

TEST(SlewMount, DirectionsFollowTheSignsAndDownwardMoves) {
  // Up with alt_up_sign -1 lowers the phase index; anticlockwise with az_cw_sign +1 too.
  SlewRig s;
  s.rig.sys.drive.alt.sign = -1;
  s.TargetSteps(45, -45);
  drive::SlewMount(s.rig.sys);
  EXPECT_EQ(s.alt_motor().steps_down, 45);
  EXPECT_EQ(s.az_motor().steps_down, 45);
  EXPECT_EQ(s.alt_motor().steps_up + s.az_motor().steps_up + s.lost(), 0);
  EXPECT_NEAR(s.rig.sys.mount.alt.position, 30.45, 1e-9);
  EXPECT_NEAR(s.rig.sys.mount.az.position, 179.55, 1e-9);
}

// The abort: the scripted Q shows up after a number of empty key tests, one before each
// step that has one.
TEST(SlewMount, QRampsDownToTheTrackSpeedAndLeavesDelaysAndPositionAsMade) {
  // Ten equalising steps, then five of the common ramp (48 falling by 2): the next step
  // would be at 38, just faster than the slower track delay of 40, so one step at 40
  // is the whole ramp-down.
  SlewRig s;
  s.TargetSteps(100, 90);
  s.rig.fake.terminal.Pause(15);
  s.rig.fake.terminal.Type("q");
  EXPECT_EQ(drive::SlewMount(s.rig.sys), drive::SlewEnd::kStoppedByKey);
  EXPECT_EQ(s.alt_motor().steps_up, 16);
  EXPECT_EQ(s.az_motor().steps_up, 6);
  EXPECT_EQ(s.Segments().back(), (Segment{"AZ", 40, 0, 1}));
  EXPECT_EQ(s.lost(), 0);
  EXPECT_NEAR(s.rig.sys.mount.alt.position, 30.16, 1e-9);
  EXPECT_NEAR(s.rig.sys.mount.az.position, 180.06, 1e-9);
  EXPECT_EQ(s.rig.sys.drive.alt.slew_delay, 10);
  EXPECT_EQ(s.rig.sys.drive.az.slew_delay, 12);
  EXPECT_EQ(s.rig.sys.key, 'q');
  EXPECT_TRUE(s.rig.sys.mount.slew_mode) << "left as it was when the slew stopped, in the common ramp";
  EXPECT_EQ(s.rig.fake.dir.Read("POSITION.DAT"), " 3.0160000000E+01\r\n 1.8006000000E+02\r\n1\r\n7\r\n")
      << "the position where it stopped is on disk";

  // At full speed (the common run at 12 units): 14 steps slowing by 2 to the track
  // delay of 40, within the ramp length of 20; a second Q during them changes nothing.
  SlewRig f;
  f.TargetSteps(2000, 2000);
  f.rig.fake.terminal.Pause(500);
  f.rig.fake.terminal.Type("qq");
  EXPECT_EQ(drive::SlewMount(f.rig.sys), drive::SlewEnd::kStoppedByKey);
  const auto segments = f.Segments();
  ASSERT_GE(segments.size(), 3u);
  EXPECT_EQ(segments[segments.size() - 2], (Segment{"AZ", 12, 0, 500 - 19}));
  EXPECT_EQ(segments.back(), (Segment{"AZ", 14, 2, 14}));
  EXPECT_EQ(f.alt_motor().steps_up, 514);
  EXPECT_NEAR(f.rig.sys.mount.az.position, 185.14, 1e-9);
  EXPECT_FALSE(f.rig.fake.terminal.Exhausted()) << "the second q was never read";

  // At the track speeds (the equalising steps) a stop is at once.
  SlewRig t;
  t.TargetSteps(100, 90);
  t.rig.fake.terminal.Pause(4);
  t.rig.fake.terminal.Type("Q");
  drive::SlewMount(t.rig.sys);
  EXPECT_EQ(t.alt_motor().steps_up, 4);
  EXPECT_EQ(t.az_motor().steps_up, 0);
  EXPECT_FALSE(t.rig.sys.mount.slew_mode);
}

TEST(SlewMount, AOneAxisSlewStopsThroughItsRampAndMakesNotTheOtherAxisStep) {
  // A=1, Z=500, Rz=50: the azimuth alone at 12 units after 37 ramp steps; a Q at the
  // 101st step slows it by 1 a step to the track delay of 40 (29 steps, the last at 40).
  SlewRig f;
  f.rig.sys.drive.az.ramp_steps = 50;
  f.TargetSteps(1, 500);
  f.rig.fake.terminal.Pause(100);
  f.rig.fake.terminal.Type("Q");
  EXPECT_EQ(drive::SlewMount(f.rig.sys), drive::SlewEnd::kStoppedByKey);
  EXPECT_EQ(f.alt_motor().steps_up, 0);
  EXPECT_EQ(f.az_motor().steps_up, 129);
  EXPECT_EQ(f.Segments().back(), (Segment{"Z", 13, 1, 28})) << "after the one at 12";
  EXPECT_TRUE(f.rig.sys.mount.slew_mode);
  EXPECT_NEAR(f.rig.sys.mount.az.position, 181.29, 1e-9);
}

// The watch runs once inside each counted step's delay; its stop ramps down from the next
// step, and a key that was never read stays where it was.
TEST(SlewMount, AWatchThatAsksToStopEndsTheSlewBeforeItsNextStep) {
  SlewRig s;
  s.TargetSteps(50, 50);
  s.rig.sys.key = 'x';
  int calls = 0;
  const auto end = drive::SlewMount(s.rig.sys, {.route = drive::AzimuthRoute::kAsSetUp, .watch = [&calls] { return ++calls == 7; }});
  EXPECT_EQ(end, drive::SlewEnd::kStoppedByWatch);
  // Seven steps of the common ramp (48 falling by 2), then its ramp-down from 34 to the
  // track delay of 40: three more.
  EXPECT_EQ(calls, 10);
  EXPECT_EQ(s.alt_motor().steps_up, 10);
  EXPECT_EQ(s.az_motor().steps_up, 10);
  EXPECT_EQ(s.rig.sys.key, 'x');
}

TEST(SlewMount, OtherKeysAreDroppedAndAnExtendedKeyIsNeverQ) {
  SlewRig s;
  s.TargetSteps(50, 50);
  s.rig.fake.terminal.Pause(3);
  s.rig.fake.terminal.Type("x");
  s.rig.fake.terminal.PressExtended(key::kPageDown);  // second code 81 is 'Q'
  EXPECT_EQ(drive::SlewMount(s.rig.sys), drive::SlewEnd::kArrived);
  EXPECT_EQ(s.alt_motor().steps_up, 50);
  EXPECT_EQ(s.az_motor().steps_up, 50);
  EXPECT_EQ(s.rig.sys.key, key::kExtended) << "the last key read, never its second code";
  EXPECT_TRUE(s.rig.fake.terminal.Exhausted());
}

std::string PresentedRow(const platform::CellGrid& grid, int row, int left, int right) {
  std::string s;
  for (int c = left; c <= right; ++c) s += platform::Cp437ToUtf8(grid.at(c, row).ch);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

TEST(SlewMount, SlewScreenShowsTheTargetAndTheCountedSteps) {
  SlewRig s;
  auto& con = s.rig.sys.console;
  screen::RedrawScreen(s.rig.sys);
  con.SetTextWindow(58, 22, 78, 23);
  con.Write(" RA  = old value");  // the RA/DEC lines stay empty during the slew
  s.TargetSteps(100, 90);
  s.rig.sys.mount.az.target = 400;  // shown as given, before the route rule
  s.rig.sys.drive.cable_snag = 1;
  s.rig.fake.terminal.Pause(3);
  s.rig.fake.terminal.Type("Q");  // reading it shows the screen as it is mid-slew
  drive::SlewMount(s.rig.sys);
  const auto& shown = s.rig.fake.terminal.presented;
  std::vector<std::string> want = {"",
                                   "Mount busy slewing to :",
                                   "",
                                   "Altitude =    31.00°",
                                   "Azimuth  =   400.00°",
                                   "",
                                   "Press Q to Abort"};
  std::vector<std::string> got;
  for (int r = 4; r <= 10; ++r) got.push_back(PresentedRow(shown, r, 3, 52));
  EXPECT_EQ(got, want);
  EXPECT_EQ(shown.at(3, 5).attr & 0x0F, core::kGreen);
  EXPECT_EQ(shown.at(3, 10).attr & 0x0F, core::kYellow);
  EXPECT_EQ(PresentedRow(shown, 19, 58, 78), "Altitude =    30.01°");
  EXPECT_EQ(PresentedRow(shown, 20, 58, 78), "Azimuth  =   180.03°");
  EXPECT_EQ(PresentedRow(shown, 22, 58, 78), "");
  EXPECT_EQ(PresentedRow(shown, 23, 58, 78), "");
  EXPECT_EQ(s.rig.fake.terminal.cursor.shape, platform::CursorShape::Hidden);

  // Afterwards: the slew window is cleared and left as the window in use.
  for (int r = 4; r <= 23; ++r) EXPECT_EQ(s.rig.Text(r, 3, 52), "") << "row " << r;
  EXPECT_EQ(con.WindowWidth(), 50);
  EXPECT_EQ(con.WindowHeight(), 20);
  EXPECT_EQ(con.Cursor().column, 3);
  EXPECT_EQ(con.Cursor().row, 4);
  EXPECT_EQ(s.rig.Text(22, 58, 78), "") << "RA/DEC stay empty until the next refresh";
}

TEST(SlewMount, AMoveOfNoStepsStillLeavesTheWindingsOn) {
  Rig rig;
  rig.WriteDataFiles();
  rig.PrepareDrive();  // windings off
  rig.sys.mount.alt.target = rig.sys.mount.alt.position;
  rig.sys.mount.az.target = rig.sys.mount.az.position;
  drive::SlewMount(rig.sys);
  EXPECT_FALSE(rig.sys.mount.motors_off);
  EXPECT_EQ(rig.fake.mount.data(), 0x99) << "energised where they stand";
  EXPECT_EQ(rig.fake.mount.high().steps_up + rig.fake.mount.low().steps_up, 0);
  EXPECT_EQ(rig.fake.dir.Read("POSITION.DAT"), testing::kTestPosition) << "nothing moved, nothing rewritten";
}

TEST(SlewMount, ASetupItCannotWorkWithIsRefusedWithAMessage) {
  struct Case {
    void (*spoil)(DriveSetup&);
    const char* line;
  } cases[] = {
      {[](DriveSetup& d) { d.alt.ramp_steps = 0; }, "  Altitude ramp length must be at least 1."},
      {[](DriveSetup& d) { d.az.ramp_steps = -3; }, "  Azimuth ramp length must be at least 1."},
      {[](DriveSetup& d) { d.az.ramp_factor = 0; }, "  Azimuth ramp factor must be at least 1."},
      {[](DriveSetup& d) { d.alt.step_angle = 0; }, "  Altitude step angle must be above 0."},
  };
  for (const auto& c : cases) {
    SlewRig s;
    c.spoil(s.rig.sys.drive);
    s.TargetSteps(100, 100);
    s.rig.fake.terminal.Type(" ");
    // The message is on screen while the key is awaited.
    s.rig.fake.terminal.presented = {};
    EXPECT_EQ(drive::SlewMount(s.rig.sys), drive::SlewEnd::kRefused) << c.line;
    const auto& shown = s.rig.fake.terminal.presented;
    EXPECT_EQ(PresentedRow(shown, 5, 3, 52), "Cannot slew with this drive setup:") << c.line;
    EXPECT_EQ(PresentedRow(shown, 6, 3, 52), c.line);
    EXPECT_EQ(PresentedRow(shown, 7, 3, 52), "Correct it in the Mount Calibration menu.");
    EXPECT_EQ(PresentedRow(shown, 9, 3, 52), "Press any key to continue.");
    ASSERT_EQ(s.rig.fake.tone.tones.size(), 1u) << c.line;
    EXPECT_EQ(s.rig.fake.tone.tones[0].hertz, 523);
    EXPECT_EQ(s.rig.fake.mount.writes().size(), s.first) << "no step: " << c.line;
    EXPECT_EQ(s.rig.sys.mount.alt.position, 30);
    EXPECT_EQ(s.rig.sys.key, ' ');
    EXPECT_EQ(s.rig.Text(5, 3, 52), "") << "cleared afterwards";
  }
}

TEST(SlewSteps, CountAndPanelComeBetweenTheWriteAndTheWait) {
  // So that their time is inside the step delay: the work handed to a step runs after its
  // write and before its wait, and the slew's steps do their counting there.
  SlewRig s;
  auto& fake = s.rig.fake;
  using StepFn = std::function<void(System&, const drive::DuringDelay&)>;
  const StepFn steps[] = {[](System& sys, const drive::DuringDelay& d) { drive::Step(sys, Axis::Altitude, d); },
                          [](System& sys, const drive::DuringDelay& d) { drive::Step(sys, Axis::Azimuth, d); },
                          drive::StepBoth};
  for (const auto& step : steps) {
    std::size_t writes = fake.mount.writes().size();
    long waits = fake.clock.waits();
    bool ran = false;
    step(s.rig.sys, [&] {
      ran = true;
      EXPECT_EQ(fake.mount.writes().size(), writes + 1);
      EXPECT_EQ(fake.clock.waits(), waits);
    });
    EXPECT_TRUE(ran);
    EXPECT_EQ(fake.clock.waits(), waits + 1);
  }
  s.rig.sys.mount.alt.steps_to_go = 1;
  drive::SlewStep(s.rig.sys, Axis::Altitude);
  EXPECT_EQ(s.rig.sys.mount.alt.steps_to_go, 0);
  EXPECT_NEAR(s.rig.sys.mount.alt.position, 30.01, 1e-9);
  EXPECT_EQ(s.rig.Text(19, 58, 78), "Altitude =    30.01°");
}

TEST(StepCounts, RoundHalvesAwayFromZeroAndDirectionComparesWithThePresentPosition) {
  struct Case {
    double alt, from, to;
    int up_sign;
    long count;
    int dir;
  } cases[] = {
      {0, 0, 1.25, 1, 3, 1},     // 2.5 steps of 0.5 round to 3
      {0, 0, -1.25, 1, 3, -1},
      {0, 0, 1.2, 1, 2, 1},
      {10, 0, 5, 1, 10, -1},     // counted from `from`, direction from alt
      {10, 0, 5, -1, 10, 1},
      {5, 5, 5, -1, 0, -1},      // no move: the direction of an upward one
  };
  for (const auto& c : cases) {
    Rig rig;
    rig.sys.drive.alt.step_angle = rig.sys.drive.az.step_angle = 0.5;
    rig.sys.drive.alt.sign = rig.sys.drive.az.sign = c.up_sign;
    rig.sys.mount.alt.position = rig.sys.mount.az.position = c.alt;
    drive::CountSteps(rig.sys, Axis::Altitude, c.from, c.to);
    drive::CountSteps(rig.sys, Axis::Azimuth, c.from, c.to);
    EXPECT_EQ(rig.sys.mount.alt.steps_to_go, c.count) << c.alt << " " << c.from << " " << c.to;
    EXPECT_EQ(rig.sys.mount.alt.dir, c.dir) << c.alt << " " << c.from << " " << c.to;
    EXPECT_EQ(rig.sys.mount.az.steps_to_go, c.count);
    EXPECT_EQ(rig.sys.mount.az.dir, c.dir);
  }
  Rig rig;
  rig.sys.drive.alt.step_angle = 0;
  drive::CountSteps(rig.sys, Axis::Altitude, 0, 10);
  EXPECT_EQ(rig.sys.mount.alt.steps_to_go, 0) << "no division by a zero step angle";
  rig.sys.drive.alt.step_angle = 1e-12;
  drive::CountSteps(rig.sys, Axis::Altitude, 0, 1e6);
  EXPECT_EQ(rig.sys.mount.alt.steps_to_go, INT32_MAX) << "kept within 32 bits";
}

TEST(RampedRun, OneAxisRampsUpAndDownAndLeavesThePositionAndScreen) {
  for (bool altitude : {true, false}) {
    SlewRig s;
    auto& m = s.rig.sys.mount;
    auto& d = s.rig.sys.drive;
    (altitude ? d.alt.slew_delay : d.az.slew_delay) = 10;
    screen::RedrawScreen(s.rig.sys);
    const auto before = s.rig.sys.console.grid();
    if (altitude) {
      m.alt.steps_to_go = 50;
      m.alt.dir = -1;
      drive::RampedRun(s.rig.sys, Axis::Altitude);
    } else {
      m.az.steps_to_go = 50;
      m.az.dir = -1;
      drive::RampedRun(s.rig.sys, Axis::Azimuth);
    }
    // The first increment comes off before the first step: 38, 36, ... from 40; the
    // ramp-down starts with fewer than 20 steps left.
    std::string kind = altitude ? "A" : "Z";
    std::vector<Segment> want = {{kind, 38, -2, 15}, {kind, 10, 0, 16}, {kind, 12, 2, 19}};
    EXPECT_EQ(s.Segments(), want) << kind;
    const auto& motor = altitude ? s.alt_motor() : s.az_motor();
    EXPECT_EQ(motor.steps_down, 50);
    EXPECT_EQ(s.lost(), 0);
    EXPECT_EQ(m.alt.position, 30);
    EXPECT_EQ(m.az.position, 180);
    EXPECT_TRUE(m.slew_mode);
    EXPECT_EQ(d.alt.slew_delay, 10);
    EXPECT_EQ(d.az.slew_delay, altitude ? 12 : 10);
    EXPECT_TRUE(s.rig.sys.console.grid() == before) << "nothing written on the screen";
  }
}

TEST(RampedRun, ARampLengthAndFactorBelowOneAreTakenAsOne) {
  SlewRig s;
  auto& d = s.rig.sys.drive;
  d.alt.ramp_steps = 0;
  d.alt.ramp_factor = 0;
  s.rig.sys.mount.alt.steps_to_go = 5;
  s.rig.sys.mount.alt.dir = 1;
  drive::RampedRun(s.rig.sys, Axis::Altitude);
  EXPECT_EQ(s.Segments(), (std::vector<Segment>{{"A", 10, 0, 5}}));
  EXPECT_EQ(s.alt_motor().steps_up, 5);
}

}  // namespace
}  // namespace altaz
