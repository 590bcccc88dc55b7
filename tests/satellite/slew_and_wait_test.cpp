// The slew-and-wait run on the fake clock and the simulated mount: which prediction it
// starts at and moves on to, the wait screen, the time signal and the pips, the windings
// kept off across slews, the end of the run, and lists that run through midnight.
#include <gtest/gtest.h>

#include <cmath>
#include <tuple>

#include "drive/port_output.h"
#include "satellite/slew_and_wait.h"
#include "support/harness.h"

namespace altaz {
namespace {

using testing::KeysExhausted;
using testing::Rig;
using testing::ToneRecord;

// The test setup (0.01 degree steps, low limit 10 degrees, the mount at altitude 30,
// azimuth 180) with one .SAW file and the clock at the given time of day.
struct SawRig {
  SawRig(const std::string& saw, int hour, int minute, int second, int hundredths = 0) {
    rig.WriteDataFiles();
    rig.PrepareDrive();
    // Energised where they stand, so the simulated motors know their phases.
    drive::Energise(rig.sys);
    rig.sys.mount.motors_off = false;
    rig.fake.dir.Write("RUN.SAW", saw);
    EXPECT_TRUE(rig.fake.clock.SetTime(hour, minute, second, hundredths));
    rig.fake.terminal.Type("1\rY");  // the file, and yes to the confirmation
  }
  // The run on the scripted keys: true when it ended by itself, false when it was still
  // waiting for a key when they ran out.
  bool Run() {
    try {
      satellite::RunSlewAndWait(rig.sys, run);
    } catch (const KeysExhausted&) {
      return false;
    }
    EXPECT_TRUE(rig.fake.terminal.Exhausted()) << "keys left over";
    return true;
  }
  testing::FakeTerminal& keys() { return rig.fake.terminal; }
  // Keys typed during a slew are read by it (Q aborts it, others are dropped): what
  // follows this waits until the slews before it are done. Each test for a key during a
  // slew takes up one empty poll; those left over pass in the wait, a millisecond each.
  void AfterSlews(int empty_polls = 8000) { keys().Pause(empty_polls); }
  const platform::SimulatedMotor& alt_motor() const { return rig.fake.mount.high(); }
  const platform::SimulatedMotor& az_motor() const { return rig.fake.mount.low(); }
  // The steps the motors really made agree with the counted position.
  void ExpectMountAt(double alt, double az) const {
    EXPECT_NEAR(rig.sys.mount.alt.position, alt, 0.005);
    EXPECT_NEAR(rig.sys.mount.az.position, az, 0.005);
    EXPECT_EQ(alt_motor().lost_steps + az_motor().lost_steps, 0);
    EXPECT_EQ(alt_motor().position, std::lround((rig.sys.mount.alt.position - 30) / 0.01));
    EXPECT_EQ(az_motor().position, std::lround((rig.sys.mount.az.position - 180) / 0.01));
  }
  std::vector<ToneRecord> Tones(int hertz) const {
    std::vector<ToneRecord> out;
    for (const auto& t : rig.fake.tone.tones)
      if (t.hertz == hertz) out.push_back(t);
    return out;
  }
  std::string Row(int row) const { return rig.Text(row, 3, 53); }

