// QUICKSAT option-E files: the rules and the extension, the file and pass listings, a
// page heading before a pass, the blank column 17 of the azimuth, the 13th pass paging,
// and the ways back to the menu from a file with one short pass or none.
#include <gtest/gtest.h>

#include "satellite/quicksat_file.h"
#include "satellite/reader_rig.h"

namespace altaz {
namespace {

// Binds ReaderRig to LoadQuicksatFile and copies the named fixtures into the fake directory. Load
// starts the reader afresh on a key script, so later scripts repeat the earlier choices. A false
// result means that the keys ran out and the screen still shows the prompt that was waiting.
struct QseRig : testing::ReaderRig {
  explicit QseRig(std::initializer_list<const char*> fixtures) : ReaderRig(satellite::LoadQuicksatFile, fixtures) {}
};

TEST(QuicksatFile, RulesExtensionAndFileListing) {
  QseRig q({"NIGHT.QSE", "ONE.QSE", "HEADINGS.QSE"});
  // Enter alone takes the default extension, and the run then stops at the file selection. The
  // fixtures were written in another order than the listing shows, so this also checks the sorting
  // by name.
  EXPECT_FALSE(q.Load("\r"));
  std::vector<std::string> want = {
      "      Read in QUICKSAT output files.",
      "",
      "Note:  Prepared QUICKSAT output files MUST :",
      "     - have been created with QUICKSAT option E",
      "     - only contain predictions for one night",
      "     - have a blank line between objects",
      "     - have the time in 24-hour format",
      "",
      "Enter QUICKSAT o/p file extension <QSE> :",
      "",
      "Listing of available *.QSE Files",
      "",
      " No      Filename        Date",
      " ~~      ~~~~~~~~        ~~~~",
      " 1    HEADINGS.QSE    22 Dec 2026 evening passe",
      " 2       NIGHT.QSE    22 Dec 2026 evening passe",
      " 3         ONE.QSE    22 Dec 2026 evening passe",
      "",
      "Select a file by number (0 to abort) :",
  };
  EXPECT_EQ(q.rig.Rows(4, 22, 3, 53), want) << q.rig.Screen();
  // An extension typed in lower case goes through as well, and 0 at the selection then returns
  // with an empty table.
  EXPECT_TRUE(q.Load("qse\r0\r"));
  EXPECT_EQ(q.table.count, 0);
}

// The limit of eight counts the star and the dot, which leaves six characters for the extension:
// "*.ABCDEFG" would be nine, so the G is dropped. An empty answer stands for QSE.
TEST(QuicksatFile, PatternIsTheExtensionBehindStarDotCutToEight) {
  EXPECT_EQ(satellite::QuicksatPattern(""), "*.QSE");
  EXPECT_EQ(satellite::QuicksatPattern("TXT"), "*.TXT");
  EXPECT_EQ(satellite::QuicksatPattern("ABCDEF"), "*.ABCDEF");
  EXPECT_EQ(satellite::QuicksatPattern("ABCDEFG"), "*.ABCDEF");
}

TEST(QuicksatFile, ListsThePassesAndReadsOneAfterAPageHeading) {
  QseRig q({"NIGHT.QSE"});
  EXPECT_FALSE(q.Load("\r1\r"));
  // Twelve blanks lie between the 20-character title and the start time.
  const std::string gap(12, ' ');
  std::vector<std::string> passes = {
      "Listing of available passes in file NIGHT.QSE",
      "",
      " No            Satellite             Start Time",
      " ~~            ~~~~~~~~~             ~~~~~~~~~~",
      " 1    ISS (ZARYA)    25544" + gap + "21:05:00",
      " 2    HST            20580" + gap + "21:20:00",
      " 3    NOAA 15        25338" + gap + "22:00:00",  // after the "***" heading
      "",
      "Select a pass by number (0 to Abort)  :",
  };
  EXPECT_EQ(q.rig.Rows(6, 14, 3, 53), passes) << q.rig.Screen();

  // The same choices with pass 3 added, stopping this time at the confirmation.
  EXPECT_FALSE(q.Load("\r1\r3\r"));
  std::vector<std::string> data = {
      " 22  0  0      5.00    40.00    5.1  3.4  1234  80",
      " 22  0 10      7.50    39.00    5.1  3.4  1234  80",  // column 17 blank: "0" and 18-20
      " 22  0 20      7.00    38.00    5.1  3.4  1234  80",
      " 22  0 30      8.00    37.00    5.1  3.4  1234  80",
      " 22  0 40      9.00    36.00    5.1  3.4  1234  80",
      "NOAA 15        25338",
      "",
      "Do you want to track this satellite? <Y>",
  };
  EXPECT_EQ(q.rig.Rows(6, 13, 3, 53), data) << q.rig.Screen();

  EXPECT_TRUE(q.Load("\r1\r3\ry"));
  auto& table = q.table;
  EXPECT_EQ(table.count, 5);
  EXPECT_EQ(table.title, "NOAA 15        25338");
  EXPECT_EQ(table.file_name, "NIGHT.QSE");
  // Entries count from 1, so entries[5] is the last of the five lines: 22:00:40, held as decimal
  // hours.
  EXPECT_NEAR(table.entries[5].time, 22 + 40.0 / 3600, 1e-12);
  EXPECT_EQ(table.entries[2].az, 7.5);
  // The rest of the line is kept as written, with its leading blanks.
  EXPECT_EQ(table.entries[1].info, "  5.1  3.4  1234  80");
}

TEST(QuicksatFile, AShortPassLeadsBackToThePassesOfTheSameFile) {
  QseRig q({"NIGHT.QSE"});
  // The blank dismisses the refusal of pass 2. N is a single key without Enter, so the 0 after it
  // already answers the pass prompt.
  EXPECT_TRUE(q.Load("\r1\r2\r 1\rn0\r"));  // too few; then pass 1 refused with N; then 0
  EXPECT_EQ(q.table.count, 0);
  EXPECT_EQ(q.rig.Text(6, 3, 53), "Listing of available passes in file NIGHT.QSE");
}

// One pass of three entries: read without a prompt and refused; the pass listing then
// asks, so that 0 leads back to the menu instead of round and round.
TEST(QuicksatFile, OneShortPassStillLetsTheObserverOut) {
  QseRig q({"ONE.QSE"});
  EXPECT_FALSE(q.Load("\r1\r"));
  EXPECT_EQ(q.rig.Text(9, 3, 53), "LACROSSE 5     28646");
  EXPECT_EQ(q.rig.Text(11, 3, 53), "Too few entries, at least five needed for accuracy");
  // The extra blank leaves the refusal, and the run now stops at the pass prompt.
  EXPECT_FALSE(q.Load("\r1\r "));
  EXPECT_EQ(q.rig.Text(12, 3, 53), "Select a pass by number (0 to Abort)  :") << q.rig.Screen();
  EXPECT_TRUE(q.Load("\r1\r 0\r"));
  EXPECT_EQ(q.table.count, 0);
}

TEST(QuicksatFile, AFileOfHeadingsOnlyHasNoPass) {
  QseRig q({"HEADINGS.QSE"});
  EXPECT_FALSE(q.Load("\r1\r"));
  EXPECT_EQ(q.rig.Text(11, 3, 53), "No satellite pass in this file.");
  // With no pass to list, one key after the message ends the reader, whereas a short pass leads
  // back to the pass listing.
  EXPECT_TRUE(q.Load("\r1\r "));
  EXPECT_EQ(q.table.count, 0);
}

// Fourteen passes: the page prompt comes before the 13th; S then lets 13 be chosen.
TEST(QuicksatFile, ThirteenthPassPages) {
  QseRig q({});
  // Six heading lines with the date on the third, then the passes, a blank line after each.
  std::string file = "h1\r\nh2\r\n     01 Jan 2027\r\nh4\r\nh5\r\nh6\r\n";
  for (int p = 1; p <= 14; ++p) {
    file += "PASS " + std::to_string(p) + "\r\n";
    // Five entries are the fewest that are accepted. The zero put before pass numbers below 10
    // keeps the time at eight characters, so the later columns stay in place.
    for (int s = 0; s < 5; ++s)
      file += "20:" + std::string(p < 10 ? "0" : "") + std::to_string(p) + ":" + std::to_string(10 + s) +
              "  5.1  100.0  30.0\r\n";
    file += "\r\n";
  }
  q.rig.fake.dir.Write("LONG.QSE", file);
  EXPECT_FALSE(q.Load("\r1\rs"));
  const std::string screen = q.rig.Screen();
  EXPECT_NE(screen.find("12    PASS 12"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("13    PASS 13"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Press S to Select, any other key for more"), std::string::npos) << screen;
  // Number 13 is taken although S ended the listing at 12. Its first entry is 20:13:10, the time
  // expected below.
  EXPECT_TRUE(q.Load("\r1\rs13\ry"));
  EXPECT_EQ(q.table.title, "PASS 13");
  EXPECT_NEAR(q.table.entries[1].time, 20 + 13.0 / 60 + 10.0 / 3600, 1e-12);

  EXPECT_TRUE(q.Load("\r1\rx14\ry"));  // any other key: the headings again and the rest
  EXPECT_EQ(q.table.title, "PASS 14");
}

TEST(QuicksatFile, FieldsConvertWholeOrNotAtAll) {
  auto p = satellite::ParseQuicksatLine("21:05:30  5.1  123.4  45.6");
  ASSERT_TRUE(p);
  EXPECT_NEAR((p->hour + p->minute / 60.0) + p->second / 3600.0, 21 + 5.0 / 60 + 30.0 / 3600, 1e-12);
  EXPECT_EQ(p->az, 123.4);
  EXPECT_EQ(p->alt, 45.6);
  // The x stands in column 15 and column 17 is blank, so the azimuth comes from columns 18 to 20.
  auto blank17 = satellite::ParseQuicksatLine("21:05:30  5.1 x  7.5  45.6");
  ASSERT_TRUE(blank17);
  EXPECT_EQ(blank17->az, 7.5) << "columns 15 and 16 are not read when column 17 is blank";
  // In turn: no altitude, a letter in the hour, and a letter in column 20 at the end of the
  // azimuth.
  for (const char* bad : {"21:05:30  5.1  123.4", "2x:05:30  5.1  123.4  45.6", "21:05:30  5.1 123.4x  45.6"})
    EXPECT_FALSE(satellite::ParseQuicksatLine(bad)) << bad;
}

}  // namespace
}  // namespace altaz
