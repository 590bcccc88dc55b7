// Start-up, the main menu, the shared arrow and winding keys, and the quit.
#include <gtest/gtest.h>

#include "core/run_time_error.h"
#include "drive/port_output.h"
#include "platform/terminal.h"
#include "shell/main_menu.h"
#include "support/harness.h"

#include <filesystem>
#include <optional>

namespace altaz {
namespace {

using testing::KeysExhausted;
using testing::Rig;
namespace key = platform::key;

TEST(StartUp, ShowsTitlePortReportAndLastPosition) {
  Rig rig;
  rig.WriteDataFiles();
  // Start-up ends by waiting for a key. With none typed the fake terminal throws KeysExhausted,
  // and this is how the tests here halt the program at a prompt and then read the screen it left.
  EXPECT_THROW(shell::StartUp(rig.sys, rig.session), KeysExhausted);
  std::vector<std::string> want = {
      "AltAz Telescope Drive  -  Version 2.00",
      "Stepper mount control through the printer port",
      "~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~",
      // the search report starts on the empty line below the tildes
      "Printer port search result :",
      "",
      " LPT1 -  Port found",
      " LPT2 -  No port found",
      " LPT3 -  No port found",
      "",
      "",
      "Last known position of the mount was :",
      "",
      "Altitude =    30.00°",
      "Azimuth  =   180.00°",
      "",
      "This position now taken as the starting value",
      "and should be re-initialised if different.",
      "",
      "",
      "Press any key for Main Menu.",
      "",
      "",
  };
  EXPECT_EQ(rig.Rows(2, 23, 3, 52), want) << rig.Screen();
  EXPECT_EQ(rig.Text(1, 1, 54), "┌" + [] { std::string s; for (int i = 0; i < 52; ++i) s += "─"; return s; }() + "┐");
  EXPECT_EQ(rig.Colour(3, 2), core::kLightRed);
  EXPECT_EQ(rig.Colour(3, 22), core::kCyan);
  EXPECT_EQ(rig.sys.drive.port_address, platform::kLpt1Address);
  EXPECT_EQ(rig.fake.mount.data(), 0x00) << "the chosen port gets the idle byte";
  EXPECT_TRUE(rig.sys.mount.motors_off);
}

// The zone note appears when the machine's zone is known and differs from the site's. Offsets are
// in seconds: 19800 is 5 * 3600 + 1800, shown as 5h 30m. An unknown zone gives no note.
TEST(StartUp, SaysOnceWhenTheMachinesZoneIsNotTheSites) {
  // The test site is at zone 0; the clock is told that zone whatever the machine's is.
  struct Case {
    std::optional<long> machine_seconds;
    const char* note;  // "" for none
  } cases[] = {
      {std::nullopt, ""},
      {0, ""},
      {10 * 3600, "Clock: the site's GMT - 0h, not TZ's GMT + 10h"},
      {-5 * 3600, "Clock: the site's GMT - 0h, not TZ's GMT - 5h"},
      {19800, "Clock: the site's GMT - 0h, not TZ's GMT + 5h 30m"},
  };
  for (const auto& c : cases) {
    Rig rig;
    rig.WriteDataFiles();
    rig.fake.clock.set_machine_zone_seconds(c.machine_seconds);
    EXPECT_THROW(shell::StartUp(rig.sys, rig.session), KeysExhausted);
    EXPECT_EQ(rig.fake.clock.zone(), 0);
    // Row 12 is where the notes begin. Without a note the heading of the last known position
    // stands there.
    const std::string first_note = rig.Text(12, 3, 52);
    if (*c.note == 0) {
      EXPECT_EQ(first_note, "Last known position of the mount was :") << rig.Screen();
      EXPECT_TRUE(rig.sys.startup_notes.empty());
    } else {
      EXPECT_EQ(first_note, c.note) << rig.Screen();
      EXPECT_EQ(rig.Colour(3, 12), core::kLightRed);
      EXPECT_EQ(rig.sys.startup_notes.size(), 1u);
    }
  }
}

TEST(StartUp, EveryNoteAndTheStoppedWarningFitWithTheWholeReport) {
  // A machine zone that is not the site's, a REFRACT.DAT that does not read (a note
  // longer than a row) and a run that ended mid-move: blank lines give way, no line of
  // the report scrolls off and no word is cut at the window's edge.
  Rig rig;
  rig.WriteDataFiles();
  // The leading 2 is neither 0 nor 1, so the file is refused and refraction stays off. The note is
  // too long for the 50 columns and has to wrap between words.
  rig.fake.dir.Write("REFRACT.DAT", "2\r\n1010\r\n10\r\n");
  // This file's presence at start-up is what brings up the warning about a stop while moving.
  rig.fake.dir.Write("POSITION.MOV", "x\r\n");
  rig.fake.clock.set_machine_zone_seconds(3600);
  EXPECT_THROW(shell::StartUp(rig.sys, rig.session), KeysExhausted);
  ASSERT_EQ(rig.sys.startup_notes.size(), 2u);
  // The two notes take three rows and the warning two. Five of the nine blank rows of the plain
  // report go in exchange, so the text still fills exactly rows 2 to 23.
  const std::vector<std::string> want = {
      "AltAz Telescope Drive  -  Version 2.00",
      "Stepper mount control through the printer port",
      "~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~",
      "Printer port search result :",
      "",
      " LPT1 -  Port found",
      " LPT2 -  No port found",
      " LPT3 -  No port found",
      "",
      "REFRACT.DAT: not 0 or 1, a pressure in hPa and a",
      "temperature in C; refraction off",
      "Clock: the site's GMT - 0h, not TZ's GMT + 1h",
      "Last known position of the mount was :",
      "Altitude =    30.00\u00b0",
      "Azimuth  =   180.00\u00b0",
      "",
      "This position now taken as the starting value",
      "and should be re-initialised if different.",
      "",
      "The program stopped while the mount was moving:",
      "re-initialise it (Pointing & Tracking 1 or 2).",
      "Press any key for Main Menu.",
  };
  EXPECT_EQ(rig.Rows(2, 23, 3, 52), want) << rig.Screen();
}

TEST(MainMenu, RowsAndPrompt) {
  Rig rig;
  rig.StartUp();
  EXPECT_THROW(shell::MainMenuLoop(rig.sys, rig.session), KeysExhausted);
  std::vector<std::string> want = {
      "    Main Menu", "    ~~~~~~~~~", "M  Mount Calibration Menu", "", "S  Settings menu", "",
      "P  Pointing & Tracking menu", "", "N  Network & Orbits menu", "", "", "0  Energize motor windings.", "", "",
      "Q  Quit to DOS", "", "", "", "", "", "  Choose menu item  or  Arrow Keys to move mount", ""};
  EXPECT_EQ(rig.Rows(2, 23, 3, 53), want) << rig.Screen();
  EXPECT_EQ(rig.Colour(3, 2), core::kRed);
  EXPECT_EQ(rig.Colour(3, 4), core::kGreen);
  EXPECT_EQ(rig.Colour(3, 8), core::kGreen);
  EXPECT_EQ(rig.Colour(3, 13), core::kCyan);
  EXPECT_EQ(rig.Colour(3, 16), core::kYellow);
  EXPECT_EQ(rig.Colour(5, 22), core::kBlack);
  // The prompt begins with two blanks at column 3, so its red bar starts at column 5 and column 4
  // keeps the black background.
  EXPECT_EQ(rig.Background(5, 22), core::kRed);
  EXPECT_EQ(rig.Background(4, 22), core::kBlack);
  EXPECT_EQ(rig.fake.terminal.cursor.shape, platform::CursorShape::Hidden);
}

TEST(MainMenu, KeyThatLeavesTheStartUpScreenIsDiscardedWhole) {
  // An extended key whose second code is 'Q' (PageDown, 81) must neither quit nor be
  // taken for a menu letter, at the start-up screen or in the menu.
  Rig rig;
  rig.WriteDataFiles();
  rig.fake.terminal.PressExtended(key::kPageDown);
  shell::StartUp(rig.sys, rig.session);
  // The same key again, now inside the menu: its second code 81 must not be read as Q, which would
  // end the loop without the throw expected below.
  rig.fake.terminal.PressExtended(key::kPageDown);
  rig.fake.terminal.PressExtended(key::kF1);
  EXPECT_THROW(shell::MainMenuLoop(rig.sys, rig.session), KeysExhausted) << "the menu is still waiting";
  EXPECT_EQ(rig.fake.mount.writes().size(), 2u) << "LPT1's test byte and the idle byte, no step";
}

TEST(MainMenu, WindingsToggleAndTheMenuLineFollows) {
  Rig rig;
  rig.StartUp();
  rig.fake.terminal.Type("0");
  EXPECT_THROW(shell::MainMenuLoop(rig.sys, rig.session), KeysExhausted);
  EXPECT_FALSE(rig.sys.mount.motors_off);
  // 0x99 is 1001 in both halves of the byte: bits 4-7 drive altitude and bits 0-3 azimuth, and
  // both motors start from phase 1.
  EXPECT_EQ(rig.fake.mount.data(), 0x99) << "both motors energised in phase 1";
  EXPECT_EQ(rig.Text(13, 3, 53), "0  De-energize motor windings.");
  // The loop is entered a second time on the same rig. The winding state lives in sys.mount, so
  // this key switches off what the first one switched on.
  rig.fake.terminal.Type("0");
  EXPECT_THROW(shell::MainMenuLoop(rig.sys, rig.session), KeysExhausted);
  EXPECT_TRUE(rig.sys.mount.motors_off);
  EXPECT_EQ(rig.fake.mount.data(), 0x00);
  EXPECT_EQ(rig.Text(13, 3, 53), "0  Energize motor windings.");
}

// The alt and az of a case are the position after one step, and the checks double the difference
// because two keys are pressed. For Up, 30 + 2 * (29.99 - 30) gives 29.98. The simulated motor
// moves by one step only, as its first pattern just energises it.
TEST(MainMenu, ArrowKeysStepOneHalfStepEach) {
  struct Case {
    std::uint8_t code;
    double alt, az;
    long high, low;  // simulated motor positions: altitude on bits 4-7, azimuth on 0-3
  } cases[] = {
      {key::kUp, 29.99, 180.00, -1, 0},
      {key::kDown, 30.01, 180.00, 1, 0},
      {key::kLeft, 30.00, 180.01, 0, 1},
      {key::kRight, 30.00, 179.99, 0, -1},
  };
  for (const auto& c : cases) {
    Rig rig;
    rig.StartUp();
    // A first step energises the windings where they stand; the second is the one judged.
    rig.fake.terminal.PressExtended(c.code);
    rig.fake.terminal.PressExtended(c.code);
    EXPECT_THROW(shell::MainMenuLoop(rig.sys, rig.session), KeysExhausted);
    EXPECT_NEAR(rig.sys.mount.alt.position, 30 + 2 * (c.alt - 30), 1e-9) << int(c.code);
    EXPECT_NEAR(rig.sys.mount.az.position, 180 + 2 * (c.az - 180), 1e-9) << int(c.code);
    EXPECT_EQ(rig.fake.mount.high().position, c.high) << int(c.code);
    EXPECT_EQ(rig.fake.mount.low().position, c.low) << int(c.code);
    // A lost step would mean the phase patterns came in an order the simulated motor could not
    // follow.
    EXPECT_EQ(rig.fake.mount.high().lost_steps + rig.fake.mount.low().lost_steps, 0);
    EXPECT_FALSE(rig.sys.mount.motors_off);
    EXPECT_EQ(rig.Text(13, 3, 53), "0  De-energize motor windings.");
  }
}

TEST(MainMenu, ArrowStepsWaitTheDelayOfTheSlewMode) {
  Rig rig;
  rig.StartUp();
  rig.fake.terminal.PressExtended(key::kUp);
  rig.fake.terminal.PressExtended(key::kUp);
  EXPECT_THROW(shell::MainMenuLoop(rig.sys, rig.session), KeysExhausted);
  const auto& w = rig.fake.mount.writes();
  // The last two writes are compared below, so there must be at least two.
  ASSERT_GE(w.size(), 2u);
  // slew_mode is off until the first slew: the track delay, 30 units of altitude.
  EXPECT_GE(w.back().time_ns - w[w.size() - 2].time_ns, 30 * drive::kDelayUnitNs);
}

// Stored azimuths may lie outside the circle and are brought into it for display: -10 shows as
// 350, 725 as 5, and 360 and 720 as 0. The start-up report and the status panel must agree, hence
// the two rows checked.
TEST(MainMenu, DisplayedAzimuthIsBroughtIntoRange) {
  struct Case {
    const char* stored;
    const char* shown;
  } cases[] = {{" 3.6000000000E+02", "Azimuth  =     0.00°"},
               {"-1.0000000000E+01", "Azimuth  =   350.00°"},
               {" 7.2500000000E+02", "Azimuth  =     5.00°"},
               {" 7.2000000000E+02", "Azimuth  =     0.00°"}};
  for (const auto& c : cases) {
    Rig rig;
    // POSITION.DAT holds four lines: altitude, azimuth, altitude phase and azimuth phase.
    rig.WriteDataFiles(testing::kTestSetup, std::string(" 3.0000000000E+01\r\n") + c.stored + "\r\n1\r\n1\r\n");
    EXPECT_THROW(shell::StartUp(rig.sys, rig.session), KeysExhausted);
    EXPECT_EQ(rig.Text(15, 3, 52), c.shown) << c.stored;
    EXPECT_EQ(rig.Text(20, 58, 78), c.shown) << c.stored;
  }
}

TEST(Quit, RightAfterStartUpWritesBackWhatWasRead) {
  Rig rig;
  // The azimuth of -20 and the phases 7 and 3 must come through unchanged; bringing the azimuth
  // into the circle is a matter of display and must not reach the file.
  const std::string position = " 4.5125000000E+01\r\n-2.0000000000E+01\r\n7\r\n3\r\n";
  rig.WriteDataFiles(testing::kTestSetup, position);
  // The blank leaves the start-up screen and the q quits from the menu.
  rig.fake.terminal.Type(" q");
  shell::RunProgram(rig.sys, rig.session);
  EXPECT_EQ(rig.fake.dir.Read("POSITION.DAT"), position);
  EXPECT_EQ(rig.fake.dir.Read("SETUP.DAT"), testing::kTestSetup) << "the quit never writes the setup";
  EXPECT_EQ(rig.fake.mount.data(), 0x00);
  EXPECT_EQ(rig.fake.mount.control(), 0x0C) << "the control register as found";
  EXPECT_EQ(rig.fake.terminal.cursor.shape, platform::CursorShape::Underline);
  EXPECT_EQ(rig.Text(1, 1, 80), "") << "the screen is cleared";
}

TEST(Quit, SavesThePositionAndPhasesInForce) {
  Rig rig;
  rig.WriteDataFiles();
  rig.fake.terminal.Type(" ");
  // Three steps down take the altitude from 30 to 30.03 and its phase from 1 to 4. The one step
  // right takes the azimuth to 179.99 and its phase from 1 back round to 8.
  for (int i = 0; i < 3; ++i) rig.fake.terminal.PressExtended(key::kDown);
  rig.fake.terminal.PressExtended(key::kRight);
  rig.fake.terminal.Type("Q");
  // A control value other than the usual 0x0C shows that the quit puts back what it found and not
  // a fixed value.
  rig.fake.mount.WriteControl(platform::kLpt1Address, 0x04);
  shell::RunProgram(rig.sys, rig.session);
  EXPECT_EQ(rig.fake.dir.Read("POSITION.DAT"), " 3.0030000000E+01\r\n 1.7999000000E+02\r\n4\r\n8\r\n");
  EXPECT_EQ(rig.fake.mount.data(), 0x00);
  EXPECT_EQ(rig.fake.mount.control(), 0x04);
}

TEST(Quit, AtRestWritesNothingSoAFolderThatCannotBeWrittenIsNoFault) {
  Rig rig;
  const std::string position = "30\r\n180\r\n1\r\n1\r\n";
  rig.WriteDataFiles(testing::kTestSetup, position);
  rig.fake.terminal.Type(" 0q");  // the windings on and off: no move
  // Set after the data files are written, so that a save during the run would fail. No exception
  // therefore means that no save was tried.
  testing::FileSizeLimit full(1);
  EXPECT_NO_THROW(shell::RunProgram(rig.sys, rig.session));
  EXPECT_EQ(rig.fake.dir.Read("POSITION.DAT"), position);
}

TEST(Quit, AFailedSaveCarriesTheCountedPosition) {
  Rig rig;
  rig.StartUp();
  rig.fake.terminal.PressExtended(key::kDown);
  rig.fake.terminal.Type("q");
  shell::MainMenuLoop(rig.sys, rig.session);
  // Set after the menu loop, so it is the save in the quit that runs into it; one number line of
  // the file is already longer than 8 bytes.
  testing::FileSizeLimit full(8);
  try {
    shell::QuitSequence(rig.sys, rig.session);
    // Reached only if QuitSequence returns normally, which must not go unnoticed here.
    FAIL() << "the save did not fail";
  } catch (const PositionNotSaved& e) {
    EXPECT_EQ(e.file, "POSITION.DAT");
    // The exception carries the counted position so that it is not lost with the failed save: one
    // step down gives 30.01 and phase 2. Its lines end in a bare line feed, unlike those of the
    // file.
    EXPECT_EQ(e.lines, " 3.0010000000E+01\n 1.8000000000E+02\n2\n1\n");
  }
  // The failed save must leave the earlier file whole, not cut short at the limit.
  EXPECT_EQ(rig.fake.dir.Read("POSITION.DAT"), testing::kTestPosition);
  EXPECT_EQ(rig.fake.mount.data(), 0x00) << "the windings are off first";
}

TEST(Rest, AMovedMountIsSavedAfterASecondAtRest) {
  Rig rig;
  rig.StartUp();
  rig.fake.terminal.PressExtended(key::kDown);
  rig.fake.terminal.PressExtended(key::kDown);
  rig.fake.terminal.Pause(500);  // half a second: not yet at rest
  rig.fake.terminal.Type("x");
  EXPECT_THROW(shell::MainMenuLoop(rig.sys, rig.session), KeysExhausted);  // ... and then a long rest
  // Two steps down from 30 give 30.02 and take the altitude phase from 1 to 3; azimuth and its
  // phase stay as read.
  EXPECT_EQ(rig.fake.dir.Read("POSITION.DAT"), " 3.0020000000E+01\r\n 1.8000000000E+02\r\n3\r\n1\r\n");
}

TEST(Rest, AMountThatDidNotMoveIsNotRewritten) {
  Rig rig;
  // A save would write 30 in the long form with an exponent, so comparing the text shows a rewrite
  // even where the values are equal.
  const std::string position = "30\r\n180\r\n1\r\n1\r\n";  // any number form is read
  rig.WriteDataFiles(testing::kTestSetup, position);
  rig.fake.terminal.Type(" ");
  shell::StartUp(rig.sys, rig.session);
  EXPECT_THROW(shell::MainMenuLoop(rig.sys, rig.session), KeysExhausted);
  EXPECT_EQ(rig.fake.dir.Read("POSITION.DAT"), position);
}

// The data files have to be read and checked before the port is searched, so that a bad one stops
// the program with the motors untouched. Phases run from 1 to 8, which makes 9 and 0 range errors,
// while abc fails as a number.
TEST(StartUpFailure, MissingOrBadFileStopsWithAReportAndTouchesNothing) {
  struct Case {
    const char* remove;     // a file to delete, or nullptr
    const char* position;   // POSITION.DAT contents
    int code;
    const char* file;
  } cases[] = {
      {"SETUP.DAT", testing::kTestPosition, error_code::kFileNotFound, "SETUP.DAT"},
      {"PLACES.DAT", testing::kTestPosition, error_code::kFileNotFound, "PLACES.DAT"},
      {"MISC.OBJ", testing::kTestPosition, error_code::kFileNotFound, "MISC.OBJ"},
      {nullptr, "abc\r\n180\r\n1\r\n1\r\n", error_code::kInvalidNumericFormat, "POSITION.DAT"},
      {nullptr, "30\r\n180\r\n9\r\n1\r\n", error_code::kRangeCheck, "POSITION.DAT"},
      {nullptr, "30\r\n180\r\n1\r\n0\r\n", error_code::kRangeCheck, "POSITION.DAT"},
  };
  for (const auto& c : cases) {
    Rig rig;
    rig.WriteDataFiles(testing::kTestSetup, c.position);
    // All the files are written first and one is then taken away, so the missing file is the sole
    // fault in its case.
    if (c.remove) std::filesystem::remove(rig.fake.dir.path() / c.remove);
    try {
      shell::RunProgram(rig.sys, rig.session);
      // ADD_FAILURE records the fault and goes on with the remaining cases, where FAIL would leave
      // the test.
      ADD_FAILURE() << "no error for " << c.file;
    } catch (const RunTimeError& e) {
      EXPECT_EQ(e.code, c.code) << c.file;
      EXPECT_EQ(e.file, c.file);
    }
    EXPECT_TRUE(rig.fake.mount.writes().empty()) << "the port is untouched: " << c.file;
    EXPECT_EQ(rig.fake.dir.Read("POSITION.DAT"), c.position) << "nothing written: " << c.file;
    EXPECT_FALSE(rig.session.port_searched);
  }
}

// No port answers: the drive cannot move the mount.
class NoPorts : public platform::PortBus {
 public:
  void WriteData(int, std::uint8_t) override { ++writes; }
  // Reads give 0xFF whatever was written, so a test byte does not come back and the search ends
  // with port address 0.
  std::uint8_t ReadData(int) override { return 0xFF; }
  std::uint8_t ReadControl(int) override { return 0xFF; }
  void WriteControl(int, std::uint8_t) override {}
  int writes = 0;
};

TEST(NoPort, ArrowKeysCountButPositionFileKeepsWhereTheMountReallyIs) {
  testing::FakePlatform fake;
  NoPorts ports;
  // Put together by hand because the usual rig comes with a simulated mount on LPT1; here the port
  // bus is the one that never answers.
  platform::Platform p{fake.terminal, fake.clock, fake.tone, ports, fake.files, fake.listener};
  System sys(p);
  testing::WriteDataFiles(fake.dir);
  fake.terminal.Type(" ");
  fake.terminal.PressExtended(platform::key::kDown);
  // Longer than the second at rest after which a moved mount is saved, so both the save at rest
  // and the one at the quit get their chance to write wrongly.
  fake.terminal.Pause(2000);  // a rest of two seconds
  fake.terminal.Type("q");
  shell::Session session;
  shell::RunProgram(sys, session);
  EXPECT_EQ(sys.drive.port_address, 0);
  EXPECT_NEAR(sys.mount.alt.position, 30.01, 1e-9) << "the menus still count the keys";
  // The count went to 30.01, but no motor can have turned. Saving it would make the next start-up
  // begin from a place where the mount is not.
  EXPECT_EQ(fake.dir.Read("POSITION.DAT"), testing::kTestPosition);
}

}  // namespace
}  // namespace altaz
