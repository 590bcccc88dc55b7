// The site screen: a typed site (in force at once, added to PLACES.DAT on Y), the list of
// saved sites in its columns with a pause every 20 lines, and the choice from it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/terminal.h"
#include "settings/places.h"
#include "settings/site.h"
#include "support/harness.h"

namespace altaz {
namespace {

using testing::KeysExhausted;
using testing::Rig;
namespace key = platform::key;

// Runs SetObservingSite with scripted keys, through K for a typed site and D for the list of saved
// ones. Three things can change and are checked apart: the site in force (sys.site), the table in
// session.places and the file PLACES.DAT. WithPlaces sets all three up, with Greenwich in force so
// that a change of site is visible. When the keys run out, KeysExhausted breaks the call off at
// the prompt it has reached and leaves that screen to be compared; with enough keys the call
// returns, and several tests then expect a blank screen.
const ObservingSite kGreenwich{"Greenwich", 0, 0.0, 51.4778};

// PLACES.DAT read as at start-up, with Greenwich in force.
void WithPlaces(Rig& rig, const std::string& places = testing::kTestPlaces) {
  // The file has to be there before LoadPlaces, which throws when it finds none. An empty string
  // still writes a file, one with no sites.
  rig.fake.dir.Write("PLACES.DAT", places);
  rig.session.places = settings::LoadPlaces(rig.sys);
  rig.sys.site = kGreenwich;
}

void ExpectSite(const ObservingSite& s, const std::string& town, int zone, double lon, double lat) {
  EXPECT_EQ(s.town, town);
  EXPECT_EQ(s.zone, zone);
  EXPECT_DOUBLE_EQ(s.longitude, lon);
  EXPECT_DOUBLE_EQ(s.latitude, lat);
}

std::string NumberedPlaces(int count) {
  std::string file;
  // Place i gets zone 1, longitude i and latitude -i, so a listed or chosen entry shows its own
  // number: place 45 is at 45, -45. For the 50 places used here the values stay within the
  // accepted ranges.
  for (int i = 1; i <= count; ++i)
    file += "Place " + std::to_string(i) + "\r\n1\r\n" + std::to_string(i) + ".000000\r\n-" + std::to_string(i) +
            ".000000\r\n";
  return file;
}

bool ScreenIsBlank(const Rig& rig) {
  // Text gives an empty string for a row of blanks, so this looks at characters only; colours left
  // behind do not count.
  for (int r = 1; r <= platform::kScreenRows; ++r)
    if (!rig.Text(r, 1, 80).empty()) return false;
  return true;
}

TEST(SiteScreen, OpensWithTheSitePanelAndBothChoices) {
  Rig rig;
  WithPlaces(rig);
  // Athens is not among the saved places here, so the panel can only have taken it from sys.site.
  rig.sys.site = {"Athens", 2, 23.7275, 37.9838};
  // No key is typed, so the call breaks off at its first wait, with the opening screen complete.
  EXPECT_THROW(settings::SetObservingSite(rig.sys, rig.session.places), KeysExhausted);
  std::vector<std::string> want = {
      "Set observing site position",
      "~~~~~~~~~~~~~~~~~~~~~~~~~~~",
      "Press  K  to enter (a new location) in through the Keyboard",
      "       D  to choose (a previously saved location) from Disk",
      "",
  };
  EXPECT_EQ(rig.Rows(1, 5), want) << rig.Screen();
  EXPECT_EQ(rig.Colour(1, 1), core::kRed);
  EXPECT_EQ(rig.Colour(1, 2), core::kRed);
  // Column 8 of row 4 is the D itself, after seven blanks: the letter to press is green.
  EXPECT_EQ(rig.Colour(8, 4), core::kGreen);
  // The panel shows the site in force before any change; the rest of the screen is clear.
  EXPECT_EQ(rig.Text(8, 56, 80), "┌───────────────────────┐") << rig.Screen();
  EXPECT_EQ(rig.Text(11, 58, 78), "       Athens");
  EXPECT_EQ(rig.Text(14, 58, 78), "Zone =   GMT + 2h");
  EXPECT_EQ(rig.Text(15, 56, 80), "└───────────────────────┘");
  EXPECT_EQ(rig.Text(1, 56, 80), "");
  EXPECT_EQ(rig.Text(16, 1, 80), "");
  EXPECT_EQ(rig.sys.console.Cursor().shape, platform::CursorShape::Underline);
}

TEST(SiteScreen, KeyboardEntryPromptsAndIsInForceBeforeTheAddQuestion) {
  Rig rig;
  WithPlaces(rig);
  // The K is taken as a single key, without Return; the name that follows is a line of its own.
  // The prompts ask for longitude, latitude and then zone, while the file holds the zone before
  // both.
  rig.fake.terminal.Type("K" "Kyoto\r" "135.7681\r" "35.0116\r" "9\r");
  EXPECT_THROW(settings::SetObservingSite(rig.sys, rig.session.places), KeysExhausted);
  std::vector<std::string> want = {
      "",
      "Enter name of Town / City (max. 20 chrs) : Kyoto",
      "Enter Longitude (in decimal, East is +)  : 135.7681",
      "Enter Latitude (in decimal, North is +)  : 35.0116",
      "Enter zone correction  (East is +)       : 9",
      "",
      "Do you want to add this place to the disk <N> ?",
  };
  EXPECT_EQ(rig.Rows(5, 11, 1, 55), want) << rig.Screen();
  // The keys end at the question about the disk, so the new site is already in force before that
  // is answered.
  ExpectSite(rig.sys.site, "Kyoto", 9, 135.7681, 35.0116);
}

TEST(SiteScreen, AddingASiteRewritesPlacesWithTheNewOneLast) {
  for (const char* yes : {"Y", "y"}) {
    Rig rig;
    WithPlaces(rig);
    rig.fake.terminal.Type(std::string("k") + "Kyoto\r" "135.7681\r" "35.0116\r" "9\r" + yes);
    settings::SetObservingSite(rig.sys, rig.session.places);
    // The whole file is written again, not just extended, yet the old sites come out unchanged
    // because the test data already has the form SavePlaces writes.
    EXPECT_EQ(rig.fake.dir.Read("PLACES.DAT"),
              std::string(testing::kTestPlaces) + "Kyoto\r\n9\r\n135.768100\r\n35.011600\r\n");
    ExpectSite(rig.sys.site, "Kyoto", 9, 135.7681, 35.0116);
    EXPECT_TRUE(ScreenIsBlank(rig)) << rig.Screen();

    // The file reads back into the same table.
    auto table = rig.session.places.entries;
    rig.session.places = settings::LoadPlaces(rig.sys);
    ASSERT_EQ(rig.session.places.count, 3);
    for (int i = 1; i <= 3; ++i) {
      EXPECT_EQ(rig.session.places.entries[i].town, table[i].town);
      EXPECT_EQ(rig.session.places.entries[i].zone, table[i].zone);
      EXPECT_DOUBLE_EQ(rig.session.places.entries[i].longitude, table[i].longitude);
      EXPECT_DOUBLE_EQ(rig.session.places.entries[i].latitude, table[i].latitude);
    }
  }
}

TEST(SiteScreen, AnyOtherAnswerKeepsTheTypedSiteWithoutAddingIt) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> answer;
    std::uint8_t key_after;
  };
  const Case cases[] = {
      {"N", {'N'}, 'N'},
      {"Enter", {key::kEnter}, key::kEnter},
      {"Esc", {key::kEsc}, key::kEsc},
      {"an arrow, read whole", {key::kExtended, key::kUp}, key::kExtended},
  };
  for (const auto& c : cases) {
    Rig rig;
    WithPlaces(rig);
    rig.fake.terminal.Type("K" "Kyoto\r" "135.7681\r" "35.0116\r" "9\r");
    // The codes are pressed one by one because some of these answers are not text that Type could
    // be given as a plain string.
    for (auto k : c.answer) rig.fake.terminal.Press(k);
    settings::SetObservingSite(rig.sys, rig.session.places);
    EXPECT_EQ(rig.fake.dir.Read("PLACES.DAT"), testing::kTestPlaces) << c.name;
    EXPECT_EQ(rig.session.places.count, 2) << c.name;
    ExpectSite(rig.sys.site, "Kyoto", 9, 135.7681, 35.0116);
    EXPECT_EQ(rig.sys.key, c.key_after) << c.name;
    EXPECT_TRUE(rig.fake.terminal.Exhausted()) << c.name;
  }
}

