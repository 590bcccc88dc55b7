// The Mount Calibration, Settings and Pointing & Tracking menus as the user meets them
// from the main menu: their rows and colours, the shared keys, Esc, and the save question.
#include <gtest/gtest.h>

#include "platform/terminal.h"
#include "shell/main_menu.h"
#include "support/harness.h"

namespace altaz {
namespace {

using testing::KeysExhausted;
using testing::Rig;
namespace key = platform::key;

// Runs the main menu on the scripted keys until they run out.
void RunMenus(Rig& rig, const std::string& keys) {
  // Running out of keys is the expected end of a run: the loop asks for one key more than was
  // typed and the fake throws. The screen and the mount then stand as they were at that read,
  // which is what the callers check. A script that made the loop return would fail here.
  rig.fake.terminal.Type(keys);
  EXPECT_THROW(shell::MainMenuLoop(rig.sys, rig.session), KeysExhausted);
}

// The text starts with two blanks, so on a screen read from column 3 the C of "Choose" stands in
// column 5. The colour checks on columns 4 and 5 rely on that.
const char* const kPrompt = "  Choose menu item  or  Arrow Keys to move mount";

TEST(SubMenus, RowsColoursAndPromptRow) {
  struct Case {
    const char* open;
    std::vector<std::string> rows;  // screen rows 2..23, columns 3..53
    std::vector<int> colours;       // of each row's first character, -1 where empty
  } cases[] = {
      {"S",
       {"    Settings Menu", "    ~~~~~~~~~~~~~", "0  Energize motor windings.", "", "1  Set the PC Date and Time.",
        "2  Set observing site position.", "3  Refraction.", "", "Esc = Back to Main Menu.", "", "", "", "", "", "",
        "", "", "", "", "", kPrompt, ""},
       {core::kRed, core::kRed, core::kCyan, -1, core::kGreen, core::kGreen, core::kGreen, -1, core::kYellow}},
      {"P",
       {"    Pointing & Tracking Menu",
        "    ~~~~~~~~~~~~~~~~~~~~~~~~",
        "0  Energize motor windings.",
        "",
        "1  Initialise mount by entering circle readings.",
        "2  Initialise mount by pointing at an object.",
        "",
        "3  Point mount at a specified Alt/Az position.",
        "4  Point mount at a specified RA/DEC position.",
        "5  Point mount at an object selected from a list.",
        "",
        "6  Track on the current position of the mount.",
        "7  Track object at a specified RA/DEC postion.",
        "8  Track object selected from a list.",
        "",
        "9  Track a satellite using SAT*.* input file.",
        "A  Track a satellite using TrakStar VOB*.* file.",
        "B  Track a satellite using QUICKSAT-E output file.",
        "C  Track satellites by \"slew and wait\" (.SAW file)",
        "D  Follow a rotator client (rotctld protocol, TCP).",
        "Esc = Back to Main Menu.",
        kPrompt},
       {core::kRed, core::kRed, core::kCyan, -1, core::kLightRed, core::kLightRed, -1, core::kGreen,
        core::kGreen, core::kGreen, -1, core::kLightRed, core::kLightRed, core::kLightRed, -1, core::kGreen,
        core::kGreen, core::kGreen, core::kGreen, core::kGreen, core::kYellow}},
      {"N",
       {"    Network & Orbits Menu", "    ~~~~~~~~~~~~~~~~~~~~~", "0  Energize motor windings.", "",
        "1  Serve a planetarium (LX200 protocol, TCP).", "2  Follow a rotator client (rotctld protocol, TCP).", "",
        "3  Track a satellite from orbital elements (TLE).", "4  Track the Moon, a planet or the Sun.",
        "5  Pointing model (alignment stars).", "", "Esc = Back to Main Menu.", "", "", "", "", "", "", "", "", kPrompt,
        ""},
       {core::kRed, core::kRed, core::kCyan, -1, core::kGreen, core::kGreen, -1, core::kLightRed, core::kLightRed,
        core::kGreen, -1, core::kYellow}},
      {"M",
       {"   Mount Calibration Menu",
        "   ~~~~~~~~~~~~~~~~~~~~~~",
        "Since these commands are regarded as test &",
        "calibration functions, the mount position",
        "information will need to be reset after exit.",
        "NB: Follow the order below for the best results.",
        "",
        "1  Define some basic drive/mount parameters.",
        "2  Energise all motor windings.",
        "3  De-energise all motor windings.",
        "4  Run Altitude motor at different speeds.",
        "5  Run Azimuth  motor at different speeds.",
        "6  Define Altitude motor positive direction.",
        "7  Define Azimuth  motor positive direction.",
        "8  Optimise the Altitude motor ramp parameters.",
        "9  Optimise the Azimuth  motor ramp parameters.",
        "A  Determine step angle of Altitude axis drive.",
        "B  Determine step angle of Azimuth  axis drive.",
        "C  Measure the Track Parameters of your drive.",
        "Esc = Back to Main Menu.",
        "",
        kPrompt},
       {core::kRed, core::kRed, core::kGreen, core::kGreen, core::kGreen, core::kLightGreen, -1, core::kCyan,
        core::kLightRed, core::kLightRed, core::kCyan, core::kCyan, core::kLightRed, core::kLightRed,
        core::kCyan, core::kCyan, core::kLightRed, core::kLightRed, core::kCyan, core::kYellow}},
  };
  // Each menu gets a rig of its own, so nothing an earlier case did to the mount or the screen
  // shows in the next. Rows and Text take rows before columns, while Colour and Background take
  // the column first.
  for (const auto& c : cases) {
    Rig rig;
    rig.StartUp();
    RunMenus(rig, c.open);
    EXPECT_EQ(rig.Rows(2, 23, 3, 53), c.rows) << rig.Screen();
    // The colour lists are shorter than the row lists: rows below the last listed colour are left
    // out, and the prompt row is checked on its own further down. For Settings, index 8 is screen
    // row 10, the yellow Esc line.
    for (std::size_t i = 0; i < c.colours.size(); ++i) {
      if (c.colours[i] < 0) continue;
      EXPECT_EQ(rig.Colour(3, 2 + int(i)), c.colours[i]) << c.open << " line " << i + 1;
    }
    // The prompt's row differs between menus, so it is looked up: index 20 gives row 22 for
    // Settings and Network & Orbits, index 21 gives row 23 for the other two. If the prompt were
    // in none of the rows, 0 would remain.
    int prompt_row = 0;
    for (std::size_t i = 0; i < c.rows.size(); ++i)
      if (c.rows[i] == kPrompt) prompt_row = 2 + int(i);
    EXPECT_EQ(rig.Colour(5, prompt_row), core::kBlack) << c.open;
    EXPECT_EQ(rig.Background(5, prompt_row), core::kRed) << c.open;
    // The red bar begins at the first letter: the blank just before it keeps the black background.
    EXPECT_EQ(rig.Background(4, prompt_row), core::kBlack) << c.open;
    EXPECT_EQ(rig.Text(1, 1, 1), "┌") << "drawn on the redrawn screen";
  }
}

// The calibration menu has no Esc case here, because its Esc leads to the save question before the
// main menu. "N3" goes one level deeper, to show that the key after the menu letter is read by the
// menu it opened.
TEST(SubMenus, OpenWithLettersInEitherCaseAndEscBack) {
  struct Case {
    const char* keys;
    const char* title;  // row 2 after the keys
  } cases[] = {
      {"m", "   Mount Calibration Menu"}, {"s", "    Settings Menu"}, {"p", "    Pointing & Tracking Menu"},
      {"n", "    Network & Orbits Menu"}, {"N3", "Satellites from Orbital Elements."},
      {"S\x1b", "    Main Menu"},         {"p\x1b", "    Main Menu"}, {"n\x1b", "    Main Menu"},
  };
  for (const auto& c : cases) {
    Rig rig;
    rig.StartUp();
    RunMenus(rig, c.keys);
    EXPECT_EQ(rig.Text(2, 3, 53), c.title) << c.keys;
  }
}

// An extended key reaches the program as a zero followed by a second code. If a menu looked at the
// second code alone, the last key here would pass for Esc and close it.
TEST(SubMenus, ArrowKeysStepAndAnExtendedSecondCodeIsNoEsc) {
  for (const char* open : {"M", "S", "P", "N"}) {
    Rig rig;
    rig.StartUp();
    rig.fake.terminal.Type(open);
    rig.fake.terminal.PressExtended(key::kDown);
    rig.fake.terminal.PressExtended(key::kDown);
    rig.fake.terminal.PressExtended(key::kEsc);  // a key whose second code is 27
    EXPECT_THROW(shell::MainMenuLoop(rig.sys, rig.session), KeysExhausted);
    // The altitude starts at 30 and each of the two presses adds 0.01, giving 30.02. Only one step
    // is counted on the port, since the first press went into switching on the windings.
    EXPECT_NEAR(rig.sys.mount.alt.position, 30.02, 1e-9) << open;
    EXPECT_EQ(rig.fake.mount.high().steps_up, 1) << open << ": the first step energises, the second is counted";
    EXPECT_EQ(rig.Text(20, 58, 78), "Azimuth  =   180.00°");
    EXPECT_EQ(rig.Text(19, 58, 78), "Altitude =    30.02°");
    EXPECT_NE(rig.Text(2, 3, 53), "    Main Menu") << open << " is still open";
    EXPECT_TRUE(rig.fake.dir.Exists("SETUP.DAT"));
  }
}

// The 0 key toggles, and its label names what the next press will do. One rig serves all three
// runs, so the winding state carries over from menu to menu: on after S0, off after P0, on again
// after N0.
TEST(SubMenus, WindingsKeysOfEachMenu) {
  {
    Rig rig;
    rig.StartUp();
    RunMenus(rig, "S0");
    EXPECT_FALSE(rig.sys.mount.motors_off);
    EXPECT_EQ(rig.fake.mount.data(), 0x99);
    EXPECT_EQ(rig.Text(4, 3, 53), "0  De-energize motor windings.");
    RunMenus(rig, "P0");  // each run starts again at the main menu
    EXPECT_TRUE(rig.sys.mount.motors_off);
    EXPECT_EQ(rig.fake.mount.data(), 0x00);
    EXPECT_EQ(rig.Text(4, 3, 53), "0  Energize motor windings.");
    RunMenus(rig, "N0");
    EXPECT_FALSE(rig.sys.mount.motors_off);
    EXPECT_EQ(rig.Text(4, 3, 53), "0  De-energize motor windings.");
  }
  {
    // The calibration menu has no 0 key; its items 2 and 3 switch the windings.
    Rig rig;
    rig.StartUp();
    // The count is taken after start-up, so that only writes caused by the menu keys can make a
    // difference.
    std::size_t writes = rig.fake.mount.writes().size();
    RunMenus(rig, "M0");
    EXPECT_EQ(rig.fake.mount.writes().size(), writes);
    EXPECT_TRUE(rig.sys.mount.motors_off);
    RunMenus(rig, "M2");
    EXPECT_EQ(rig.fake.mount.data(), 0x99);
    EXPECT_FALSE(rig.sys.mount.motors_off);
    // Item 2 sets the windings on and does not toggle them: they are already on from the run
    // before, and two more presses leave the port at 0x99. A toggle handled by mistake would show
    // up when the number of presses is odd.
    RunMenus(rig, "M22");
    EXPECT_EQ(rig.fake.mount.data(), 0x99);
    RunMenus(rig, "M3");
    EXPECT_EQ(rig.fake.mount.data(), 0x00);
    EXPECT_TRUE(rig.sys.mount.motors_off);
  }
}

// Items 9, A and B start the satellite run with their source; 0 at its file prompt (after
// the extension question for QUICKSAT files) comes back to the menu.
TEST(SubMenus, PointingMenuStartsTheSatelliteRunWithItsSource) {
  struct Case {
    const char* keys;
    const char* shown;  // what the run's reader shows first
  } cases[] = {{"9", "Listing of available SAT*.* Prediction Files"},
               {"A", "Listing of available TrakStar VOB*.* output Files"},
               {"a", "Listing of available TrakStar VOB*.* output Files"},
               {"B", "Enter QUICKSAT o/p file extension <QSE> :"},
               {"b", "Enter QUICKSAT o/p file extension <QSE> :"}};
  for (const auto& c : cases) {
    Rig rig;
    rig.StartUp();
    RunMenus(rig, std::string("P") + c.keys);
    // The text is looked for anywhere on the screen, so this check doesn't depend on the row the
    // reader uses.
    EXPECT_NE(rig.Screen().find(c.shown), std::string::npos) << c.keys << "\n" << rig.Screen();
  }
  // In "B\r0\r" the first Enter accepts the offered extension and "0\r" then leaves the file
  // prompt. The last script goes through two runs in a row, which shows that the menu still takes
  // keys after the first one came back.
  for (const char* keys : {"90\r", "A0\r", "B\r0\r", "90\rb\r0\r"}) {
    Rig rig;
    rig.StartUp();
    RunMenus(rig, std::string("P") + keys);
    EXPECT_EQ(rig.Text(2, 3, 53), "    Pointing & Tracking Menu") << keys;
  }
}

TEST(SubMenus, ItemsWithoutTheirScreensDoNothing) {
  Rig rig;
  rig.StartUp();
  std::size_t writes = rig.fake.mount.writes().size();
  // Enter, x and Z are no items of the Pointing & Tracking menu. The first Esc leaves it, M and
  // the second Esc open and leave the calibration menu, and n answers its save question. The
  // letters after each \x1b must not be hex digits, or the compiler would take them into the
  // escape.
  RunMenus(rig, "P\rxZ\x1bM\x1bn");
  EXPECT_EQ(rig.fake.mount.writes().size(), writes);
  EXPECT_EQ(rig.Text(2, 3, 53), "    Main Menu");
  // Exact equality is meant: the altitude must still be the starting value, with no step taken.
  EXPECT_EQ(rig.sys.mount.alt.position, 30);
  EXPECT_EQ(rig.fake.dir.Read("SETUP.DAT"), testing::kTestSetup) << "the save question was answered n";
}

TEST(SubMenus, ItemCRunsSlewAndWaitAndAnExtendedKeyEndingItIsReadWhole) {
  // F9, Alt+B and F7 end the run at its wait screen; their second codes are those of C,
  // 0 and A, and none of them may reach the menu as that key.
  for (std::uint8_t second : {67, 48, 65}) {
    for (const char* item : {"C", "c"}) {
      Rig rig;
      rig.StartUp();
      rig.fake.dir.Write("ONE.SAW", "3 0 0 180 30 ahead, where the mount is\r\n");
      rig.fake.terminal.Type(std::string("P") + item + "1\rY");
      // Each second code would betray itself if the menu read it as a plain key: 67 and 65 would
      // open a run and replace the menu's title, and 48 would switch the windings off again.
      rig.fake.terminal.PressExtended(second);
      EXPECT_THROW(shell::MainMenuLoop(rig.sys, rig.session), KeysExhausted);
      EXPECT_EQ(rig.Text(2, 3, 53), "    Pointing & Tracking Menu") << rig.Screen();
      // The targets come from the 180 and 30 in the file's line, which are also the mount's
      // starting position.
      EXPECT_EQ(rig.sys.mount.az.target, 180) << item << ": the mount was sent to the file's prediction";
      EXPECT_EQ(rig.sys.mount.alt.target, 30);
      EXPECT_FALSE(rig.sys.mount.motors_off) << "energised by the slew, and no 0 reached the menu";
    }
  }
}

TEST(SaveQuestion, AskedOnLeavingTheCalibrationMenu) {
  Rig rig;
  rig.StartUp();
  // The script stops right after Esc, so the run ends with the question on the screen and its
  // answer still awaited.
  RunMenus(rig, "M\x1b");
  std::vector<std::string> want = {"Do you want to save these settings as", "future defaults? <N>"};
  EXPECT_EQ(rig.Rows(2, 3, 3, 53), want);
  // The calibration menu had text in this row, so an empty one shows that the menu was cleared
  // away before the question was put.
  EXPECT_EQ(rig.Text(4, 3, 53), "");
  EXPECT_EQ(rig.Colour(3, 2), core::kCyan);
  EXPECT_EQ(rig.Colour(3, 3), core::kCyan);
  EXPECT_EQ(rig.fake.terminal.cursor.shape, platform::CursorShape::Underline);
  // The second line is 20 characters long and starts in column 3, so it ends in column 22. One
  // blank follows, and the cursor waits in column 24.
  EXPECT_EQ(rig.fake.terminal.cursor.column, 24) << "after \"<N> \"";
  EXPECT_EQ(rig.fake.terminal.cursor.row, 3);
}

TEST(SaveQuestion, OnlyYesWritesTheSetupAndQEndsTheProgram) {
  const std::string changed = [] {
    std::string s = testing::kTestSetup;
    // The expected file differs from the test setup in one line, 10 becoming 15, the slew delay
    // set below. The search includes the line ends and the two following values to hit that line
    // alone, and 14 is the length of the whole pattern with each \r\n counted as two. Should the
    // setup lose this sequence, replace throws.
    s.replace(s.find("\r\n10\r\n12\r\n30\r\n"), 14, "\r\n15\r\n12\r\n30\r\n");
    return s;
  }();
  // The last answer is an extended key whose second code is Q: it must count as a plain no and not
  // end the program. Its length is given because a string built from the bare literal would stop
  // at the zero and be empty.
  struct Case {
    std::string answer;
    bool saved;
    bool quits;
  } cases[] = {
      {"Y", true, false},  {"y", true, false},  {"N", false, false},  {"\r", false, false},
      {"x", false, false}, {"Q", false, true},  {"q", false, true},   {std::string("\0Q", 2), false, false},
  };
  for (const auto& c : cases) {
    Rig rig;
    rig.StartUp();
    rig.sys.drive.alt.slew_delay = 15;  // a setting changed in the menu
    rig.fake.terminal.Type("M\x1b" + c.answer);
    if (c.quits) {
      // No exception is expected here: if Q failed to end the loop, KeysExhausted would escape and
      // fail the test.
      shell::MainMenuLoop(rig.sys, rig.session);  // returns: the answer's Q ends the main menu too
    } else {
      EXPECT_THROW(shell::MainMenuLoop(rig.sys, rig.session), KeysExhausted) << "answer " << int(c.answer[0]);
      EXPECT_EQ(rig.Text(2, 3, 53), "    Main Menu");
    }
    EXPECT_EQ(rig.fake.dir.Read("SETUP.DAT"), c.saved ? changed : testing::kTestSetup) << "answer " << int(c.answer[0]);
    EXPECT_EQ(rig.sys.drive.alt.slew_delay, 15) << "the setting stays in force either way";
  }
}

TEST(SubMenus, SettingsItemsOpenTheirScreens) {
  Rig rig;
  rig.StartUp();
  RunMenus(rig, "S1");
  EXPECT_EQ(rig.Text(2, 3, 53), "Set the PC Date and Time");
  // The site screen reads one key for its choice: an Esc there ends the Settings menu.
  RunMenus(rig, "S2\x1b");
  EXPECT_EQ(rig.Text(2, 3, 53), "    Main Menu");
  // The site screen leaves its last key in sys.key, and the menu ends on finding 27 there, so one
  // Esc closes both.
  EXPECT_EQ(rig.sys.key, 27);
}

TEST(SubMenus, AnEscReadLastByAnOperationEndsItsMenu) {
  // An Esc pressed during the slew of item 3 is dropped by the slew, but it is the last
  // key read: the Pointing & Tracking menu ends with the slew.
  Rig rig;
  rig.StartUp();
  // P opens the menu, 3 picks the item, "31" and Enter give the altitude, and the second Enter
  // answers the next prompt without a value.
  rig.fake.terminal.Type("P331\r\r");
  // The pause keeps the Esc back until the slew is under way; typed at once, it would already be
  // waiting when the slew begins.
  rig.fake.terminal.Pause(5);
  rig.fake.terminal.Type("\x1b");
  EXPECT_THROW(shell::MainMenuLoop(rig.sys, rig.session), KeysExhausted);
  EXPECT_EQ(rig.Text(2, 3, 53), "    Main Menu");
  EXPECT_NEAR(rig.sys.mount.alt.position, 31, 1e-9) << "the slew ran to its end";
  // From 30 to 31 degrees at 0.01 a step makes 100 steps, of which the first only energises,
  // leaving 99 counted.
  EXPECT_EQ(rig.fake.mount.high().steps_up, 99) << "the first step energised the windings";
}

}  // namespace
}  // namespace altaz