  Rig rig;
  satellite::SlewAndWaitRun run;
};

constexpr int kTimeSignal = 523;

TEST(SlewAndWait, StartsAtTheFirstPredictionAheadAndHighEnoughAndShowsTheWaitScreen) {
  // Passed, too low, equal to the clock (taken: not earlier than now), then the next one.
  SawRig r(
      "11 59 59 180 30 passed already\r\n"
      "12 0 0 180 5 too low\r\n"
      "12 0 0 180 30 Equal to the clock: taken at the start, cut here\r\n"
      "12 0 30 190.4 40.5 The next one, whose description runs on past 26\r\n",
      12, 0, 0);
  r.keys().Type("q");
  EXPECT_TRUE(r.Run());
  EXPECT_EQ(r.rig.Rows(2, 23, 3, 53), (std::vector<std::string>{
                                           "Tracking a Satellite by Slew & Wait.",
                                           "~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~",
                                           "Press   Q  to Abort",
                                           "",
                                           "        P  to switch Pip sounder ON",
                                           "",
                                           "        0  to De-energize motor windings",
                                           "",
                                           "        N  to slew to the Next valid prediction",
                                           "",
                                           "Current satellite information :",
                                           "",
                                           "Expected Time  Description",
                                           "~~~~~~~~~~~~~  ~~~~~~~~~~~",
                                           " 12h  0m  0s   Equal to the clock: taken at the st",
                                           "",
                                           " Next satellite prediction :",
                                           "",
                                           "     Time      Az  Al  Description",
                                           "     ~~~~      ~~  ~~  ~~~~~~~~~~~",
                                           " 12h  0m 30s  190  41  The next one, whose descr",
                                           "",
                                       }))
      << r.rig.Screen();
  struct Cell {
    int column, row, colour;
  } cells[] = {{3, 2, core::kRed},    {3, 4, core::kCyan},     {11, 4, core::kLightCyan}, {14, 4, core::kCyan},
               {11, 6, core::kLightCyan}, {14, 6, core::kCyan}, {11, 10, core::kLightCyan}, {3, 12, core::kGreen},
               {4, 16, core::kGreen}, {4, 18, core::kMagenta},  {4, 22, core::kMagenta}};
  for (const auto& c : cells) EXPECT_EQ(r.rig.Colour(c.column, c.row), c.colour) << c.column << "," << c.row;
  r.ExpectMountAt(30, 180);
  EXPECT_EQ(r.alt_motor().steps_up + r.alt_motor().steps_down, 0) << "already there";
  EXPECT_EQ(r.Tones(kTimeSignal).size(), 1u) << "the time signal, once";
  EXPECT_EQ(r.rig.sys.key, 'q');
}

TEST(SlewAndWait, MovingOnWithN) {
  struct Case {
    const char* what;
    const char* saw;
    std::vector<std::string> keys;  // with AfterSlews() between them
    double alt, az;  // where the mount ends
    bool ends_by_itself;
  } cases[] = {
      {"N needs a prediction strictly later than the clock: the one equal to it is passed by",
       "12 0 10 180 30 first\r\n12 0 0 20 50 equal to the clock\r\n12 1 0 190 40 last\r\n", {"N"}, 40, 190, false},
      {"N on the last prediction ends the run without a message",
       "12 0 10 180 30 first\r\n12 1 0 190 40 last\r\n", {"N", "N"}, 40, 190, true},
      {"N onto a prediction below the limit ends the run, though a later one is high enough",
       "12 0 10 180 30 first\r\n12 5 0 190 5 too low\r\n12 6 0 200 40 high enough\r\n", {"N"}, 30, 180, true},
      {"Q and any other key end the run", "12 0 10 180 30 first\r\n12 1 0 190 40 last\r\n", {"x"}, 30, 180, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SawRig r(c.saw, 12, 0, 0);
    for (std::size_t i = 0; i < c.keys.size(); ++i) {
      if (i > 0) r.AfterSlews();
      r.keys().Type(c.keys[i]);
    }
    EXPECT_EQ(r.Run(), c.ends_by_itself);
    r.ExpectMountAt(c.alt, c.az);
    if (!c.ends_by_itself) {
      EXPECT_EQ(r.Row(16), " 12h  1m  0s   last");
      EXPECT_EQ(r.Row(18), "") << "no next block on the last prediction";
      // Straight from the first point to the last: no step towards the one passed by.
      EXPECT_EQ(r.alt_motor().steps_up, 1000);
      EXPECT_EQ(r.alt_motor().steps_down, 0);
    }
  }
}

TEST(SlewAndWait, APredictionThatPassesDuringTheSlewIsSkippedWithoutAWait) {
  // 30 degrees of altitude take seconds; the second prediction has gone by then too.
  SawRig r(
      "12 0 1 180 60 gone during the slew\r\n"
      "12 0 2 180 50 gone as well\r\n"
      "12 2 0 190 40 waited for\r\n",
      12, 0, 0);
  r.AfterSlews();
  r.keys().Type("q");
  EXPECT_TRUE(r.Run()) << "the q is read on the wait screen of the third";
  EXPECT_EQ(r.Row(16), " 12h  2m  0s   waited for") << r.rig.Screen();
  r.ExpectMountAt(40, 190);
  EXPECT_EQ(r.alt_motor().steps_up, 3000) << "up to the first";
  EXPECT_EQ(r.alt_motor().steps_down, 2000) << "then down to the third, not to the second";
}

TEST(SlewAndWait, WindingsSwitchedOffStayOffAfterTheNextSlew) {
  SawRig r("12 0 10 180 30 first\r\n12 1 0 185 35 second\r\n12 2 0 186 35 third\r\n", 12, 0, 0);
  const std::uint8_t idle = drive::IdleByte(r.rig.sys);
  r.keys().Type("0N");
  EXPECT_FALSE(r.Run());
  EXPECT_TRUE(r.rig.sys.mount.motors_off);
  EXPECT_EQ(r.rig.fake.mount.data(), idle) << "off again before the wait screen";
  EXPECT_EQ(r.Row(8), "        0  to Energize motor windings");
  r.ExpectMountAt(35, 185);
  EXPECT_EQ(r.alt_motor().steps_up, 500) << "the slew itself ran energised";

  // 0 again: energised at the phases they were left in, and the next slew keeps them on.
  SawRig s("12 0 10 180 30 first\r\n12 1 0 185 35 second\r\n12 2 0 186 35 third\r\n", 12, 0, 0);
  s.keys().Type("00N");
  EXPECT_FALSE(s.Run());
  EXPECT_FALSE(s.rig.sys.mount.motors_off);
  EXPECT_EQ(s.rig.fake.mount.data(), drive::PhaseByte(s.rig.sys));
  EXPECT_EQ(s.Row(8), "        0  to De-energize motor windings");
}

TEST(SlewAndWait, PipsEachSecondAndATimeSignalAtTheExpectedTime) {
  // Switched on at 12:00:58.50: pips at :59 and :00, the minute tone right after the
  // second; switched off again, none; the time signal at 12:01:03.
  SawRig r("12 1 3 180 30 here\r\n", 12, 0, 58, 50);
  r.keys().Type("P");
  r.keys().Pause(2000);
  r.keys().Type("p");
  r.keys().Pause(4000);
  r.keys().Type("q");
  EXPECT_TRUE(r.Run());
  // Each tone with the clock as it began (seconds and hundredths past 12:00): the pips
  // on the new second, the minute tone after the pip, the time signal at the first
  // reading within 0.1 s of the expected time.
  std::vector<std::tuple<int, int, int>> tones;
  for (const auto& t : r.rig.fake.tone.tones)
    tones.emplace_back(t.hertz, t.milliseconds, (t.began.minute * 60 + t.began.second) * 100 + t.began.hundredths);
  EXPECT_EQ(tones, (std::vector<std::tuple<int, int, int>>{
                       {1046, 50, 5900}, {1046, 50, 6000}, {1975, 200, 6005}, {523, 500, 6290}}));
  EXPECT_EQ(r.Row(6), "        P  to switch Pip sounder ON");
  EXPECT_FALSE(r.run.pips.on);

  SawRig on("12 1 3 180 30 here\r\n", 12, 0, 58, 50);
  on.keys().Type("P");
  EXPECT_FALSE(on.Run());
  EXPECT_EQ(on.Row(6), "        P  to switch Pip sounder OFF");
}

TEST(SlewAndWait, NothingAheadAndHighEnough) {
  SawRig r("11 0 0 180 30 passed\r\n12 30 0 180 5 too low\r\n", 12, 0, 0);
  r.keys().Type("x");
  EXPECT_TRUE(r.Run());
  EXPECT_EQ(r.rig.Rows(8, 13, 3, 53), (std::vector<std::string>{
                                           "Do you want to track from this file? <Y>",
                                           "",
                                           "All satellites has either already passed or",
                                           "never gets above 10.00°, your Altitude low limit.",
                                           "Press any key to Abort",
                                           "",
                                       }))
      << r.rig.Screen();
  EXPECT_EQ(r.rig.Colour(3, 12), core::kYellow);
  EXPECT_EQ(r.Tones(kTimeSignal).size(), 1u) << "the error tone";
  EXPECT_EQ(r.alt_motor().steps_up + r.az_motor().steps_up, 0);

  // No file chosen: back at once.
  Rig rig;
  rig.WriteDataFiles();
  rig.PrepareDrive();
  rig.fake.terminal.Type("0\r");
  satellite::SlewAndWaitRun run;
  satellite::RunSlewAndWait(rig.sys, run);
  EXPECT_TRUE(rig.fake.terminal.Exhausted());
}

TEST(SlewAndWait, AListThroughMidnightIsServedInOrder) {
  const char* saw = "23 59 55 180 30 before midnight\r\n0 0 5 190 40 after midnight\r\n";
  {
    // Started before midnight: N takes the one after it, and its time signal sounds at
    // 00:00:05 on the clock that has gone round.
    SawRig r(saw, 23, 59, 50);
    r.keys().Type("N");
    r.AfterSlews(18000);
    r.keys().Type("q");
    EXPECT_TRUE(r.Run()) << r.rig.Screen();
    EXPECT_EQ(r.Row(16), "  0h  0m  5s   after midnight") << r.rig.Screen();
    r.ExpectMountAt(40, 190);
    EXPECT_EQ(r.Tones(kTimeSignal).size(), 1u);
    EXPECT_EQ(r.rig.sys.clock.hour, 0);
  }
  {
    // Started after midnight: the entry before it is yesterday's and has passed.
    SawRig r(saw, 0, 0, 1);
    r.AfterSlews(3000);
    r.keys().Type("q");
    EXPECT_TRUE(r.Run());
    EXPECT_EQ(r.Row(16), "  0h  0m  5s   after midnight") << r.rig.Screen();
    r.ExpectMountAt(40, 190);
  }
}

}  // namespace
}  // namespace altaz
