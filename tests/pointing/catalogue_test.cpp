// The catalogue files as the reader takes them, and the lists the user chooses objects
// from: the lists menu, paging by 18, the marks of objects above the altitude limit and
// the number prompt.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <tuple>
#include <vector>

#include "astro/coordinates.h"
#include "astro/sky_clock.h"
#include "platform/terminal.h"
#include "pointing/catalogue.h"
#include "support/harness.h"

namespace altaz {
namespace {

using testing::KeysExhausted;
using testing::Rig;
namespace key = platform::key;

// n catalogue lines "2000.0 hh 30 15 + 20 10  5 Star k", RA one hour apart from 0h.
std::string CatalogueLines(int n, int first = 1) {
  std::string s;
  // The remainder keeps the hour within 0 to 23, which the reader accepts: Star 18 is at 18h, Star
  // 24 is back at 0h and Star 25 at 1h.
  for (int k = first; k < first + n; ++k)
    s += "2000.0 " + std::to_string(k % 24) + " 30 15 + 20 10  5 Star " + std::to_string(k) + "\r\n";
  return s;
}

// Holds a prepared rig together with the catalogues, because the menu takes both. Load goes
// through a real BRIGHT.OBJ in the fake directory, so the list tests also run the reader.
struct ListRig {
  ListRig() {
    rig.WriteDataFiles();
    rig.PrepareDrive();
  }
  // Replaces the Bright list in place and returns a reference into this rig. A second Load on the
  // same rig therefore changes what an earlier reference shows, and the reference must not outlive
  // the rig.
  pointing::ObjectCatalogue& Load(const std::string& contents) {
    rig.fake.dir.Write("BRIGHT.OBJ", contents);
    catalogues.lists[pointing::kBright] = pointing::LoadCatalogue(rig.sys, "BRIGHT.OBJ");
    return catalogues.lists[pointing::kBright];
  }
  // The list window, columns 1..54 of screen rows 3..25.
  std::vector<std::string> ListRows() const { return rig.Rows(3, 25, 1, 54); }
  Rig rig;
  pointing::Catalogues catalogues;
};

// The sign is the two characters straight after the RA seconds, and the degrees are read from what
// follows. In "17 -5" the sign is " -" and the degrees 5; in "17  -5" both blanks are used up as
// the sign, so the minus stays with the number and gives -5.
TEST(LoadCatalogue, ReadsSignTextsDescriptionsAndNumbersOnTheNextLine) {
  struct Case {
    const char* what;
    const char* text;
    int count;
    const char* sign;  // of the first entry
    int dec_d;
    bool south;
    // The name keeps the blank after the Dec seconds, and that blank counts towards the 30
    // characters: one blank, 26 letters and "012" make 30.
    const char* name;
  } cases[] = {
      {"blank, minus", "2000.0 5 35 17 - 5 23 28 Orion Nebula\r\n", 1, " -", 5, true, " Orion Nebula"},
      {"minus before the degrees", "2000.0 5 35 17 -5 23 28 X\r\n", 1, " -", 5, true, " X"},
      {"minus, blank", "2000.0 5 35 17- 5 23 28 X\r\n", 1, "- ", 5, true, " X"},
      {"two blanks: north whatever the degrees say", "2000.0 5 35 17  -5 23 28 X\r\n", 1, "  ", -5, false, " X"},
      {"blank, plus", "2000.0 5 35 17 + 5 23 28 X\r\n", 1, " +", 5, false, " X"},
      {"cut after 30 characters", "2000.0 5 35 17 + 5 23 28 abcdefghijklmnopqrstuvwxyz0123456789\r\n", 1, " +", 5,
       false, " abcdefghijklmnopqrstuvwxyz012"},
      {"seconds on the next line", "2000.0 5 35\r\n17 - 5 23 28 X\r\n1950.0 1 2 3 + 4 5 6 Y\r\n", 2, " -", 5, true,
       " X"},
      {"LF line ends, no last line end", "2000.0 5 35 17 - 5 23 28 X\n1950.0 1 2 3 + 4 5 6 Y", 2, " -", 5, true,
       " X"},
      {"an empty last line is one more entry", "2000.0 5 35 17 - 5 23 28 X\r\n\r\n", 2, " -", 5, true, " X"},
      {"an empty file", "", 0, "", 0, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ListRig l;
    const auto& cat = l.Load(c.text);
    ASSERT_EQ(cat.count, c.count);
    // With no entries there is no first object to compare, only the count.
    if (c.count == 0) continue;
    // Entries are numbered from 1. Each row's first object has the same epoch, RA, Dec minutes and
    // Dec seconds, so those are checked against constants and a new row must keep them.
    const auto& e = cat.entries[1];
    EXPECT_DOUBLE_EQ(e.epoch, 2000.0);
    EXPECT_EQ(e.ra_h, 5);
    EXPECT_EQ(e.ra_m, 35);
    EXPECT_EQ(e.ra_s, 17);
    EXPECT_EQ(e.dec_sign, c.sign);
    EXPECT_EQ(e.dec_d, c.dec_d);
    EXPECT_EQ(e.dec_m, 23);
    EXPECT_EQ(e.dec_s, 28);
    EXPECT_EQ(e.name, c.name);
    EXPECT_EQ(astro::IsSouthSign(e.dec_sign), c.south);
  }
  ListRig l;
  // The table looks at the first entry alone, so the zeros of the extra entry made by the empty
  // last line are checked here.
  const auto& cat = l.Load("2000.0 5 35 17 - 5 23 28 X\r\n\r\n");
  const auto& zero = cat.entries[2];
  EXPECT_EQ(zero.epoch, 0);
  EXPECT_EQ(zero.ra_h + zero.ra_m + zero.ra_s + zero.dec_d + zero.dec_m + zero.dec_s, 0);
  EXPECT_EQ(zero.dec_sign, "");
  EXPECT_EQ(zero.name, "");
}

TEST(LoadCatalogue, KeepsTheFirstHundredWithANote) {
  ListRig l;
  // Of 103 lines the first 100 stay, Star 100 being the last at index 100, and the other three are
  // reported in one note rather than one each.
  const auto& cat = l.Load(CatalogueLines(103));
  EXPECT_EQ(cat.count, pointing::kCatalogueSize);
  EXPECT_EQ(cat.entries[100].name, " Star 100");
  ASSERT_EQ(l.rig.sys.startup_notes.size(), 1u);
  EXPECT_EQ(l.rig.sys.startup_notes[0], "BRIGHT.OBJ: 3 objects past the 100th left out");
}

// A list of n objects from the Bright list's menu key, paged with the given keys.
void OpenList(ListRig& l, int n, const std::string& page_keys) {
  // The keys run out while the list waits for input, and the exception leaves the screen as it
  // stood at that prompt, ready to be checked. A test that goes on must type its keys again from
  // the menu.
  l.Load(CatalogueLines(n));
  l.rig.fake.terminal.Type("B" + page_keys);
  EXPECT_THROW(pointing::ObjectListsMenu(l.rig.sys, l.catalogues), KeysExhausted);
}

TEST(ObjectLists, MenuRowsAndKeys) {
  ListRig l;
  l.Load(CatalogueLines(3));
  l.rig.fake.terminal.Pause(5);
  l.rig.fake.terminal.PressExtended(66);  // F8: its second code is 'B', which must not open the list
  // A key with a second code ends the menu with no object, and key is left at 0 rather than at
  // that second code.
  EXPECT_EQ(pointing::ObjectListsMenu(l.rig.sys, l.catalogues), 0);
  EXPECT_EQ(l.rig.sys.key, 0);
  std::vector<std::string> want = {"   Object lists Menu",
                                   "   ~~~~~~~~~~~~~~~~~",
                                   "B  Bright Stars",
                                   "M  Double & Multiple stars",
                                   "O  Open star Clusters",
                                   "G  Globular Clusters",
                                   "N  Nebulae",
                                   "X  Galaxies",
                                   "Z  Miscellaneous",
                                   "",
                                   "Select required list:"};
  EXPECT_EQ(l.rig.Rows(3, 13, 1, 54), want) << l.rig.Screen();
  // Colour and Background take the column first and then the row, while Text and Rows take rows
  // first.
  EXPECT_EQ(l.rig.Colour(4, 3), core::kGreen);
  EXPECT_EQ(l.rig.Text(2, 58, 78), "    Date & Times");
  EXPECT_EQ(l.rig.Text(17, 58, 78), "   Mount Position");
  EXPECT_NE(l.rig.Text(22, 58, 78).find("RA  ="), std::string::npos) << "the RA/DEC panel runs";
  EXPECT_TRUE(l.rig.fake.terminal.cursor.shape == platform::CursorShape::Hidden);

  // Lower case chooses as well; Esc chooses nothing and is left in key.
  for (auto [keys, number, last] : {std::tuple{"b2\r", 2, 'b'}, std::tuple{"\x1b", 0, '\x1b'}}) {
    l.rig.fake.terminal.Type(keys);
    EXPECT_EQ(pointing::ObjectListsMenu(l.rig.sys, l.catalogues), number) << keys;
    // The key is compared just for Esc; the 'b' in the other tuple is not checked.
    if (number == 0) {
      EXPECT_EQ(l.rig.sys.key, static_cast<std::uint8_t>(last));
    }
  }
}

TEST(ObjectLists, ShortListShowsHeaderLinesNoteAndNumberPrompt) {
  ListRig l;
  // At this latitude Dec -70 culminates at 90 - 51.4778 - 70, about -31.5 degrees, so Low cannot
  // earn a mark at any hour. Dec +40 swings between about 1.5 and 78.5 degrees, so the mark of
  // High depends on the rig's clock as well.
  l.rig.sys.site.latitude = 51.4778;
  l.Load("2000.0 8 30 15 + 40 10  5 High\r\n2000.0 8 30 15 - 70  0  0 Low\r\n");
  l.rig.fake.terminal.Type("B");
  EXPECT_THROW(pointing::ObjectListsMenu(l.rig.sys, l.catalogues), KeysExhausted);
  auto rows = l.ListRows();
  std::vector<std::string> want = {" No     RA       DEC      Description",
                                   "**************************************",
                                   " 1 *  8 30 15  +40 10  5  High",
                                   " 2    8 30 15  -70  0  0  Low",
                                   "",
                                   "* - Object currently above Horizon or Alt low limit",
                                   "Enter number to select object ( 0 to Abort )"};
  // The window has 23 rows; the ones below the prompt are dropped before the comparison.
  rows.resize(want.size());
  EXPECT_EQ(rows, want) << l.rig.Screen();
  EXPECT_EQ(l.rig.Colour(1, 3), core::kGreen);
  EXPECT_EQ(l.rig.Colour(1, 5), core::kCyan);
  // Column 3 is the blank before the star in column 4, so the mark's colour already begins there.
  EXPECT_EQ(l.rig.Colour(3, 5), core::kMagenta) << "the mark";
  EXPECT_EQ(l.rig.Colour(8, 5), core::kCyan);
  EXPECT_EQ(l.rig.Colour(1, 8), core::kMagenta) << "the note";
  EXPECT_EQ(l.rig.Background(1, 9), core::kRed);
  EXPECT_EQ(l.rig.Colour(1, 9), core::kBlack);
  EXPECT_EQ(l.rig.fake.terminal.cursor.row, 9);
  // The prompt is 44 characters long, so one blank follows it in column 45 and typing starts in
  // column 46.
  EXPECT_EQ(l.rig.fake.terminal.cursor.column, 46) << "after the prompt";
}

TEST(ObjectLists, PagesOfEighteen) {
  {
    SCOPED_TRACE("18 objects: one page, then a header with nothing under it");
    ListRig l;
    // A full page asks for a key even when no object is left, so the x is needed to reach the
    // number prompt.
    OpenList(l, 18, "x");
    // Index i of these rows is screen row i + 3, so index 22 is row 25, the last of the window.
    auto rows = l.ListRows();
    // The page scrolled up by the header, its stars line, the empty line and the note.
    EXPECT_EQ(rows[14], "18   18 30 15  +20 10  5  Star 18");
    EXPECT_EQ(rows[15], "");
    EXPECT_EQ(rows[16], "* - Object currently above Horizon or Alt low limit");
    EXPECT_EQ(rows[17], "Press S to Select, any other key for more.");
    EXPECT_EQ(rows[18], "No     RA        DEC      Description");
    EXPECT_EQ(rows[19], "**************************************");
    EXPECT_EQ(rows[20], "");
    EXPECT_EQ(rows[21], "* - Object currently above Horizon or Alt low limit");
    EXPECT_EQ(rows[22], "Enter number to select object ( 0 to Abort )");
  }
  {
    SCOPED_TRACE("40 objects: pages after 18 and 36, then four");
    ListRig l;
    l.Load(CatalogueLines(40));
    l.rig.fake.terminal.Type("B");
    l.rig.fake.terminal.PressExtended(key::kDelete);  // its second code 83 is 'S': not a select
    EXPECT_THROW(pointing::ObjectListsMenu(l.rig.sys, l.catalogues), KeysExhausted);
    auto rows = l.ListRows();
    EXPECT_EQ(rows[0], "No     RA        DEC      Description") << l.rig.Screen();
    // A full page fills the window exactly: two header lines, 18 objects, an empty line, the note
    // and the prompt make 23 rows. A longer page would scroll its own header away.
    EXPECT_EQ(rows[2].substr(0, 2), "19");
    EXPECT_EQ(rows[19].substr(0, 2), "36");
    EXPECT_EQ(rows[22], "Press S to Select, any other key for more.");
    l.rig.fake.terminal.Type(" ");
    // Called on its own, the number prompt gets one blank and no Enter, so no number is completed
    // and the keys run out.
    EXPECT_THROW(pointing::SelectObject(l.rig.sys, l.catalogues.lists[pointing::kBright], 40), KeysExhausted);
  }
  {
    ListRig l;
    l.Load(CatalogueLines(40));
    // The two blanks answer the prompts after objects 18 and 36, which leaves 37 to 40 under a
    // third header.
    l.rig.fake.terminal.Type("B  ");
    EXPECT_THROW(pointing::ObjectListsMenu(l.rig.sys, l.catalogues), KeysExhausted);
    auto rows = l.ListRows();
    EXPECT_EQ(rows[22], "Enter number to select object ( 0 to Abort )") << l.rig.Screen();
    EXPECT_EQ(rows[21], "* - Object currently above Horizon or Alt low limit");
    EXPECT_EQ(rows[20], "");
    EXPECT_EQ(rows[19].substr(0, 2), "40");
    EXPECT_EQ(rows[16].substr(0, 2), "37");
    EXPECT_EQ(rows[15], "**************************************");
    EXPECT_EQ(rows[14], "No     RA        DEC      Description");
  }
}

TEST(ObjectLists, SAtThePagePromptSelectsOverThePrompt) {
  ListRig l;
  OpenList(l, 30, "s");
  auto rows = l.ListRows();
  // Nothing has scrolled yet: object 18 is still in the row where the first page put it, and the
  // number prompt has taken the place of the page prompt in row 25.
  EXPECT_EQ(rows[19], "18   18 30 15  +20 10  5  Star 18");
  EXPECT_EQ(rows[22], "Enter number to select object ( 0 to Abort )") << l.rig.Screen();
  EXPECT_EQ(l.rig.Background(1, 25), core::kRed);
  EXPECT_EQ(l.rig.fake.terminal.cursor.column, 46);
  l.rig.fake.terminal.Type("Bs25\r");  // a later object than those shown
  // The number is checked against the whole list of 30, not against the 18 on the page, so 25 is
  // accepted.
  EXPECT_EQ(pointing::ObjectListsMenu(l.rig.sys, l.catalogues), 25);
  EXPECT_EQ(l.rig.sys.object.name, " Star 25");
}

TEST(ObjectLists, NumberPromptAcceptsOnlyANumberOfTheList) {
  ListRig l;
  l.Load("1950.0 5 35 17 - 5 23 28 Orion Nebula\r\n2000.0 1 2 3 + 4 5 6 Y\r\n");
  // A known old name shows that the choice really overwrites the object.
  l.rig.sys.object.name = "before";
  // Text, a number beyond the count and a negative one are read again without a message.
  l.rig.fake.terminal.Type("B");
  l.rig.fake.terminal.PressExtended(key::kF1);  // ignored while typing
  // Five answers in turn: text, 3 with two objects in the list, -1, an empty line, and at last 1,
  // which is taken.
  l.rig.fake.terminal.Type("abc\r3\r-1\r\r1\r");
  EXPECT_EQ(pointing::ObjectListsMenu(l.rig.sys, l.catalogues), 1);
  const auto& o = l.rig.sys.object;
  EXPECT_EQ(o.name, " Orion Nebula");
  EXPECT_DOUBLE_EQ(o.epoch, 1950.0);
  EXPECT_EQ(o.ra_h, 5);
  EXPECT_EQ(o.ra_m, 35);
  EXPECT_DOUBLE_EQ(o.ra_s, 17);
  EXPECT_EQ(o.dec_sign, " -");
  EXPECT_EQ(o.dec_d, 5);
  EXPECT_EQ(o.dec_m, 23);
  EXPECT_DOUBLE_EQ(o.dec_s, 28);
  // The epoch of today is the year plus the day over 365.25, here about 2026.9747. It is kept
  // beside the catalogue's 1950, which stays as read.
  EXPECT_NEAR(o.epoch_now, 2026 + 356 / 365.25, 1e-9);
  EXPECT_EQ(l.rig.Text(5, 1, 54), "") << "the window is cleared";
  EXPECT_TRUE(l.rig.sys.console.Cursor().shape == platform::CursorShape::Hidden);

  l.rig.fake.terminal.Type("B0\r");
  EXPECT_EQ(pointing::ObjectListsMenu(l.rig.sys, l.catalogues), 0);
  EXPECT_EQ(l.rig.sys.object.name, " Orion Nebula") << "0 copies nothing";

  // An empty list takes only 0.
  l.Load("");
  // With a count of 0 the 1 is refused and read again. Had it been accepted, the 0 and its Enter
  // would be left over and the exhaustion check below would fail.
  l.rig.fake.terminal.Type("B1\r0\r");
  EXPECT_EQ(pointing::ObjectListsMenu(l.rig.sys, l.catalogues), 0);
  EXPECT_TRUE(l.rig.fake.terminal.Exhausted());
}

TEST(ObjectLists, MarksAreForTheMomentTheListBeganAndTheLimitIsNotAbove) {
  ListRig l;
  auto& sys = l.rig.sys;
  sys.site.latitude = 51.4778;
  // The sidereal time is read on the next line, so the clock has to be brought up to date first.
  astro::UpdateClock(sys);
  // Rounding down puts the RA 0 to 1 hour behind the sidereal time: at 6.4 h the objects get RA 6
  // h and stand 0.4 h, or 6 degrees, past the meridian.
  const double ra_hours = std::floor(sys.clock.lst);  // within an hour of the meridian
  // Object 2 stands exactly at the limit: the limit is set to its altitude now.
  sys.drive.alt_low_limit = astro::ArcSinDeg(astro::CosDeg(15 * (sys.clock.lst - ra_hours)) *
                                                 astro::CosDeg(sys.site.latitude) * astro::CosDeg(30) +
                                             astro::SinDeg(sys.site.latitude) * astro::SinDeg(30));
  std::string h = std::to_string(static_cast<int>(ra_hours));
  std::string text;
  // Twenty objects are enough to run past the first 18, so a second page is drawn after the long
  // pause.
  for (int k = 1; k <= 20; ++k) {
    // High near the meridian now, low in the North twelve hours later.
    const char* dec = k == 2 ? "30  0  0" : "40  0  0";
    text += "2000.0 " + h + "  0  0 + " + dec + " Object " + std::to_string(k) + "\r\n";
  }
  l.Load(text);
  l.rig.fake.terminal.Type("B");
  EXPECT_THROW(pointing::ObjectListsMenu(sys, l.catalogues), KeysExhausted);
  auto rows = l.ListRows();
  EXPECT_EQ(rows[2].substr(0, 4), " 1 *") << l.rig.Screen();
  EXPECT_EQ(rows[3].substr(0, 4), " 2  ") << "exactly at the limit";

  l.rig.fake.terminal.Type("B");
  l.rig.fake.terminal.Pause(12 * 3600 * 1000);  // the first page is read for twelve hours
  l.rig.fake.terminal.Type(" ");
  EXPECT_THROW(pointing::ObjectListsMenu(sys, l.catalogues), KeysExhausted);
  rows = l.ListRows();
  EXPECT_EQ(rows[16], "No     RA        DEC      Description") << l.rig.Screen();
  // By now these objects are far below the limit. The stars show that the second page uses the
  // moment the list began and not the moment the page is drawn.
  EXPECT_EQ(rows[18].substr(0, 4), "19 *");
  EXPECT_EQ(rows[19].substr(0, 4), "20 *");

  l.rig.fake.terminal.Type("B");
  EXPECT_THROW(pointing::ObjectListsMenu(sys, l.catalogues), KeysExhausted);
  rows = l.ListRows();
  // Opening the list again takes a new moment: object 1 now stands only about 2 degrees high and
  // loses its star.
  EXPECT_EQ(rows[2].substr(0, 4), " 1  ") << "a new list, twelve hours later";
}

}  // namespace
}  // namespace altaz
