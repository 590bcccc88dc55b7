// Initialising the mount's position: the positioning keys with their own arrow senses,
// the circle readings with their refusals, and the object chosen from a list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "astro/sky_clock.h"
#include "astro/pointing_model.h"
#include "core/alignment_file.h"
#include "core/number_text.h"
#include "drive/port_output.h"
#include "platform/terminal.h"
#include "pointing/catalogue.h"
#include "pointing/initialise.h"
#include "support/harness.h"

namespace altaz {
namespace {

using testing::KeysExhausted;
using testing::Rig;
namespace key = platform::key;

// Tests begin from a drive that is prepared but not energised: altitude 30, azimuth 180, windings
// off and one idle byte already written. A test that needs holding motors must energise them
// itself or send Space through the positioning keys.
struct InitRig {
  InitRig() {
    rig.WriteDataFiles();
    rig.PrepareDrive();
  }
  // Altitude hangs on the simulated mount's high half and azimuth on its low half. Their counters
  // record physical steps, so they can be checked independently of the position counted in
  // sys.mount.
  const platform::SimulatedMotor& alt_motor() const { return rig.fake.mount.high(); }
  const platform::SimulatedMotor& az_motor() const { return rig.fake.mount.low(); }
  std::string PositionFile() const { return rig.fake.dir.Read("POSITION.DAT"); }
  Rig rig;
};

TEST(InitialiseFromCircles, ScreenAndEscLeavesEverythingAsItWas) {
  InitRig r;
  // The x has no meaning among the positioning keys and is passed over, so Esc is the key that
  // ends the run and stays in sys.key.
  r.rig.fake.terminal.Type("x\x1b");
  pointing::InitialiseFromCircles(r.rig.sys);
  std::vector<std::string> want = {
      "Initialise on current setting-circle readings",
      "~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~",
      "On startup, the program assumes the mount is still in the last used position.",
      "If the mount was moved in the meantime, its present position, as indicated",
      "by the setting circles, can be re-initialised with this function.",
      "",
      "The mount is first moved exactly onto nice round numbers and when in position",
      "(with the motors energised) this position is entered as the present position.",
      "",
      "       Use these keys to accurately set the circles now:",
      "       ~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~",
      "    0      to De-energise the motors to position the mount by hand",
      "Arrow Keys to Energise mount and move it in that direction",
      " Spacebar  to Continue and enter the present mount position",
      "   Esc     to Abort",
      "",
      "",
  };
  EXPECT_EQ(r.rig.Rows(1, 17), want) << r.rig.Screen();
  EXPECT_EQ(r.rig.Colour(1, 1), core::kRed);
  EXPECT_EQ(r.rig.Colour(1, 2), core::kRed);
  EXPECT_EQ(r.rig.Colour(1, 3), core::kGreen);
  // The position panel uses rows 19 and 20 from column 58, so an empty row 20 shows that the
  // clearing reached beyond the text area.
  EXPECT_EQ(r.rig.Text(20, 1, 80), "") << "the whole screen was cleared, panels too";
  EXPECT_EQ(r.rig.sys.key, key::kEsc);
  EXPECT_EQ(r.rig.sys.mount.alt.position, 30);
  EXPECT_EQ(r.rig.sys.mount.az.position, 180);
  EXPECT_TRUE(r.rig.sys.mount.motors_off);
  EXPECT_EQ(r.rig.fake.mount.writes().size(), 1u) << "only the start's idle byte";
  EXPECT_EQ(r.PositionFile(), testing::kTestPosition);
}

TEST(InitialiseFromCircles, PositioningKeysThenReadingsBecomeThePosition) {
  InitRig r;
  auto& sys = r.rig.sys;
  auto& t = r.rig.fake.terminal;
  // Senses the other way round: Up raises, Right turns clockwise, whatever the signs.
  sys.drive.alt.sign = -1;
  sys.drive.az.sign = -1;
  // Energising before the run lets the simulated motors learn their phases, which the check for
  // lost steps further down relies on.
  drive::Energise(sys);
  sys.mount.motors_off = false;
  // The presses are deliberately uneven, so that a swapped axis or direction shows in the
  // counters: two Up against one Down, one Right against two Left. With both signs at -1 this
  // gives altitude 2 steps down and 1 up, azimuth 1 down and 2 up.
  t.PressExtended(key::kUp);
  t.PressExtended(key::kUp);
  t.PressExtended(key::kRight);
  t.PressExtended(key::kLeft);
  t.PressExtended(key::kLeft);
  t.PressExtended(key::kDown);
  t.PressExtended(key::kF1 + 8);  // F9: its second code 67 is 'C', ignored
  // The 0 has to come before the Space: it drops the windings, so the Space has something to
  // restore before it moves on to the readings.
  t.Type("0");
  t.Type(" ");
  // The altitude prompt refuses three entries, each with a beep: abc is no number, 95 is past 90
  // and 5 is under the low limit of 10. Then 10 is taken. For azimuth the number at the front of
  // "400.5 x" counts and the tail is dropped, so 400.5 - 360 = 40.5 is stored.
  t.Type("abc\r95\r5\r10\r400.5 x\r");
  pointing::InitialiseFromCircles(sys);

  // alt_up_sign -1: raising steps the phase down.
  EXPECT_EQ(r.alt_motor().steps_down, 2);
  EXPECT_EQ(r.alt_motor().steps_up, 1);
  EXPECT_EQ(r.az_motor().steps_down, 1);
  EXPECT_EQ(r.az_motor().steps_up, 2);
  EXPECT_EQ(r.alt_motor().lost_steps + r.az_motor().lost_steps, 0);
  // 0 switched the windings off; Space put them back on in the same phases.
  const auto& writes = r.rig.fake.mount.writes();
  // This must stop the test on failure, because size() - 2 is unsigned and would wrap round to a
  // huge index with fewer than two writes.
  ASSERT_GE(writes.size(), 2u);
  EXPECT_EQ(writes[writes.size() - 2].value, drive::IdleByte(sys));
  // The expected byte is worked out after the readings were entered, so this also shows that
  // typing a new position leaves the phases alone.
  EXPECT_EQ(writes.back().value, drive::PhaseByte(sys));
  EXPECT_FALSE(sys.mount.motors_off);

  EXPECT_EQ(sys.mount.alt.position, 10) << "the limit itself is accepted";
  EXPECT_EQ(sys.mount.az.position, 40.5) << "brought into one turn";
  EXPECT_EQ(r.rig.fake.tone.tones.size(), 3u) << "for the text, the altitude past 90 and the low reading";
  std::vector<std::string> want = {
      "",
      "Input current Altitude circle reading (decimals allowed) : abc",
      "Input current Altitude circle reading (decimals allowed) : 95",
      "Please enter an altitude from -90 to 90.",
      "Input current Altitude circle reading (decimals allowed) : 5",
      "Value less than Alt low limit - Try again!               : 10",
      "Input current Azimuth  circle reading (decimals allowed) : 400.5 x",
  };
  EXPECT_EQ(r.rig.Rows(17, 23), want) << r.rig.Screen();
  // The observer's statement is kept at once.
  EXPECT_EQ(r.PositionFile(), core::FormatScientific(10) + "\r\n" + core::FormatScientific(40.5) + "\r\n" +
                                  std::to_string(sys.mount.alt.phase) + "\r\n" + std::to_string(sys.mount.az.phase) +
                                  "\r\n");
}

TEST(InitialiseFromCircles, KeptWithoutADrivePortToo) {
  InitRig r;
  // With the port address at 0 the readings must still reach the position file, since the
  // observer's statement does not depend on a drive being connected.
  r.rig.sys.drive.port_address = 0;
  r.rig.fake.terminal.Type(" 45\r90\r");
  pointing::InitialiseFromCircles(r.rig.sys);
  // The file holds altitude, azimuth, altitude phase and azimuth phase, one to a line with CR LF.
  // A positive number keeps a leading blank in the sign's place.
  EXPECT_EQ(r.PositionFile(), " 4.5000000000E+01\r\n 9.0000000000E+01\r\n1\r\n1\r\n");
}

TEST(InitialiseFromCircles, StartsThePointingModelAfresh) {
  InitRig r;
  auto& sys = r.rig.sys;
  // The point and the terms agree: sky 31, 179 against mount 30, 180 gives offsets of 31 - 30 = 1
  // and 179 - 180 = -1. Were the terms to survive, the reading of 45 would show as 46 below.
  sys.pointing_model.points.push_back({4, 1, 2027, 21, 5, 0, 31, 179, 30, 180});
  sys.pointing_model.terms.alt_index = 1;
  sys.pointing_model.terms.az_index = -1;
  r.rig.fake.terminal.Type(" 45\r90\r");
  pointing::InitialiseFromCircles(sys);
  EXPECT_TRUE(sys.pointing_model.points.empty());
  EXPECT_EQ(astro::TruePosition(sys).alt, 45) << "the readings are where the mount points";
  // A second System on the same platform has nothing in memory, so what it loads can come only
  // from the saved file.
  System again(r.rig.fake.platform);
  core::LoadAlignment(again);
  EXPECT_TRUE(again.pointing_model.points.empty()) << "ALIGN.DAT says so too";
}

// A high object within an hour of the meridian and one far below the horizon, on the
// Bright list.
pointing::Catalogues WriteObjects(InitRig& r) {
  r.rig.sys.site.latitude = 51.4778;
  astro::UpdateClock(r.rig.sys);
  // The clock must be updated before the sidereal time is read. Cutting it to whole hours puts the
  // objects 0 to 1 hour past the meridian: 5.7 becomes 5, an hour angle of 0.7. At this latitude
  // declination +40 then stands about 74 to 79 degrees high, while -80 never climbs above about
  // -41.
  const std::string h = std::to_string(static_cast<int>(r.rig.sys.clock.lst));
  r.rig.fake.dir.Write("BRIGHT.OBJ", "2000.0 " + h + "  0  0 + 40  0  0 High Star\r\n"
                                     "2000.0 " + h + "  0  0 - 80  0  0 Low Star\r\n");
  return pointing::LoadCatalogues(r.rig.sys);
}

TEST(InitialiseFromObject, RefusesALowObjectThenTakesTheChosenOnesPosition) {
  InitRig r;
  const pointing::Catalogues catalogues = WriteObjects(r);
  auto& sys = r.rig.sys;
  // Space leaves the positioning keys, B opens the Bright list and 2 picks the low star. The
  // script ends there, so the exception stops the run at the error's key prompt with the message
  // still on the screen.
  r.rig.fake.terminal.Type(" B2\r");
  EXPECT_THROW(pointing::InitialiseFromObject(sys, catalogues), KeysExhausted);
  std::vector<std::string> want = {"",
                                   "ERROR:  You cannot point at this object since",
                                   "        it is set or below Alt limit.  Try again!",
                                   "",
                                   "   Press any key for the list."};
  EXPECT_EQ(r.rig.Rows(3, 7, 1, 54), want) << r.rig.Screen();
  EXPECT_EQ(r.rig.fake.tone.tones.size(), 1u);
  EXPECT_EQ(sys.mount.alt.position, 30);

  // This script has no Space, so the fresh call uses up its keys before any list is reached.
  r.rig.fake.terminal.Type("xB1\r");
  EXPECT_THROW(pointing::InitialiseFromObject(sys, catalogues), KeysExhausted);  // restarts at the keys
  // The whole path in one call: the low star is refused, x answers the error and brings the list
  // back, B1 is accepted, and z answers the last prompt and remains in sys.key.
  r.rig.fake.terminal.Type(" B2\rxB1\rz");
  pointing::InitialiseFromObject(sys, catalogues);
  EXPECT_EQ(sys.key, 'z');
  // The counted position stays; the object is the model's one alignment point, so the
  // position shown is the object's.
  EXPECT_EQ(sys.mount.alt.position, 30);
  EXPECT_EQ(sys.mount.az.position, 180);
  ASSERT_EQ(sys.pointing_model.points.size(), 1u);
  const astro::AltAz shown = astro::TruePosition(sys);
  EXPECT_GT(shown.alt, 60);
  EXPECT_LT(shown.alt, 90);
  EXPECT_NEAR(shown.alt, sys.sky.altitude, 1e-6);
  EXPECT_NEAR(shown.az, sys.sky.azimuth, 1e-6);
  want = {"This object is currently at position :",
          "Altitude = " + core::FormatFixed(sys.sky.altitude, 8, 2),
          "Azimuth  = " + core::FormatFixed(sys.sky.azimuth, 8, 2),
          "",
          "This position will now be registered as the current",
          "mount position.",
          "",
          "Adjust (if any) setting circles now to also read",
          "this position.",
          "",
          "Press any key to return to menu."};
  EXPECT_EQ(r.rig.Rows(3, 13, 1, 54), want) << r.rig.Screen();
  // While the screen waits for its key the panel already shows the object's place.
  EXPECT_EQ(r.rig.Rows(19, 20, 58, 78),
            (std::vector<std::string>{"Altitude = " + core::FormatFixed(shown.alt, 8, 2) + "\u00b0",
                                      "Azimuth  = " + core::FormatFixed(shown.az, 8, 2) + "\u00b0"}))
      << r.rig.Screen();
  // Kept for a restart: ALIGN.DAT holds the point and its terms.
  System again(r.rig.fake.platform);
  core::LoadAlignment(again);
  ASSERT_EQ(again.pointing_model.points.size(), 1u);
  // A single point can settle only the plain offsets, so the altitude term is the object's
  // altitude less the counted 30; an object at 78.5 would give 48.5.
  EXPECT_NEAR(again.pointing_model.terms.alt_index, shown.alt - 30, 1e-9);
  EXPECT_EQ(r.alt_motor().steps_up + r.alt_motor().steps_down, 0) << "nothing moves for the new position";
}

TEST(InitialiseFromObject, NoObjectChosenLeavesThePosition) {
  // Three ways out without an object: number 0 on a list, Esc, and q at the choice of list. Each
  // gets its own rig, so nothing carries over from the one before.
  for (const char* keys : {" B0\r", " \x1b", " q"}) {
    InitRig r;
    const pointing::Catalogues catalogues = WriteObjects(r);
    r.rig.fake.terminal.Type(keys);
    pointing::InitialiseFromObject(r.rig.sys, catalogues);
    EXPECT_EQ(r.rig.sys.mount.alt.position, 30) << keys;
    EXPECT_EQ(r.rig.sys.mount.az.position, 180) << keys;
    EXPECT_EQ(r.PositionFile(), testing::kTestPosition) << keys;
    // Every script opens with Space, and backing out afterwards does not release the windings
    // again, although neither the position nor its file has changed.
    EXPECT_FALSE(r.rig.sys.mount.motors_off) << "Space energised the windings";
  }
}

}  // namespace
}  // namespace altaz
