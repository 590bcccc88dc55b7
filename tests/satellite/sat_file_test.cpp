// SAT*.* files: the listing with satellite, date and start time, the paging, the data
// screen, lines that give no entry, the refusal of a short file and the confirmation.
#include <gtest/gtest.h>

#include "satellite/reader_rig.h"
#include "satellite/sat_file.h"

namespace altaz {
namespace {


// Ties LoadSatFile to scripted keys and a fake directory, so that a test can check the screen and
// the table after each Load. A test that needs its own text passes an empty list and writes the
// files itself. Load may be called again on one rig: the reader starts over on the same screen and
// table, so what one run left has to be checked before the next.
struct SatRig : testing::ReaderRig {
  explicit SatRig(std::initializer_list<const char*> fixtures) : ReaderRig(satellite::LoadSatFile, fixtures) {}
};

TEST(SatFile, ListsEachFileWithSatelliteDateAndStartTime) {
  // SATISS.TXT is written first but listed second: the numbers follow the sorted names.
  SatRig s({"SATISS.TXT", "SATFOUR.TXT", "SATURN.TXT"});
  EXPECT_FALSE(s.Load("4\r"));  // out of range: asked again
  std::vector<std::string> want = {
      "Listing of available SAT*.* Prediction Files",
      "",
      " No   Filename    Satellite     Date & Start Time",
      " ~~   ~~~~~~~~    ~~~~~~~~~     ~~~~~~~~~~~~~~~~~",
      " 1   SATFOUR.TXT HST  23 Dec 2026  21h00",
      " 2    SATISS.TXT ISS (ZARYA)    22 Dec 2026  20h15",
      " 3    SATURN.TXT (no prediction in it)",
      "",
      "Select a file by number (0 to abort) :",  // the 4 blanked, asked again in place
      "",
      "",
  };
  EXPECT_EQ(s.rig.Rows(4, 14, 3, 53), want) << s.rig.Screen();
  EXPECT_EQ(s.rig.Colour(3, 4), core::kGreen);
}

TEST(SatFile, ReadsTheChosenFileShowingEveryEntryAndWhatWasSkipped) {
  SatRig s({"SATISS.TXT"});
  EXPECT_FALSE(s.Load("1\r"));  // at the confirmation
  std::vector<std::string> want = {
      "Satellite Prediction data:",
      "",
      " 20 15 30  123.4000  45.6000  20:15 -2.1  520  7",
      " 20 15 40  125.0000  47.0000  20:15 -2.3  505  7",
      "  Line 4 skipped: not a prediction",
      " 20 16  0  127.1000  49.0000  20:16 -2.5  490  7",
      " 20 16 10  129.3000  50.2000  20:16 -2.6  480  7",
      " 20 16 20  131.8000  51.1000  20:16 -2.6  470  7",
      "  Line 8 skipped: its time is in the table",
      "22 Dec 2026  ISS (ZARYA)       Sydney",
      "1 line skipped: no prediction read.",
      "1 entry left out: time already in the table.",
      "",
      "NB: Please check the Date yourself!",
      "Do you want to track this satellite? <Y>",
  };
  EXPECT_EQ(s.rig.Rows(4, 18, 3, 53), want) << s.rig.Screen();

  auto& table = s.table;
  EXPECT_TRUE(s.Load("1\ry"));
  EXPECT_EQ(table.count, 5);
  EXPECT_EQ(table.file_name, "SATISS.TXT");
  EXPECT_EQ(table.title, "22 Dec 2026  ISS (ZARYA)       Sydney");
  // Entries are numbered from 1, so entries[1] is 20:15:30 and entries[count] the last one,
  // 20:16:20.
  const auto& e = table.entries[1];
  EXPECT_NEAR(e.time, 20 + 15.0 / 60 + 30.0 / 3600, 1e-12);
  EXPECT_EQ(e.az, 123.4);
  EXPECT_EQ(e.alt, 45.6);
  EXPECT_EQ(e.info, "  20:15 -2.1  520  7");
  EXPECT_NEAR(table.entries[5].time, 20 + 16.0 / 60 + 20.0 / 3600, 1e-12);
}

TEST(SatFile, FourEntriesAreRefusedAndTheListingComesBack) {
  SatRig s({"SATFOUR.TXT", "SATURN.TXT"});
  EXPECT_FALSE(s.Load("1\r"));  // at the key that leads back to the listing
  // The four entries take rows 6 to 9, so the title lands in row 10 and the refusal in rows 12 and
  // 13.
  EXPECT_EQ(s.rig.Text(10, 3, 53), "23 Dec 2026  HST");
  EXPECT_EQ(s.rig.Text(12, 3, 53), "Too few entries, at least five needed for accuracy");
  EXPECT_EQ(s.rig.Text(13, 3, 53), "Nothing loaded - Press any key to return");
  ASSERT_EQ(s.rig.fake.tone.tones.size(), 1u);
  EXPECT_EQ(s.rig.fake.tone.tones[0].hertz, 523);
  EXPECT_EQ(s.table.count, 0);

  // A file that is no prediction file at all gives no entry and is refused the same way.
  EXPECT_FALSE(s.Load("2\r"));
  EXPECT_EQ(s.rig.Text(4, 3, 53), "Satellite Prediction data:");
  EXPECT_EQ(s.rig.Text(6, 3, 53), "  Line 2 skipped: not a prediction");
  EXPECT_EQ(s.rig.Text(10, 3, 53), "Too few entries, at least five needed for accuracy");
  EXPECT_TRUE(s.Load("1\r 0\r"));  // any key: the listing again
  EXPECT_EQ(s.table.count, 0);
  EXPECT_EQ(s.rig.Text(4, 3, 53), "Listing of available SAT*.* Prediction Files");
}

TEST(SatFile, BackwardTimesRefuseTheTableAndAnAltitudeOffTheSkyIsSkipped) {
  SatRig s({});
  s.rig.fake.dir.Write("SATBACK.TXT",
                       "22 Dec 2026  BACKWARDS\r\n"
                       "20 15 30  123.4  45.6\r\n20 15 40  125.0  47.0\r\n20 15 20  126.0  48.0\r\n"
                       "20 16 00  127.1  49.0\r\n20 15 50  128.0  49.5\r\n20 16 20  131.8  51.1\r\n"
                       "20 16 30  132.0  95.0\r\n");
  EXPECT_FALSE(s.Load("1\r"));  // at the key that leads back to the listing
  std::vector<std::string> want = {
      "Satellite Prediction data:",
      "",
      " 20 15 30  123.4000  45.6000",
      " 20 15 40  125.0000  47.0000",
      "  Line 4: its time is before the entry above",
      " 20 15 20  126.0000  48.0000",
      " 20 16  0  127.1000  49.0000",
      "  Line 6: its time is before the entry above",
      " 20 15 50  128.0000  49.5000",
      " 20 16 20  131.8000  51.1000",
      "  Line 8 skipped: altitude outside -90 to 90",
      "22 Dec 2026  BACKWARDS",
      "1 line skipped: no prediction read.",
      "2 entries out of time order.",
      "",
      "The times must run forward through the pass:",
      "2 entries out of time order",
      "Nothing loaded - Press any key to return",
  };
  EXPECT_EQ(s.rig.Rows(4, 21, 3, 53), want) << s.rig.Screen();
  EXPECT_EQ(s.table.count, 0);
}

TEST(SatFile, AnswerNThenZeroReturnsWithAnEmptyTable) {
  SatRig s({"SATISS.TXT"});
  // The n leads back to the listing, where 0 leaves the reader; the five entries already read must
  // not survive the n.
  EXPECT_TRUE(s.Load("1\rn0\r"));
  EXPECT_EQ(s.table.count, 0);
  EXPECT_EQ(s.rig.Text(4, 3, 53), "Listing of available SAT*.* Prediction Files");
}

// A file name too long for its row puts the listing under the headings on the next line:
// the start time is never cut at the window's edge.
TEST(SatFile, ALongFileNameMovesItsListingToTheNextLine) {
  SatRig s({});
  s.rig.fake.dir.Write("SAT-ISS-ZARYA-0104.TXT", "23 Dec 2026  ISS (ZARYA)\r\n23 3 0 10 20\r\n");
  s.rig.fake.dir.Write("SATSHORT.TXT", "23 Dec 2026  HST\r\n21 0 0 10 20\r\n");
  EXPECT_FALSE(s.Load(""));
  // The long name is number 1 because '-' sorts before 'S'.
  EXPECT_EQ(s.rig.Text(8, 3, 53), " 1SAT-ISS-ZARYA-0104.TXT") << s.rig.Screen();
  EXPECT_EQ(s.rig.Text(9, 3, 53), "                 ISS (ZARYA)  23 Dec 2026  23h03") << s.rig.Screen();
  EXPECT_EQ(s.rig.Text(10, 3, 53), " 2  SATSHORT.TXT HST  23 Dec 2026  21h00") << s.rig.Screen();
}

TEST(SatFile, LongListingsPageEveryFourteenFiles) {
  // 14 files fill one page exactly and 15 leave one over; the page prompt comes after the 14th
  // name in both cases.
  for (int files : {14, 15}) {
    SatRig s({});
    for (int i = 1; i <= files; ++i) {
      char name[32];
      // Two digits keep the sorted order equal to the counting order, so SAT15.TXT is number 15.
      std::snprintf(name, sizeof name, "SAT%02d.TXT", i);
      s.rig.fake.dir.Write(name, "01 Jan 2027  OBJECT\r\n1 2 3 4 5\r\n");
    }
    EXPECT_FALSE(s.Load("x"));  // past the page prompt
    const std::string screen = s.rig.Screen();
    EXPECT_NE(screen.find("14     SAT14.TXT OBJECT  01 Jan 2027   1h02"), std::string::npos) << screen;
    EXPECT_NE(screen.find("Press S to Select, any other key for more"), std::string::npos) << screen;
    // The headings again after the prompt, then what is left, then the selection.
    const auto rows = s.rig.Rows(1, 25, 3, 53);
    // The headings of the first page may still be on the screen, so the loop keeps the last match.
    // Both values are indexes into rows, from 0, with -1 for not found.
    int last_heading = -1, prompt = -1;
    for (int r = 0; r < 25; ++r) {
      if (rows[r] == " No   Filename    Satellite     Date & Start Time") last_heading = r;
      // rfind with position 0 can match only at the start of the row, which makes it a prefix test
      // that ignores whatever follows the colon.
      if (rows[r].rfind("Select a file by number (0 to abort) :", 0) == 0) prompt = r;
    }
    ASSERT_GE(last_heading, 0) << screen;
    EXPECT_EQ(rows[last_heading + 1], " ~~   ~~~~~~~~    ~~~~~~~~~     ~~~~~~~~~~~~~~~~~");
    if (files == 14) {
      // Headings, tildes, an empty row, then the question: three rows further down. A fifteenth
      // file adds one more.
      EXPECT_EQ(prompt, last_heading + 3) << screen;
    } else {
      EXPECT_EQ(rows[last_heading + 2], "15     SAT15.TXT OBJECT  01 Jan 2027   1h02") << screen;
      EXPECT_EQ(prompt, last_heading + 4) << screen;
    }
    EXPECT_TRUE(s.Load("x0\r"));
  }
}

TEST(SatFile, SelectAtThePagePromptEndsTheListing) {
  SatRig s({});
  for (int i = 1; i <= 20; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "SAT%02d.TXT", i);
    s.rig.fake.dir.Write(name, "01 Jan 2027  OBJECT\r\n1 2 3 4 5\r\n");
  }
  EXPECT_FALSE(s.Load("s"));
  const std::string screen = s.rig.Screen();
  EXPECT_EQ(screen.find("SAT15.TXT"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Select a file by number (0 to abort) :"), std::string::npos) << screen;
  EXPECT_TRUE(s.Load("s0\r"));
}

TEST(SatFile, KeepsTheFirstHundredFilesAndEntriesAndSaysSo) {
  SatRig s({});
  std::string big = "01 Jan 2027  OBJECT\r\n";
  // Hour 1, minute i / 60, second i % 60: i = 100 gives 1 1 40. The times rise by one second a
  // line, so no entry is left out as a repeat or refused for its order, and only the limit of 100
  // takes effect.
  for (int i = 0; i < 101; ++i) big += "1 " + std::to_string(i / 60) + " " + std::to_string(i % 60) + " 10 20\r\n";
  // SAT1001 to SAT1101 all have four digits, so number 100 in the listing is SAT1100.
  for (int i = 1; i <= 101; ++i) s.rig.fake.dir.Write("SAT" + std::to_string(1000 + i), big);
  EXPECT_FALSE(s.Load("s101\r"));
  std::string screen = s.rig.Screen();
  EXPECT_NE(screen.find("Only the first 100 files are listed."), std::string::npos) << screen;
  EXPECT_EQ(s.rig.Text(22, 3, 53), "Select a file by number (0 to abort) :") << "101 is asked for again, in place";

  // The s ends the listing at the first page prompt, yet 100 is accepted: the choice is bound by
  // the files kept, not by those shown.
  EXPECT_TRUE(s.Load("s100\ry"));
  screen = s.rig.Screen();
  EXPECT_NE(screen.find("Only the first 100 entries were kept."), std::string::npos) << screen;
  EXPECT_EQ(s.table.count, 100);
  EXPECT_EQ(s.table.file_name, "SAT1100");
}

TEST(SatFile, PredictionLinesReadAsFreeFormatNumbers) {
  auto p = satellite::ParseSatLine("20 15 30 123.4 45.6  abc def ghi");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->hours, 20);
  EXPECT_EQ(p->az, 123.4);
  EXPECT_EQ(p->alt, 45.6);
  EXPECT_EQ(p->info, "  abc def ghi");
  // Tabs separate as blanks do, and azimuth and altitude may carry an exponent or a sign.
  EXPECT_TRUE(satellite::ParseSatLine("\t20\t15  30 1e2 -3"));
  // In turn: nothing at all, no altitude, seconds with a fraction, a comma as decimal point, an
  // hour out of range, no numbers.
  for (const char* bad : {"", "20 15 30 123.4", "20 15 30.5 123 45", "20 15 30 1,5 45", "99999 1 1 1 1", "a b c d e"})
    EXPECT_FALSE(satellite::ParseSatLine(bad)) << bad;
}

}  // namespace
}  // namespace altaz