TEST(SiteScreen, TheTownKeepsItsFirstTwentyCharacters) {
  struct Case {
    const char* typed;
    const char* town;
  };
  const Case cases[] = {
      {"Llanfairpwllgwyngyll", "Llanfairpwllgwyngyll"},
      {"Llanfairpwllgwyngyllgogerychwyrn", "Llanfairpwllgwyngyll"},
      {"", ""},
  };
  for (const auto& c : cases) {
    Rig rig;
    WithPlaces(rig);
    // In the second case 32 characters are typed and 20 kept. The other 12 must be dropped with
    // their line and not reach the longitude prompt, where they would be refused as no number.
    rig.fake.terminal.Type(std::string("K") + c.typed + "\r" "-4.2\r" "53.22\r" "0\r" "y");
    settings::SetObservingSite(rig.sys, rig.session.places);
    EXPECT_EQ(rig.sys.site.town, c.town) << c.typed;
    // Two places are loaded, so the added one is entry 3.
    EXPECT_EQ(rig.session.places.entries[3].town, c.town) << c.typed;
    EXPECT_EQ(rig.fake.dir.Read("PLACES.DAT"),
              std::string(testing::kTestPlaces) + c.town + "\r\n0\r\n-4.200000\r\n53.220000\r\n");
  }
}

