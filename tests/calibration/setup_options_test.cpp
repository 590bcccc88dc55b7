// The basic setup options dialogue: its screen, the answers stored, the phase tables
// rebuilt with the port following at once, and the refused steps-per-key answers.
#include <gtest/gtest.h>

#include "calibration/setup_options.h"
#include "drive/port_output.h"
#include "support/harness.h"

namespace altaz {
namespace {

using testing::Rig;

// The constructor leaves the data files and the drive ready, with plain outputs and unswapped
// motors. A test that then changes the inversion or swap field by hand has to rebuild the phase
// tables itself before the dialogue runs.
struct SetupRig {
  SetupRig() {
    rig.WriteDataFiles();
    rig.PrepareDrive();
  }
  // The script has to fit the dialogue exactly: with too few keys the terminal throws
  // KeysExhausted out of the call, and with a key left over the check at the end fails. The yes/no
  // questions take a single key without Enter, the two numbers a line ended by Enter. A second
  // call on the same rig carries on from the answers stored by the first.
  void Run(const std::string& keys) {
    rig.fake.terminal.Type(keys);
    calibration::DefineBasicSetupOptions(rig.sys);
    EXPECT_TRUE(rig.fake.terminal.Exhausted());
  }
  Rig rig;
};

// Every line of the dialogue after Enter at each prompt, with the test setup's values.
const std::vector<std::string> kDialogue = {
    "Define some basic setup options",
    "~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~",
    "For mounts with a cable loom that can get tangled up in the azimuth",
    "movement, an option exists to prevent this from happening by always",
    "returning \"the long way\".  Otherwise, on mounts with no moving cables",
    "the shortest route to the next object is always taken.",
    "",
    "Does your mount have a cable that can snag? <Y>",
    "",
    "",
    "Some mounts cannot move down to the horizon (Altitude 0) and can",
    "damage their drive mechanisms if attempted to.  This bottom limit",
    "will also be taken as your horizon for subsequent calculations.",
    "",
    "Enter this low limit value of your mount. <10.00>",
    "",
    "",
    "Two options for the printer port driving the motor driver transistors",
    "are found - those inverting the printer port outputs and those that",
    "do not.  The program supports both types.",
    "",
    "NOTE: Answer YES if you are running a standard Tolvane system.",
    "Does your drive electronics have this inversion circuit? <N> :",
    "",
    "",
    "If you find that your Altitude and Azimuth motors are switched",
    "around, you could rectify this by switching cables, plugs, etc.",
    "However, you can simply swap them over in software right here.",
    "",
    "NOTE:  The other motor parameters might need to re-determined again!",
    "",
    "NOTE: Answer YES if you are running a standard Tolvane system.",
    "Do you want to switch the Altitude & Azimuth motors around? <N>",
    "",
    "Depending on the gearing of your mount the Arrow-key movement during",
    "satellite tracking could be found to be too slow.  This can be speeded",
    "up by increasing the number of steps moved per keystroke.",
    "",
    "Enter the number of steps required per keystroke. <5>",
};

// The snag and inversion fields start at the opposite of what Enter gives, so a field merely left
// alone would fail. The swap question asks for a change from the present state: Enter means no
// swap and leaves true as true, although the prompt reads <N>.
TEST(DefineBasicSetupOptions, EnterEverywhereShowsTheDialogueAndKeepsOrDefaults) {
  SetupRig s;
  auto& d = s.rig.sys.drive;
  d.cable_snag = 0;
  d.invert_outputs = 1;
  d.swap_motors = true;
  drive::BuildPhasePatterns(s.rig.sys);
  s.Run("\r\r\r\r\r");
  EXPECT_EQ(d.cable_snag, 1) << "the default is yes";
  EXPECT_EQ(d.invert_outputs, 0) << "the default is no";
  EXPECT_TRUE(d.swap_motors) << "unchanged";
  EXPECT_EQ(d.alt_low_limit, 10);
  EXPECT_EQ(d.steps_per_key, 5);
  // The dialogue has scrolled: the screen shows its last 24 lines above the cursor's row.
  std::vector<std::string> want(kDialogue.end() - 24, kDialogue.end());
  want.push_back("");
  EXPECT_EQ(s.rig.Rows(1, 25), want) << s.rig.Screen();
  EXPECT_EQ(s.rig.Colour(1, 24), core::kCyan);
  EXPECT_EQ(s.rig.Colour(1, 3), core::kCyan) << "\"Two options ...\" of the inversion question";
  EXPECT_EQ(s.rig.Colour(1, 13), core::kGreen) << "\"However, ...\" of the swap question";
}

// The single n answers the first question and the script runs out at the second, which holds the
// screen there before it scrolls. The limit takes five characters with two decimals, hence the
// blank before 0.00. The cursor column is therefore the same in each case: 41 characters of text,
// a blank, 7 for the bracketed value and a blank end at 50.
TEST(DefineBasicSetupOptions, TheFirstScreenfulAndTheLowLimitBrackets) {
  struct Case {
    double limit;
    const char* prompt;
  } cases[] = {{0, "Enter this low limit value of your mount. < 0.00>"},
               {10.5, "Enter this low limit value of your mount. <10.50>"},
               {-5, "Enter this low limit value of your mount. <-5.00>"}};
  for (const auto& c : cases) {
    SetupRig s;
    s.rig.sys.drive.alt_low_limit = c.limit;
    s.rig.fake.terminal.Type("n");
    EXPECT_THROW(calibration::DefineBasicSetupOptions(s.rig.sys), testing::KeysExhausted);
    std::vector<std::string> want(kDialogue.begin(), kDialogue.begin() + 15);
    want[14] = c.prompt;
    EXPECT_EQ(s.rig.Rows(1, 15), want) << s.rig.Screen();
    EXPECT_EQ(s.rig.Colour(1, 1), core::kRed);
    EXPECT_EQ(s.rig.Colour(1, 3), core::kCyan);
    EXPECT_EQ(s.rig.Colour(1, 11), core::kGreen);
    EXPECT_EQ(s.rig.fake.terminal.cursor.row, 15);
    EXPECT_EQ(s.rig.fake.terminal.cursor.column, 51) << "after \"> \"";
    EXPECT_EQ(s.rig.sys.drive.cable_snag, 0);
  }
}

// The first script reads as N for the cable, 12.5 and Enter for the limit, y for the inversion,
// Enter to leave the motors unswapped, then 3 and Enter for the steps. The limits are exact in
// binary, so they can be compared without a tolerance.
TEST(DefineBasicSetupOptions, TypedAnswersAreStored) {
  struct Case {
    const char* keys;
    int snag, invert;
    double limit;
    int steps;
  } cases[] = {
      {"N12.5\ry\r3\r", 0, 1, 12.5, 3},
      {"x-2\rN\r 40\r", 1, 0, -2, 40},
      {"Yabc\r95\r7\rn\r\r", 1, 0, 7, 5},  // not a number, past 90: asked again
      {"n.5\rY\r32767\r", 0, 1, 0.5, 32767},
  };
  for (const auto& c : cases) {
    SetupRig s;
    s.Run(c.keys);
    auto& d = s.rig.sys.drive;
    EXPECT_EQ(d.cable_snag, c.snag) << c.keys;
    EXPECT_EQ(d.invert_outputs, c.invert) << c.keys;
    EXPECT_EQ(d.alt_low_limit, c.limit) << c.keys;
    EXPECT_EQ(d.steps_per_key, c.steps) << c.keys;
  }
}

// Four Enters pass the earlier questions, then five answers are refused and 7 is taken. Each
// refused answer uses two rows, so 5 * 2, the accepted line and the empty cursor row fill rows 14
// to 25. Each refusal also sounds one tone.
TEST(DefineBasicSetupOptions, StepsPerKeyOutsideOneTo32767IsAskedAgain) {
  SetupRig s;
  s.Run("\r\r\r\r0\r-3\r40000\rtwo\r2.5\r7\r");
  EXPECT_EQ(s.rig.sys.drive.steps_per_key, 7);
  const std::string refusal = "Please enter a whole number from 1 to 32767.";
  std::vector<std::string> want = {
      "Enter the number of steps required per keystroke. <5> 0",     refusal,
      "Enter the number of steps required per keystroke. <5> -3",    refusal,
      "Enter the number of steps required per keystroke. <5> 40000", refusal,
      "Enter the number of steps required per keystroke. <5> two",   refusal,
      "Enter the number of steps required per keystroke. <5> 2.5",   refusal,
      "Enter the number of steps required per keystroke. <5> 7",     ""};
  EXPECT_EQ(s.rig.Rows(14, 25), want) << s.rig.Screen();
  EXPECT_EQ(s.rig.Colour(1, 15), core::kLightRed);
  EXPECT_EQ(s.rig.Colour(1, 16), core::kCyan);
  EXPECT_EQ(s.rig.fake.tone.tones.size(), 5u);
}

TEST(DefineBasicSetupOptions, StepsPerKeyIsTheFirstWordTyped) {
  // Blanks around the number, or words after it, as any typed whole number.
  for (const char* typed : {" 9 ", "9 steps"}) {
    SetupRig s;
    s.Run(std::string("\r\r\r\r") + typed + "\r");
    EXPECT_EQ(s.rig.sys.drive.steps_per_key, 9) << typed;
    EXPECT_TRUE(s.rig.fake.tone.tones.empty()) << typed;
  }
}

TEST(DefineBasicSetupOptions, ThePortFollowsTheNewTablesAtOnce) {
  struct Case {
    const char* what;
    bool energised;
    const char* keys;
    std::uint8_t port;
    std::uint8_t idle;
  } cases[] = {
      // Windings off: the idle byte of the new electronics.
      {"off, to inverting", false, "\r\ry\r\r", 0xFF, 0xFF},
      {"off, back to plain", false, "\r\rn\r\r", 0x00, 0x00},
      // Windings on, phases 3 (altitude) and 6 (azimuth): the held phases in the new form.
      {"on, to inverting", true, "\r\ry\r\r", 0xB0 | 0xC, 0xFF},
      {"on, plain", true, "\r\rn\r\r", 0xA0 | 0x4, 0x00},
  };
  for (const auto& c : cases) {
    SetupRig s;
    auto& sys = s.rig.sys;
    // Only the case with "back" in its text starts from inverting electronics, so renaming it
    // would drop this preparation and leave nothing to change back.
    if (std::string(c.what).find("back") != std::string::npos) {
      sys.drive.invert_outputs = 1;
      drive::BuildPhasePatterns(sys);
      drive::Deenergise(sys);
    }
    // The phases have to be set before the windings are energised, so that the port already holds
    // them when the dialogue rebuilds the tables.
    sys.mount.alt.phase = 3;
    sys.mount.az.phase = 6;
    if (c.energised) {
      drive::Energise(sys);
      sys.mount.motors_off = false;
    }
    s.Run(c.keys);
    EXPECT_EQ(s.rig.fake.mount.data(), c.port) << c.what;
    // The idle byte follows the new electronics even while the windings are on and the port holds
    // something else.
    EXPECT_EQ(drive::IdleByte(sys), c.idle) << c.what;
  }
}

// Swapping exchanges the phases along with the tables. Altitude at phase 3 gives 0xA0 and azimuth
// at phase 6 gives 0x04; afterwards azimuth gives the 0xA0 and altitude the 0x04, so the byte
// stays 0xA4. Exchanging the tables alone would change the byte and pull both motors to other
// phases.
TEST(DefineBasicSetupOptions, SwappingKeepsTheWindingsAndTwiceRestores) {
  SetupRig s;
  auto& sys = s.rig.sys;
  sys.mount.alt.phase = 3;
  sys.mount.az.phase = 6;
  drive::Energise(sys);
  sys.mount.motors_off = false;
  const std::uint8_t held = s.rig.fake.mount.data();
  ASSERT_EQ(held, 0xA4);

  s.Run("\r\r\rY\r");
  EXPECT_TRUE(sys.drive.swap_motors);
  EXPECT_EQ(s.rig.fake.mount.data(), held) << "neither motor jumps";
  // The motor on bits 4-7 is now the azimuth motor and holds the phase it held.
  EXPECT_EQ(sys.mount.az.phase, 3);
  EXPECT_EQ(sys.mount.alt.phase, 6);
  EXPECT_EQ(sys.drive.alt.pattern[1], 0x9);
  EXPECT_EQ(sys.drive.az.pattern[1], 0x90);
  drive::Step(sys, Axis::Altitude);  // the altitude motor is now the one on bits 0-3
  // Up and down are added because only which motor moved matters here, not its direction.
  EXPECT_EQ(s.rig.fake.mount.low().steps_up + s.rig.fake.mount.low().steps_down, 1);
  EXPECT_EQ(s.rig.fake.mount.high().steps_up + s.rig.fake.mount.high().steps_down, 0);

  // Y toggles the stored state, so a second Y undoes the first.
  s.Run("\r\r\ry\r");
  EXPECT_FALSE(sys.drive.swap_motors);
  EXPECT_EQ(sys.drive.alt.pattern[1], 0x90);
  EXPECT_EQ(s.rig.fake.mount.high().lost_steps + s.rig.fake.mount.low().lost_steps, 0);
}

}  // namespace
}  // namespace altaz
