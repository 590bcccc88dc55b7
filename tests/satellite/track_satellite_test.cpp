// The satellite tracking run on the simulated mount with the fake clock: a whole pass in
// auto-tracking mode, a key pressed early with centring offsets, a stretch too fast for
// the mount, passes through midnight, the waiting keys and the refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "astro/text_formats.h"
#include "core/setup_files.h"
#include "drive/port_output.h"
#include "platform/terminal.h"
#include "satellite/track_satellite.h"
#include "support/harness.h"

namespace altaz {
namespace {

namespace key = platform::key;
using testing::KeysExhausted;
using testing::Rig;

constexpr double kStep = 0.01;          // degrees per half-step in the test setup
constexpr double kSecond = 1.0 / 3600;  // hours

// A straight pass: entries every 10 s from `start`, the azimuth growing 0.2 degrees and
// the altitude 0.1 degrees a second, so the interpolated position at any time is known
// without the program's help.
struct Pass {
  double start = 20 + 30 * kSecond;  // hours
  int entries = 10;
  double az0 = 170, az_rate = 0.2;   // degrees, degrees per second
  double alt0 = 35, alt_rate = 0.1;

  double Az(double t) const { return az0 + az_rate * (t - start) * 3600; }
  double Alt(double t) const { return alt0 + alt_rate * (t - start) * 3600; }
  double Time(int k) const { return start + 10 * k * kSecond; }
  double End() const { return Time(entries - 1); }
  // The file: a title, then hours minutes seconds azimuth altitude and a text column.
  std::string File() const {
    std::string s = "22 Dec 2026  TESTSAT\r\n";
    for (int k = 0; k < entries; ++k) {
      const double t = std::fmod(Time(k) + 24, 24.0);
      const int whole = static_cast<int>(std::lround(t * 3600));
      char line[96];
      std::snprintf(line, sizeof line, "%d %d %d %.4f %.4f  info%d\r\n", whole / 3600, whole / 60 % 60, whole % 60,
                    std::fmod(Az(Time(k)), 360.0), Alt(Time(k)), k);
      s += line;
    }
    return s;
  }
};

struct RunRig {
  explicit RunRig(const Pass& p, int hour = 20, int minute = 0, int second = 0) : pass(p) {
    rig.WriteDataFiles();
    rig.PrepareDrive();
    // The windings on where the motors stand, so the simulated mount knows their phases.
    drive::Energise(rig.sys);
    rig.sys.mount.motors_off = false;
    rig.sys.platform.clock.SetTime(hour, minute, second, 0);
    rig.fake.dir.Write("SATTEST.TXT", pass.File());
    rig.fake.terminal.Type("1\ry");  // the file, and yes to tracking it
  }
  // The clock's time of day in hours as the run saw it at its last clock refresh, on
  // the pass's scale (after midnight it goes on past 24).
  double Clock() const {
    const double t = rig.sys.clock.local_time;
    return t < pass.start - 12 ? t + 24 : t;
  }
  std::string Row(int row) const { return rig.Text(row, 3, 53); }
  bool Tracking() const { return Row(4).rfind("Busy tracking from file ", 0) == 0; }
  bool Waiting() const { return Row(5).rfind("Satellite predicted to appear here @", 0) == 0; }
  bool WaitingAhead() const { return Row(4) == "Satellite exceeded your mount speed capabilities."; }
  // Where the motors truly are: the start position plus the steps the mount received.
  double MotorAlt() const { return 30 + rig.fake.mount.high().position * kStep; }
  double MotorAz() const { return 180 + rig.fake.mount.low().position * kStep; }