TEST(SiteScreen, TextThatIsNoNumberAsksAgain) {
  Rig rig;
  WithPlaces(rig);
  // The first word of a line is taken and the rest skipped; a word that is no number, an
  // empty line and a real for the zone are asked again.
  rig.fake.terminal.Type("K" "Quito\r" "east\r" "-78.5 deg\r" "\r" "-0.22\r" "2.5\r" "-5\r");
  EXPECT_THROW(settings::SetObservingSite(rig.sys, rig.session.places), KeysExhausted);
  // A refused word brings only the same prompt again, on the next row. The message with the range
  // belongs to numbers that do convert but lie outside it.
  std::vector<std::string> want = {
      "Enter name of Town / City (max. 20 chrs) : Quito",
      "Enter Longitude (in decimal, East is +)  : east",
      "Enter Longitude (in decimal, East is +)  : -78.5 deg",
      "Enter Latitude (in decimal, North is +)  :",
      "Enter Latitude (in decimal, North is +)  : -0.22",
      "Enter zone correction  (East is +)       : 2.5",
      "Enter zone correction  (East is +)       : -5",
      "",
      "Do you want to add this place to the disk <N> ?",
  };
  EXPECT_EQ(rig.Rows(6, 14, 1, 55), want) << rig.Screen();
  ExpectSite(rig.sys.site, "Quito", -5, -78.5, -0.22);
}

TEST(SiteScreen, NumbersOutsideTheirRangeAreAskedAgainWithTheRange) {
  Rig rig;
  WithPlaces(rig);
  // Each prompt gets one value outside its range and then a good one. The -90 and the 14 are
  // limits themselves, so the ranges include their ends.
  rig.fake.terminal.Type("K" "Pole\r" "400\r" "10\r" "91\r" "-90\r" "15\r" "14\r");
  EXPECT_THROW(settings::SetObservingSite(rig.sys, rig.session.places), KeysExhausted);
  std::vector<std::string> want = {
      "Enter name of Town / City (max. 20 chrs) : Pole",
      "Enter Longitude (in decimal, East is +)  : 400",
      "Please enter a number from -180 to 360.",
      "Enter Longitude (in decimal, East is +)  : 10",
      "Enter Latitude (in decimal, North is +)  : 91",
      "Please enter a number from -90 to 90.",
      "Enter Latitude (in decimal, North is +)  : -90",
      "Enter zone correction  (East is +)       : 15",
      "Please enter a number from -12 to 14.",
      "Enter zone correction  (East is +)       : 14",
  };
  EXPECT_EQ(rig.Rows(6, 15, 1, 55), want) << rig.Screen();
  // One tone for each refusal: 400, 91 and 15.
  EXPECT_EQ(rig.fake.tone.tones.size(), 3u);
  ExpectSite(rig.sys.site, "Pole", 14, 10, -90);
}

