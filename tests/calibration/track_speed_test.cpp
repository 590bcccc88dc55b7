// The track speed measurement on the simulated mount and the fake clock: the timed moves
// and the speeds shown, the recorded azimuth that must not turn the altitude move into
// a full circle, midnight, the unmeasurable cases, and the fudge factor.
#include <gtest/gtest.h>

#include "calibration/track_speed.h"
#include "drive/port_output.h"
#include "platform/terminal.h"
#include "support/harness.h"

namespace altaz {
namespace {

using testing::Rig;
namespace key = platform::key;

// 0.01 degree steps at 50 units (5 ms) on both axes: from a low limit of 10, 8000
// altitude steps take 40 s; 180 degrees of azimuth, 18000 steps, take 90 s.
struct TrackRig {
  TrackRig() {
    rig.WriteDataFiles();
    rig.PrepareDrive();
    auto& d = rig.sys.drive;
    // Equal delays give both axes the same speed, so the tests can expect 2.0 from each: 80
    // degrees in 40 s and 180 degrees in 90 s.
    d.alt.track_delay = d.az.track_delay = 50;
    d.alt_low_limit = 10;
    d.fudge_factor = 1;
  }
  testing::FakeTerminal& keys() { return rig.fake.terminal; }
  // The whole script is queued before the call, because the measurement reads its keys while it
  // runs. A key left over fails the test here; a read past the end throws KeysExhausted, so the
  // script must match the prompts exactly.
  void Run(const std::string& keys_typed) {
    keys().Type(keys_typed);
    calibration::MeasureTrackParameters(rig.sys);
    EXPECT_TRUE(keys().Exhausted());
  }
  // The screen row that starts with `text`, 0 when there is none.
  int RowStarting(const std::string& text) const {
    // Rows count from 1, which leaves 0 free for "not found". The rfind from position 0 can match
    // only at the start of the row, so leading blanks in `text` matter.
    for (int r = 1; r <= 25; ++r)
      if (rig.Text(r, 1, 80).rfind(text, 0) == 0) return r;
    return 0;
  }
  Rig rig;
};

TEST(MeasureTrackParameters, SpeedsFromTheTimedMoves) {
  TrackRig t;
  t.rig.sys.mount.az.position = 270;  // a recorded azimuth beyond 180 must not add a turn
  // The recorded altitude must not shorten the move: from 55 to 90 would be 3500 steps, but the
  // count expected below is the 8000 from the low limit of 10.
  t.rig.sys.mount.alt.position = 55;
  // The space continues from the positioning screen, the x answers "Press any key when ready", and
  // Enter alone answers the fudge factor prompt.
  t.Run(" x\r");
  auto& d = t.rig.sys.drive;
  // The clock's times of day are hours: the seconds they give are exact to about 1e-12.
  EXPECT_NEAR(d.alt.rate, 2.0, 1e-9);
  EXPECT_NEAR(d.az.rate, 2.0, 1e-9);
  EXPECT_EQ(d.fudge_factor, 1) << "an empty answer keeps it";
  EXPECT_EQ(t.rig.fake.mount.high().steps_up, 8000);
  EXPECT_EQ(t.rig.fake.mount.high().steps_down, 0);
  // 180 degrees at 0.01 a step. An azimuth turn made during the altitude move would add to this
  // count, which covers the whole run.
  EXPECT_EQ(t.rig.fake.mount.low().steps_up, 18000) << "the azimuth moved only in its own measurement";
  EXPECT_EQ(t.rig.fake.mount.low().steps_down, 0);
  EXPECT_EQ(t.rig.sys.mount.alt.position, 90);
  // 18000 steps up that end at 180 were counted from 0. Counted on from the recorded 270 they
  // would have ended at 450, which is 90 on the circle.
  EXPECT_EQ(t.rig.sys.mount.az.position, 180);
  EXPECT_FALSE(t.rig.sys.mount.motors_off);

  int row = t.RowStarting("Altitude Angular Speed");
  // The checks below reach from row - 7 to row + 15, so a text that was not found must end the
  // test here.
  ASSERT_GT(row, 0) << t.rig.Screen();
  // The times follow from the speed: 90 / 2 = 45 s and 360 / 2 = 180 s.
  std::vector<std::string> want = {
      "Altitude Angular Speed =  2.000 degrees/sec.  Equ of  45.00 sec to do 90°",
      "",
      "Azimuth  Angular Speed =  2.000 degrees/sec.  Equ of 180.00 sec to do 360°",
      "",
      "In an ideal world, we would have stopped here.  However, practice has",
      "shown that due to running both axis simultaneously, computational overhead,,",
      "etc. your mount will not be able to make this speed when actually tracking.",
      "We thus require a \"Fudge Factor\" to compensate for this.  This factor is",
      "best refined by observational experience by noting which passes your",
      "drive cannot keep up with.",
      "",
      "It is recommended to start with a fudge factor value of 1, which represents",
      "an ideal system and then gradually lower this number with experience.",
      "",
      "Input Fudge factor (between 0.1 and 1)",
      "NB: Always include a leading decimal zero - <1.00>",
  };
  EXPECT_EQ(t.rig.Rows(row, row + 15), want) << t.rig.Screen();
  // Colour takes the column first and then the row, while Text takes the row first.
  EXPECT_EQ(t.rig.Colour(1, row), core::kYellow);
  EXPECT_EQ(t.rig.Colour(1, row + 4), core::kGreen);
  EXPECT_EQ(t.rig.Colour(1, row + 15), core::kLightGreen);
  // The prompt up to "zero" fills columns 1 to 41, so column 42 is the blank where the colour
  // changes back from light green.
  EXPECT_EQ(t.rig.Colour(42, row + 15), core::kGreen) << "\" - <\"";
  std::vector<std::string> ready = {"", "The Altitude axis will first move to the Zenith and the Azimuth",
                                    "axis through 180 degrees.  The time taken for each will be measured",
                                    "and their angular speeds calculated.", "", "Press any key when ready - Q to Abort"};
  // These six rows end two above the altitude result; the row between them is not compared.
  EXPECT_EQ(t.rig.Rows(row - 7, row - 2), ready);
}

// Passes writes on to the simulated mount, noting for each whether the terminal was
// showing `text` when it came.
class ScreenWatchingPort : public platform::PortBus {
 public:
  // Both arguments are kept as references, so the mount and the terminal must outlive this port.
  ScreenWatchingPort(platform::PortBus& inner, const testing::FakeTerminal& terminal) : inner_(inner), terminal_(terminal) {}
  void WriteData(int address, std::uint8_t value) override {
    // The screen is turned into text only when a new one has been presented. With at least 26000
    // steps in a run, nearly all writes can search the text already held.
    if (terminal_.presents != seen_presents_) {
      seen_presents_ = terminal_.presents;
      shown_.clear();
      // The rows are joined with no separator, and what counts is the picture last presented, not
      // text written to the console but not yet shown.
      for (int r = 1; r <= platform::kScreenRows; ++r)
        for (int c = 1; c <= platform::kScreenColumns; ++c) shown_ += static_cast<char>(terminal_.presented.at(c, r).ch);
    }
    for (auto& [text, count] : writes_showing)
      if (shown_.find(text) != std::string::npos) ++count;
    // Counting comes before the write is passed on, so the screen examined is the one that stood
    // when the step was asked for.
    inner_.WriteData(address, value);
  }
  std::uint8_t ReadData(int address) override { return inner_.ReadData(address); }
  std::uint8_t ReadControl(int address) override { return inner_.ReadControl(address); }
  void WriteControl(int address, std::uint8_t value) override { inner_.WriteControl(address, value); }
  std::vector<std::pair<std::string, long>> writes_showing;