  // At every pass of the tracking loop (its one key test, after the step): the motors
  // against the pass at the corrected time plus the centring offsets.
  void WatchTracking() {
    KeepWaiting();
    rig.fake.terminal.on_key_test = [this] {
      if (at_key_test) at_key_test();
      if (!Tracking() || !judging) return;
      const double t = Clock() - run.time_offset;
      if (t > pass.End()) return;
      if (first_tracked < 0) first_tracked = Clock();
      ++passes;
      max_alt_error = std::max(max_alt_error, std::fabs(MotorAlt() - (pass.Alt(t) + alt_offset)));
      max_az_error = std::max(max_az_error, std::fabs(MotorAz() - (pass.Az(t) + az_offset)));
    };
  }
  // The observer waits as long as a pass needs (the fake keyboard otherwise gives up
  // after 20 s without a key), but not for ever.
  void KeepWaiting() { rig.fake.terminal.idle_poll_limit = 1'000'000; }
  // Keys for the waiting screen, typed once it shows (a slew drops keys typed ahead).
  void TypeWhenWaiting(const std::string& keys) {
    at_key_test = [this, keys, typed = false]() mutable {
      if (!typed && Waiting()) {
        rig.fake.terminal.Type(keys);
        typed = true;
      }
    };
  }
  bool Run() {
    try {
      satellite::TrackSatellite(rig.sys, run, format);
      return true;
    } catch (const KeysExhausted&) {
      return false;
    }
  }
  std::vector<int> Tones() const {
    std::vector<int> hz;
    for (const auto& t : rig.fake.tone.tones) hz.push_back(t.hertz);
    return hz;
  }
  void ExpectFollowed(int min_passes) const {
    EXPECT_GE(passes, min_passes);
    EXPECT_LE(max_alt_error, 2 * kStep) << "altitude";
    EXPECT_LE(max_az_error, 2 * kStep) << "azimuth";
    EXPECT_EQ(rig.fake.mount.high().lost_steps + rig.fake.mount.low().lost_steps, 0);
    // The counted position is the true one, to within the half-step a target may lie
    // between steps.
    EXPECT_LE(std::fabs(MotorAlt() - rig.sys.mount.alt.position), kStep / 2 + 1e-9);
    EXPECT_LE(std::fabs(MotorAz() - rig.sys.mount.az.position), kStep / 2 + 1e-9);
  }