TEST(SiteScreen, AFullTableRefusesTheAdditionWithAMessage) {
  Rig rig;
  WithPlaces(rig, NumberedPlaces(settings::kPlaceTableSize));
  const std::string before = rig.fake.dir.Read("PLACES.DAT");
  rig.fake.terminal.Type("K" "Kyoto\r" "135.7681\r" "35.0116\r" "9\r" "Y");
  // The message waits for a key of its own. Here the keys end there so that the message can be
  // read; the second rig adds a blank and runs to the return.
  EXPECT_THROW(settings::SetObservingSite(rig.sys, rig.session.places), KeysExhausted);
  EXPECT_EQ(rig.Text(12, 1, 55), "PLACES.DAT is full (50 places): not added.") << rig.Screen();
  EXPECT_EQ(rig.Text(13, 1, 55), "Press any key to continue.");

  Rig again;
  WithPlaces(again, NumberedPlaces(settings::kPlaceTableSize));
  again.fake.terminal.Type("K" "Kyoto\r" "135.7681\r" "35.0116\r" "9\r" "Y" " ");
  settings::SetObservingSite(again.sys, again.session.places);
  EXPECT_EQ(again.fake.dir.Read("PLACES.DAT"), before);
  EXPECT_EQ(again.session.places.count, settings::kPlaceTableSize);
  // Only the saving is refused: the typed site is in force even though neither table nor file has
  // it.
  ExpectSite(again.sys.site, "Kyoto", 9, 135.7681, 35.0116);
  // The blank that closed the message is not stored, so sys.key still holds the answer to the
  // question.
  EXPECT_EQ(again.sys.key, 'Y');
  EXPECT_TRUE(ScreenIsBlank(again));
}

const char* const kListFixture =
    "Greenwich\r\n0\r\n0.000000\r\n51.477800\r\n"
    "Athens\r\n2\r\n23.727500\r\n37.983800\r\n"
    "New York\r\n-5\r\n-74.006000\r\n40.712800\r\n"
    "Kingston upon Hull\r\n0\r\n-0.332000\r\n53.744500\r\n"    // 18 characters: ends at column 22
    "Llanfairpwllgwyngyll\r\n0\r\n-4.200000\r\n53.220000\r\n"  // 20 characters: past column 22
    "Sydney\r\n10\r\n151.209300\r\n-33.868800\r\n";

TEST(SiteList, ShowsEverySavedSiteInItsColumns) {
  Rig rig;
  WithPlaces(rig, kListFixture);
  rig.fake.terminal.Type("D");
  EXPECT_THROW(settings::SetObservingSite(rig.sys, rig.session.places), KeysExhausted);
  //                      1        10        20        30        40        50
  //                      |........|.........|.........|.........|.........|...
  std::vector<std::string> want = {
      "",
      "No   Town / City       Longitude  Latitude  Time Zone",
      "--   -----------       ---------  --------  ---------",
      " 1  Greenwich             0.0000   51.4778  GMT - 0h",
      " 2  Athens               23.7275   37.9838  GMT + 2h",
      " 3  New York            -74.0060   40.7128  GMT - 5h",
      " 4  Kingston upon Hull   -0.3320   53.7445  GMT - 0h",
      " 5  Llanfairpwllgwyngyll   -4.2000   53.2200GMT - 0h",
      " 6  Sydney              151.2093  -33.8688  GMT + 10h",
      "",
      "Choose by number :",
  };
  // Longitude and latitude take 10 columns each after the name, normally ending at columns 32 and
  // 42. The 20-character town pushes both two columns right, to 34 and 44, while the zone stays at
  // column 45, so in row 5 no blank is left before GMT.
  EXPECT_EQ(rig.Rows(5, 15, 1, 55), want) << rig.Screen();
}

TEST(SiteList, ChoosesBySavedNumberAskingAgainOutsideTheList) {
  Rig rig;
  WithPlaces(rig, kListFixture);
  // The list has six sites, so 0 and 7 lie just outside it on either side; a word and an empty
  // line are refused in the same way, with no message. Four refusals and the open prompt make the
  // five rows below.
  rig.fake.terminal.Type("d" "0\r" "7\r" "two\r" "\r");
  EXPECT_THROW(settings::SetObservingSite(rig.sys, rig.session.places), KeysExhausted);
  std::vector<std::string> want = {
      "Choose by number : 0", "Choose by number : 7", "Choose by number : two", "Choose by number :",
      "Choose by number :",
  };
  EXPECT_EQ(rig.Rows(15, 19, 1, 55), want) << rig.Screen();
  ExpectSite(rig.sys.site, "Greenwich", 0, 0.0, 51.4778);

  Rig done;
  WithPlaces(done, kListFixture);
  // The same refusals, then a valid line: the number is its first word, and the rest is skipped.
  done.fake.terminal.Type("d" "0\r" "7\r" "two\r" "\r" "6 Sydney\r");
  settings::SetObservingSite(done.sys, done.session.places);
  ExpectSite(done.sys.site, "Sydney", 10, 151.2093, -33.8688);
  EXPECT_EQ(done.session.places.count, 6);
  // Choosing a saved site only puts it in force; the file is not written again.
  EXPECT_EQ(done.fake.dir.Read("PLACES.DAT"), kListFixture);
  EXPECT_TRUE(ScreenIsBlank(done)) << done.Screen();
}