 private:
  platform::PortBus& inner_;
  const testing::FakeTerminal& terminal_;
  // No count of presents is -1, so the first write takes the screen even when nothing has been
  // presented yet.
  int seen_presents_ = -1;
  std::string shown_;
};

TEST(MeasureTrackParameters, EachMoveIsMadeWithItsTextOnTheScreen) {
  // The parts are put together by hand here because the watching port has to sit between the
  // program and the simulated mount. Each object holds references to earlier ones, so this order
  // of declaration also keeps them alive long enough.
  testing::FakePlatform fake;
  ScreenWatchingPort port{fake.mount, fake.terminal};
  platform::Platform platform{fake.terminal, fake.clock, fake.tone, port, fake.files};
  System sys{platform};
  testing::WriteDataFiles(fake.dir);
  testing::PrepareDrive(sys);
  sys.drive.alt.track_delay = sys.drive.az.track_delay = 50;
  sys.drive.alt_low_limit = 10;
  port.writes_showing = {{"Busy measuring Altitude angular speed", 0}, {"Busy measuring Azimuth  angular speed", 0}};
  fake.terminal.Type(" x\r");
  calibration::MeasureTrackParameters(sys);
  // A step is one write to the data port, so 8000 steps need at least 8000 writes under this text.
  // Further writes while it is shown do no harm, hence no exact count.
  EXPECT_GE(port.writes_showing[0].second, 8000) << "the altitude move's steps";
  EXPECT_GE(port.writes_showing[1].second, 18000) << "the azimuth move's steps";
}

TEST(MeasureTrackParameters, AMoveAcrossMidnightIsTimedOnTheNextDay) {
  TrackRig t;
  // An altitude move of 40 s begun at 23:59:50 ends at 00:00:30. Subtracting the times of day
  // gives -86360 s; only with the 86400 s of a day added is it 40 s and the speed 2.0.
  t.rig.fake.clock.SetTime(23, 59, 50, 0);
  t.Run(" x\r");
  EXPECT_NEAR(t.rig.sys.drive.alt.rate, 2.0, 1e-9);
  EXPECT_NEAR(t.rig.sys.drive.az.rate, 2.0, 1e-9);
}

TEST(MeasureTrackParameters, WhatCannotBeMeasuredKeepsTheOldSpeed) {
  struct Case {
    const char* what;
    double low_limit;
    int alt_track, az_track;
    const char* alt_line;
    const char* az_line;
    double alt_rate, az_rate;
  } cases[] = {
      {"a low limit of 90", 90, 50, 50,
       "Altitude speed not measured: a low limit of 90 or more leaves no angle.",
       "Azimuth  Angular Speed =  2.000 degrees/sec.  Equ of 180.00 sec to do 360°", 0.5, 2.0},
      {"a low limit above 90", 95, 50, 50,
       "Altitude speed not measured: a low limit of 90 or more leaves no angle.",
       "Azimuth  Angular Speed =  2.000 degrees/sec.  Equ of 180.00 sec to do 360°", 0.5, 2.0},
      // No delays and a clock that stands still while the steps are made: no time passes.
      {"moves that take no time", 10, 0, 0, "Altitude speed not measured: the move took no measurable time.",
       "Azimuth speed not measured: the move took no measurable time.", 0.5, 0.4},
  };
  for (const auto& c : cases) {
    // A new rig for each case, so that no speed, screen row or key is carried over from the one
    // before.
    TrackRig t;
    auto& d = t.rig.sys.drive;
    d.alt_low_limit = c.low_limit;
    d.alt.track_delay = c.alt_track;
    d.az.track_delay = c.az_track;
    // The two old speeds differ from each other and from the measurable 2.0, so a kept value
    // cannot be mistaken for a new one or for the other axis.
    d.alt.rate = 0.5, d.az.rate = 0.4;
    t.Run(" x\r");
    EXPECT_NEAR(d.alt.rate, c.alt_rate, 1e-9) << c.what;
    EXPECT_NEAR(d.az.rate, c.az_rate, 1e-9) << c.what;
    // Both altitude refusals begin with these words; which of the two was given is decided by the
    // full comparison below.
    int row = t.RowStarting("Altitude speed not measured");
    ASSERT_GT(row, 0) << c.what << "\n" << t.rig.Screen();
    EXPECT_EQ(t.rig.Text(row, 1, 80), c.alt_line) << c.what;
    // The azimuth line stands two rows down whether or not the altitude could be measured: one
    // failed axis does not stop the other.
    EXPECT_EQ(t.rig.Text(row + 2, 1, 80), c.az_line) << c.what;
    EXPECT_EQ(t.rig.Colour(1, row), core::kLightRed) << c.what;
  }
}

TEST(MeasureTrackParameters, PositioningKeysAndTheWaysOut) {
  struct Case {
    const char* what;
    // A std::string, not a char pointer, because an arrow key is a zero byte and a second code.
    // The arrows case gives its length, 16: seven pairs, x and q. Without it the text would end at
    // its first zero.
    std::string keys;
    long alt_up, alt_down, az_up, az_down;
    bool measured;
    bool fudge_asked;
  } cases[] = {
      {"Q leaves at once", "q", 0, 0, 0, 0, false, false},
      {"Q at the ready prompt", " Q", 0, 0, 0, 0, false, false},
      {"F skips to the fudge factor", "F\r", 0, 0, 0, 0, false, true},
      {"arrows step at the track speed", std::string("\0H\0H\0P\0M\0K\0K\0Kxq", 16), 2, 1, 1, 3, false, false},
  };
  for (const auto& c : cases) {
    TrackRig t;
    drive::Energise(t.rig.sys);
    // A marker value: no way through these cases completes a measurement, so it must come out
    // unchanged.
    t.rig.sys.drive.alt.rate = 0.5;
    t.Run(c.keys);
    const auto& alt = t.rig.fake.mount.high();
    const auto& az = t.rig.fake.mount.low();
    // In the arrows case H, H, P, M, K, K, K give 2 up and 1 down in altitude, 1 up and 3 down in
    // azimuth: one step for each press, and none for the x.
    EXPECT_EQ(alt.steps_up, c.alt_up) << c.what;
    EXPECT_EQ(alt.steps_down, c.alt_down) << c.what;
    EXPECT_EQ(az.steps_up, c.az_up) << c.what;
    EXPECT_EQ(az.steps_down, c.az_down) << c.what;
    EXPECT_EQ(t.rig.sys.drive.alt.rate, 0.5) << c.what;
    EXPECT_EQ(t.RowStarting("In an ideal world") > 0, c.fudge_asked) << c.what;
    if (c.fudge_asked) {
      EXPECT_GT(t.RowStarting(" Spacebar  to Continue"), 0) << "written under the positioning screen";
    }
  }
}

TEST(MeasureTrackParameters, TheOpeningScreenAndZeroForTheWindings) {
  TrackRig t;
  drive::Energise(t.rig.sys);
  // The motors start as switched on, so that the flag and the port byte checked below can only
  // have been cleared by the "0" key.
  t.rig.sys.mount.motors_off = false;
  t.keys().Type("0");
  // After "0" the screen waits for another key. The exception from the empty queue ends the call
  // there, with the opening screen still standing for the comparison.
  EXPECT_THROW(calibration::MeasureTrackParameters(t.rig.sys), testing::KeysExhausted);
  EXPECT_TRUE(t.rig.sys.mount.motors_off);
  EXPECT_EQ(t.rig.fake.mount.data(), 0x00);
  EXPECT_FALSE(t.rig.sys.mount.slew_mode);
  std::vector<std::string> want = {
      "Measure the Track speed parameters",
      "~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~",
      "In order to determine the ability of your telescope mount setup to",
      "follow high elevation satellite passes, the track speeds needs to",
      "be determined.  NB:  If some of the speeds in the menus above, have",
      "changed, this option needs to be run again to find the new values.",
      "",
      "Your mount will be moved through a specifed angle in both axis",
      "and the time taken, measured to determine their angular speeds.",
      "You will then be asked to enter a \"Fudge Factor\" - more later.",
      "",
      "Firstly, position the mount at its Altitude Low Limit and at an Azimuth",
      "position where it will safely be able to move through 180 degrees.",
      "",
      "       Use these keys to set the mount now:",
      "       ~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~",
      "    0      to De-energise the motors & position the mount by hand",
      "Arrow Keys to Energise mount and move it in that direction",
      "    F      to Skip to the Fudge-Factor entry part",
      " Spacebar  to Continue",
      "    Q      to Abort",
      "",
      "",
  };
  EXPECT_EQ(t.rig.Rows(1, 23), want) << t.rig.Screen();
  EXPECT_EQ(t.rig.Colour(1, 1), core::kRed);
  EXPECT_EQ(t.rig.Colour(1, 3), core::kGreen);
}

TEST(MeasureTrackParameters, TheFudgeFactorAsTyped) {
  struct Case {
    const char* typed;
    double want;
    const char* last_row;  // the last prompt, under the last refusal
  } cases[] = {
      {"0.8\r", 0.8, ""},
      {".5\r", 0.5, ""},
      {"2\r", 2, ""},  // outside 0.1 to 1 is stored as typed
      {"0\r0.3\r", 0.3, "NB: Always include a leading decimal zero - <1.00> 0.3"},
      {"-1\rx\r\r", 1, "NB: Always include a leading decimal zero - <1.00>"},
  };
  for (const auto& c : cases) {
    TrackRig t;
    // The f goes straight to the prompt without moving the mount. A refused answer asks again:
    // "-1" and "x" are both refused, then the empty line keeps the 1 set by TrackRig.
    t.Run(std::string("f") + c.typed);
    EXPECT_DOUBLE_EQ(t.rig.sys.drive.fudge_factor, c.want) << c.typed;
    // An empty last_row means that no refusal is expected and the rows are not looked at, not that
    // row 24 must be blank.
    if (*c.last_row) {
      // The prompt still offers <1.00> after the refusals, so a refused number has not become the
      // value an empty answer would keep.
      EXPECT_EQ(t.rig.Text(24, 1, 80), c.last_row) << c.typed << "\n" << t.rig.Screen();
      EXPECT_EQ(t.rig.Text(23, 1, 80), "The fudge factor must be above 0.") << c.typed;
      EXPECT_EQ(t.rig.Colour(1, 23), core::kLightRed);
    }
  }
}

}  // namespace
}  // namespace altaz