  Pass pass;
  Rig rig;
  satellite::TrackingRun run;
  satellite::PredictionFormat format = satellite::PredictionFormat::kSat;
  std::function<void()> at_key_test;
  double alt_offset = 0, az_offset = 0;
  bool judging = true;  // the motors are judged at this pass
  int passes = 0;
  double first_tracked = -1;
  double max_alt_error = 0, max_az_error = 0;
};

TEST(TrackSatellite, AutoTrackingFollowsAWholePassFromThePredictedTime) {
  RunRig r{Pass{}};
  r.TypeWhenWaiting("A");
  r.rig.sys.drive.cable_snag = 1;
  r.WatchTracking();
  ASSERT_TRUE(r.Run()) << r.rig.Screen();

  r.ExpectFollowed(5000);
  EXPECT_GE(r.first_tracked, r.pass.start) << "not before the predicted time";
  EXPECT_LT(r.first_tracked, r.pass.start + kSecond) << "at the predicted time";
  EXPECT_EQ(r.run.time_offset, 0);
  EXPECT_EQ(r.Row(4), "Busy tracking from file SATTEST.TXT");
  EXPECT_EQ(r.Row(5), "22 Dec 2026  TESTSAT");
  EXPECT_EQ(r.Row(6), "Tracking (if on time) will stop @ 20h  2m  0s");
  EXPECT_EQ(r.Row(8), "Press  Arrow Keys to Centre - Q to Abort");
  EXPECT_EQ(r.Row(10), "Satellite is running  0h  0m  0s late");
  EXPECT_EQ(r.Row(12), "        Next prediction file entry:");
  EXPECT_EQ(r.Row(14), "    Time       Azm     Alt    Tim  Mag  Rnge Phs");
  EXPECT_EQ(r.Row(15), "    ~~~~       ~~~     ~~~    ~~~  ~~~  ~~~~ ~~~");
  EXPECT_EQ(r.Row(16), " 20h  2m  0s  188.00  44.00   info9");
  // The time signal as the entry came, then two tones at the end of the pass.
  EXPECT_EQ(r.Tones(), (std::vector<int>{523, 523, 523}));
  EXPECT_NEAR(r.rig.sys.mount.az.position, r.pass.Az(r.pass.End()), 0.03);
  EXPECT_EQ(r.rig.sys.drive.cable_snag, 1) << "restored when the run ends";
  EXPECT_NEAR(std::stod(r.rig.fake.dir.Read("POSITION.DAT")), r.rig.sys.mount.alt.position, 1e-9) << "saved at the end";
}

// The key 5 s before the entry's time: the satellite runs 5 s early and the mount follows
// the pass 5 s ahead of the file; three Up arrows with 10 steps a key lower it 0.3 degrees.
TEST(TrackSatellite, KeyPressedEarlyGivesTheOffsetAndArrowsCentre) {
  RunRig r{Pass{}};
  r.rig.sys.drive.steps_per_key = 10;
  bool centred = false, arrows = false;
  const std::string offsets = "   0\u00B0  0'  0\"   -  0\u00B0 18'  0\"";
  r.at_key_test = [&] {
    if (!centred && r.Waiting() && r.Clock() >= r.pass.start - 5 * kSecond) {
      r.rig.fake.terminal.Type("x");
      centred = true;
    }
    if (!arrows && r.Tracking() && r.Clock() >= r.pass.start + 20 * kSecond) {
      for (int i = 0; i < 3; ++i) r.rig.fake.terminal.PressExtended(key::kUp);
      arrows = true;
      r.judging = false;  // the keys are read one a pass: judged again once the last is
    }
    if (arrows && !r.judging && r.Row(21) == offsets) {
      r.alt_offset = -0.3;
      r.judging = true;
    }
  };
  r.WatchTracking();
  ASSERT_TRUE(r.Run()) << r.rig.Screen();

  EXPECT_NEAR(r.run.time_offset * 3600, -5, 0.011);
  EXPECT_EQ(r.Row(10), "Satellite is running  0h  0m  5s early");
  EXPECT_EQ(r.alt_offset, -0.3);
  EXPECT_EQ(r.Row(20), "   ~~~~~~~~~~      ~~~~~~~~~~");
  EXPECT_EQ(r.Row(21), offsets);
  for (int row : {19, 20, 21}) EXPECT_EQ(r.rig.Colour(4, row), core::kCyan) << "row " << row;
  r.ExpectFollowed(5000);
  EXPECT_NEAR(r.rig.sys.mount.alt.position, r.pass.Alt(r.pass.End()) - 0.3, 0.02);
  EXPECT_EQ(r.Tones(), (std::vector<int>{523, 523})) << "no time signal: the key came first";
}

// From entry 4 to 5 the pass climbs 3 degrees a second against the mount's 2: the run
// skips to entry 6, slews there, sounds two minute tones and waits; it resumes by itself
// at entry 6's time corrected by the offset (the satellite runs 5 s early).
TEST(TrackSatellite, AStretchTooFastSlewsAheadAndResumesAtTheCorrectedTime) {
  Pass p;
  RunRig r{p};
  r.rig.sys.drive.alt.rate = 2;
  r.rig.sys.drive.az.rate = 2;
  r.rig.sys.drive.fudge_factor = 1;
  std::string file = "22 Dec 2026  FASTSAT\r\n";
  const double alts[] = {35, 36, 37, 38, 68, 69, 70, 71, 72, 73};
  for (int k = 0; k < 10; ++k)
    file += "20 " + std::to_string((30 + 10 * k) / 60) + " " + std::to_string((30 + 10 * k) % 60) + " " +
            std::to_string(170 + 2 * k) + " " + std::to_string(alts[k]) + "\r\n";
  r.rig.fake.dir.Write("SATTEST.TXT", file);

  bool centred = false;
  std::vector<std::string> ahead_screen;
  double resumed = -1;
  r.KeepWaiting();
  r.rig.fake.terminal.on_key_test = [&] {
    if (!centred && r.Waiting() && r.Clock() >= p.start - 5 * kSecond) {
      r.rig.fake.terminal.Type("x");
      centred = true;
    }
    if (r.WaitingAhead() && ahead_screen.empty()) ahead_screen = r.rig.Rows(4, 9, 3, 53);
    if (!ahead_screen.empty() && resumed < 0 && r.Tracking()) resumed = r.Clock();
  };
  ASSERT_TRUE(r.Run()) << r.rig.Screen();

  const double entry6 = p.Time(5);
  const double offset = r.run.time_offset;
  EXPECT_NEAR(offset * 3600, -5, 0.011);
  std::vector<std::string> want = {
      "Satellite exceeded your mount speed capabilities.",
      "Mount was slewed ahead - now waiting for satellite.",
      "",  // the line above fills the window's width: the cursor has wrapped already
      "Tracking will resume Automatically at 20h  1m 15s",
      "",
      "Press Q to Abort.",
  };
  EXPECT_EQ(ahead_screen, want);
  // Resumed when the corrected clock reached entry 6, after the tone.
  EXPECT_GE(resumed, entry6 + offset);
  EXPECT_LT(resumed, entry6 + offset + 0.6 * kSecond);
  EXPECT_EQ(r.Tones(), (std::vector<int>{1975, 1975, 523, 523, 523}));
  EXPECT_NEAR(r.rig.sys.mount.alt.position, 73, 0.02);
  EXPECT_EQ(r.rig.fake.mount.high().lost_steps + r.rig.fake.mount.low().lost_steps, 0);
}

// A slew ahead that outlasts its entry on the corrected clock: the satellite runs 5 s
// early; entry 6 is 2 s after entry 4 and the slow azimuth slew there takes about 4 s, so
// by the satellite's own time entry 6 has passed when the mount arrives (the clock as it
// stands would still put it ahead). The run moves on to entry 7 and waits for that.
TEST(TrackSatellite, ASlewAheadThatOutlastsItsEntryMovesOnByTheCorrectedClock) {
  RunRig r{Pass{}};
  auto& d = r.rig.sys.drive;
  d.alt.rate = 0.5;  // 1 deg/s from entry 4 to 5 is too fast
  d.az.rate = 10;
  d.fudge_factor = 1;
  d.az.slew_delay = 50;  // 5 ms a step
  struct Entry {
    int s;  // seconds after 20:00:00
    double az, alt;
  } entries[] = {{30, 170, 35},   {40, 172, 35.5}, {50, 174, 36}, {60, 176, 36.5}, {61, 176.2, 37.5},
                 {62, 184.2, 37.8}, {70, 186, 38},  {80, 188, 38.5}, {90, 190, 39}};
  std::string file = "22 Dec 2026  SLOWSLEW\r\n";
  for (const auto& e : entries)
    file += "20 " + std::to_string(e.s / 60) + " " + std::to_string(e.s % 60) + " " + std::to_string(e.az) + " " +
            std::to_string(e.alt) + "\r\n";
  r.rig.fake.dir.Write("SATTEST.TXT", file);
  r.KeepWaiting();
  bool centred = false;
  std::vector<std::string> ahead_screen;
  r.rig.fake.terminal.on_key_test = [&] {
    if (!centred && r.Waiting() && r.Clock() >= r.pass.start - 5 * kSecond) {
      r.rig.fake.terminal.Type("x");
      centred = true;
    }
    if (r.WaitingAhead() && ahead_screen.empty()) ahead_screen = r.rig.Rows(4, 9, 3, 53);
  };
  ASSERT_TRUE(r.Run()) << r.rig.Screen();
  ASSERT_EQ(ahead_screen.size(), 6u);
  EXPECT_EQ(ahead_screen[3], "Tracking will resume Automatically at 20h  1m  5s") << "entry 7, 5 s early";
  EXPECT_EQ(r.Tones(), (std::vector<int>{1975, 1975, 523, 523, 523})) << "resumed, and tracked to the end";
  EXPECT_EQ(r.rig.fake.mount.high().lost_steps + r.rig.fake.mount.low().lost_steps, 0);
}

// A pass that takes long (here the clock jumps 25 s during one pass): the next pass moves
// the window on as far as the clock has gone, so the interpolation always lies inside it.
TEST(TrackSatellite, TheWindowKeepsUpWithALongPass) {
  RunRig r{Pass{}};
  r.TypeWhenWaiting("A");
  r.KeepWaiting();
  bool jumped = false;
  int judged = 0, outside = 0;
  r.rig.fake.terminal.on_key_test = [&] {
    r.at_key_test();
    if (!r.Tracking()) return;
    const auto& run = r.run;
    const double t = r.Clock() - run.time_offset;  // the time of this pass's interpolation
    ++judged;
    if (t < run.pass.entries[run.window.first].time || t > run.pass.entries[run.window.last].time) ++outside;
    if (!jumped && t > r.pass.start + 15 * kSecond) {
      r.rig.fake.clock.Advance(25'000'000'000);
      jumped = true;
    }
  };
  ASSERT_TRUE(r.Run()) << r.rig.Screen();
  EXPECT_TRUE(jumped);
  EXPECT_GT(judged, 1000);
  EXPECT_EQ(outside, 0);
  EXPECT_NEAR(r.rig.sys.mount.az.position, r.pass.Az(r.pass.End()), 0.03);
}

// A pass from 23:59:30 to 00:00:30, the run started before midnight and after it.
TEST(TrackSatellite, PassesThroughMidnight) {
  Pass p;
  p.start = 23 + 59.5 / 60;
  p.entries = 7;
  struct Case {
    int hour, minute, second;
    double first_entry;  // the first entry still to come when the run starts
  } cases[] = {{23, 59, 0, p.start}, {0, 0, 5, p.Time(4)}};
  for (const auto& c : cases) {
    RunRig r{p, c.hour, c.minute, c.second};
    r.TypeWhenWaiting("A");
    r.WatchTracking();
    ASSERT_TRUE(r.Run()) << r.rig.Screen();
    r.ExpectFollowed(2000);
    EXPECT_GE(r.first_tracked, c.first_entry) << c.hour;
    EXPECT_LT(r.first_tracked, c.first_entry + kSecond) << c.hour;
    EXPECT_EQ(r.Row(6), "Tracking (if on time) will stop @  0h  0m 30s") << "a time of day";
    EXPECT_EQ(r.Tones(), (std::vector<int>{523, 523, 523})) << c.hour;
    EXPECT_NEAR(r.rig.sys.mount.alt.position, p.Alt(p.End()), 0.02) << c.hour;
  }
}

// A TrakStar pass carries no extra columns: the tracking screen leaves them out.
TEST(TrackSatellite, TrakStarPassesShowNoInfoColumns) {
  Pass p;
  p.entries = 5;
  RunRig r{p};
  std::string file;
  for (int k = 0; k < 5; ++k) {
    char line[64];
    std::snprintf(line, sizeof line, "Dec 22 2026  20:00:%02d SYD %10.4f%9.4f\r\n", 30 + 10 * k, p.Az(p.Time(k)),
                  p.Alt(p.Time(k)));
    file += line;
  }
  r.rig.fake.dir.Write("VOBTEST.TXT", file + "\r\n");
  r.format = satellite::PredictionFormat::kVob;
  r.TypeWhenWaiting("A");
  r.WatchTracking();
  ASSERT_TRUE(r.Run()) << r.rig.Screen();
  r.ExpectFollowed(2000);
  EXPECT_EQ(r.Row(5), "Dec 22 2026");
  EXPECT_EQ(r.Row(14), "    Time       Azm     Alt");
  EXPECT_EQ(r.Row(15), "    ~~~~       ~~~     ~~~");
  EXPECT_EQ(r.Row(16), " 20h  1m 10s  178.00  39.00");
}

TEST(TrackSatellite, WaitingScreenAndItsKeys) {
  RunRig r{Pass{}};
  r.TypeWhenWaiting("P0");
  r.rig.fake.terminal.on_key_test = [&r] { r.at_key_test(); };
  EXPECT_FALSE(r.Run());  // left waiting
  std::vector<std::string> want = {
      "22 Dec 2026  TESTSAT",
      "Satellite predicted to appear here @ 20h  0m 30s",
      "",
      "Press   Q  to Abort",
      "",
      "        P  to switch Pip sounder OFF",
      "",
      "        0  to Energize motor windings",
      "",
      "        N  to slew to the Next valid prediction",
      "",
      "        A  to switch Auto-Tracking-Mode ON",
      "           ie. to Start tracking at the pred. time",
      "",
      "Any Other  to start Tracking when the satellite is",
      "           seen, centred in the telescope field",
  };
  EXPECT_EQ(r.rig.Rows(4, 19, 3, 53), want) << r.rig.Screen();
  EXPECT_EQ(r.Row(2), "Tracking a Satellite.");
  EXPECT_EQ(r.rig.Colour(3, 2), core::kRed);
  EXPECT_EQ(r.rig.Colour(3, 7), core::kCyan);
  EXPECT_EQ(r.rig.Colour(11, 7), core::kLightCyan) << "the Q";
  EXPECT_TRUE(r.run.pips.on);
  EXPECT_TRUE(r.rig.sys.mount.motors_off);
  EXPECT_EQ(r.rig.fake.mount.data(), 0x00);
  // Pips each second while waiting, with the minute tone at 20:00:00... the clock started
  // there, so only second pips.
  int pips = 0;
  for (const auto& t : r.rig.fake.tone.tones) pips += t.hertz == 1046 && t.milliseconds == 50;
  EXPECT_GE(pips, 15);

  // N moves on to the next entry still to come and slews there; Q ends the run.
  RunRig n{Pass{}};
  n.rig.fake.terminal.on_key_test = [&n, step = 0]() mutable {
    if (!n.Waiting()) return;
    if (step == 0) n.rig.fake.terminal.Type("N"), step = 1;
    if (step == 1 && n.Row(5).find("40s") != std::string::npos) n.rig.fake.terminal.Type("q"), step = 2;
  };
  ASSERT_TRUE(n.Run());
  EXPECT_NEAR(n.rig.sys.mount.alt.position, 36, kStep / 2 + 1e-9);
  EXPECT_NEAR(n.rig.sys.mount.az.position, 172, kStep / 2 + 1e-9);
  EXPECT_EQ(n.rig.sys.key, 'q');
  EXPECT_EQ(n.Row(5), "Satellite predicted to appear here @ 20h  0m 40s");
}

TEST(TrackSatellite, RefusesWithoutMeasuredSpeedsOrAnEntryToCome) {
  RunRig speeds{Pass{}};
  speeds.rig.sys.drive.az.rate = 0;
  speeds.rig.sys.drive.fudge_factor = -1;
  speeds.rig.fake.terminal.Type("\r");  // the key after the message; the file keys are left
  const std::size_t writes = speeds.rig.fake.mount.writes().size();
  EXPECT_TRUE(speeds.Run());
  std::vector<std::string> want = {
      "The run needs the speeds your mount can track at:",
      "  Azimuth track speed is 0.0000\xC2\xB0/s.",
      "  Fudge factor is -1.00.",
      "",
      "Item C of the Mount Calibration menu measures",
      "them (Measure the Track Parameters of your drive).",
      "",
      "Press any key to return",
  };
  EXPECT_EQ(speeds.rig.Rows(4, 11, 3, 53), want) << speeds.rig.Screen();
  EXPECT_EQ(speeds.rig.fake.mount.writes().size(), writes) << "nothing moved";

  RunRig late{Pass{}, 21, 0, 0};  // an hour after the pass
  late.rig.fake.terminal.Type(" ");
  EXPECT_TRUE(late.Run());
  const std::string screen = late.rig.Screen();
  EXPECT_NE(screen.find("Prediction times already passed today or satellite"), std::string::npos) << screen;
  EXPECT_NE(screen.find("never gets above 10.00\xC2\xB0, your Altitude low limit."), std::string::npos) << screen;
  EXPECT_NE(screen.find("Press any key to Abort"), std::string::npos) << screen;
}

}  // namespace
}  // namespace altaz