TEST(SiteList, FortyFiveSitesPauseAfterTwentyAndForty) {
  struct Case {
    const char* keys;     // after D
    const char* row_24;   // the line above the cursor row
    const char* row_25;
  };
  const Case cases[] = {
      {"", "20  Place 20             20.0000  -20.0000  GMT + 1h", "Press any key for more"},
      {" ", "40  Place 40             40.0000  -40.0000  GMT + 1h", "Press any key for more"},
      {"  ", "", "Choose by number :"},
  };
  for (const auto& c : cases) {
    Rig rig;
    WithPlaces(rig, NumberedPlaces(45));
    rig.fake.terminal.Type(std::string("D") + c.keys);
    // Each case stops at a different wait: the first pause, the second, and the prompt for the
    // number. By then the list has scrolled, so the wait is always on row 25 and row 24 holds what
    // was printed just before it.
    EXPECT_THROW(settings::SetObservingSite(rig.sys, rig.session.places), KeysExhausted);
    EXPECT_EQ(rig.Text(24, 1, 55), c.row_24) << rig.Screen();
    EXPECT_EQ(rig.Text(25, 1, 55), c.row_25) << rig.Screen();
    // The first place that must not be on the screen yet: 21 with no key pressed, 41 after one.
    const std::string next = std::to_string(std::string(c.keys).size() * 20 + 21);
    EXPECT_EQ(rig.Screen().find("Place " + next + " "), std::string::npos) << "listed past the pause";
  }
  Rig rig;
  WithPlaces(rig, NumberedPlaces(45));
  // Two blanks pass the pauses after 20 and 40. The last five places need no pause, so the next
  // keys already go to the number prompt.
  rig.fake.terminal.Type("D" "  " "45\r");
  settings::SetObservingSite(rig.sys, rig.session.places);
  ExpectSite(rig.sys.site, "Place 45", 1, 45, -45);
}

TEST(SiteList, NoSavedSitesReturnsWithAMessage) {
  Rig rig;
  WithPlaces(rig, "");
  rig.fake.terminal.Type("D");
  EXPECT_THROW(settings::SetObservingSite(rig.sys, rig.session.places), KeysExhausted);
  EXPECT_EQ(rig.Rows(5, 7, 1, 55),
            (std::vector<std::string>{"", "No places are saved in PLACES.DAT.", "Press any key to continue."}))
      << rig.Screen();

  Rig done;
  WithPlaces(done, "");
  // Esc closes the message like any other key, and the site in force stays as it was.
  done.fake.terminal.Type("D" "\x1b");
  settings::SetObservingSite(done.sys, done.session.places);
  ExpectSite(done.sys.site, "Greenwich", 0, 0.0, 51.4778);
  EXPECT_EQ(done.sys.key, 'D') << "the key that closes the message is not a menu key";
  EXPECT_TRUE(ScreenIsBlank(done));
}

TEST(SiteScreen, AnyOtherKeyChangesNothing) {
  // Once with a plain key and once with an extended one. Neither is K or D, so the call returns at
  // once with site and file untouched, having only cleared the screen and left the key in sys.key.
  for (bool extended : {false, true}) {
    Rig rig;
    WithPlaces(rig);
    if (extended) {
      rig.fake.terminal.PressExtended(key::kDown);
    } else {
      rig.fake.terminal.Type("x");
    }
    settings::SetObservingSite(rig.sys, rig.session.places);
    ExpectSite(rig.sys.site, "Greenwich", 0, 0.0, 51.4778);
    EXPECT_EQ(rig.sys.key, extended ? key::kExtended : 'x');
    EXPECT_TRUE(rig.fake.terminal.Exhausted()) << "an extended key is read whole";
    EXPECT_EQ(rig.fake.dir.Read("PLACES.DAT"), testing::kTestPlaces);
    EXPECT_TRUE(ScreenIsBlank(rig));
  }
}

}  // namespace
}  // namespace altaz
