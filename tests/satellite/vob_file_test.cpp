// TrakStar VOB*.* files: the file listing with every pass, the pass listing and prompt,
// fixed-column fields, a field that does not convert, a last pass without its ending
// empty line, the page prompt after six one-pass files.
#include <gtest/gtest.h>

#include "satellite/reader_rig.h"
#include "satellite/vob_file.h"

namespace altaz {
namespace {

// Runs LoadVobFile on the shared reader rig with the named fixtures in its folder. Load types the
// given keys and returns true when the reader came back, false when it was still waiting for a
// key. An abort also gives true, so the tests look at table.count as well.
struct VobRig : testing::ReaderRig {
  explicit VobRig(std::initializer_list<const char*> fixtures) : ReaderRig(satellite::LoadVobFile, fixtures) {}
};

// Puts the date of a file's later passes under that of its first: number, name and gaps take 22
// columns in the listing.
const std::string kIndent(22, ' ');

TEST(VobFile, ListsEveryFileWithItsPasses) {
  VobRig v({"VOBPASS.TXT", "VOBONE.TXT"});
  // With no key typed the reader stops at its prompt, which leaves the whole listing on the
  // screen. VOBONE.TXT comes first although the rig was given VOBPASS.TXT first.
  EXPECT_FALSE(v.Load(""));
  std::vector<std::string> want = {
      "Listing of available TrakStar VOB*.* output Files",
      "",
      " No     Filename      Pass Date   Start Time Place",
      " ~~     ~~~~~~~~      ~~~~~~~~~   ~~~~~~~~~~ ~~~~~",
      " 1      VOBONE.TXT    Dec 24 2026  21:00:00 SYD",
      "",
      " 2     VOBPASS.TXT    Dec 22 2026  19:40:00 SYD",
      kIndent + "Dec 22 2026  20:10:00 SYD",
      kIndent + "Dec 23 2026  04:05:00 SYD",
      "",
      "",
      "Select a file by number (0 to abort) :",
  };
  EXPECT_EQ(v.rig.Rows(4, 15, 3, 53), want) << v.rig.Screen();
}

TEST(VobFile, ReadsTheChosenPassByItsColumns) {
  VobRig v({"VOBPASS.TXT"});
  // The 1 chooses the file; the 4 is one past its three passes and must be refused without adding
  // a row.
  EXPECT_FALSE(v.Load("1\r4\r"));
  std::vector<std::string> passes = {
      "Listing of available passes in file VOBPASS.TXT",
      "",
      " No  Pass Date  Start Time Place",
      " ~~  ~~~~~~~~~  ~~~~~~~~~~ ~~~~~",
      " 1  Dec 22 2026  19:40:00 SYD",
      " 2  Dec 22 2026  20:10:00 SYD",
      " 3  Dec 23 2026  04:05:00 SYD",
      "",
      "Select a pass by number (0 to abort) :",  // the 4 blanked, asked again in place
      "",
      "",
  };
  EXPECT_EQ(v.rig.Rows(4, 14, 3, 53), passes) << v.rig.Screen();

  // A new Load starts again at the file listing, so the file has to be chosen once more before the
  // pass.
  EXPECT_FALSE(v.Load("1\r2\r"));
  std::vector<std::string> data = {
      "Satellite Prediction data:",
      "",
      "Dec 22 2026  20 10  0  350.0000  30.0000",
      "Dec 22 2026  20 10 10  352.0000  31.0000",
      "Dec 22 2026  20 10 20  354.0000  32.0000",
      "Dec 22 2026  20 10 30  356.0000  33.0000",
      "  Line 9 skipped: a field is not a number",  // the azimuth field ends in a blank
      "Dec 22 2026  20 10 50  360.0000  35.0000",
      "1 line skipped: no prediction read.",
      "",
      "NB: Please check the Date yourself!",
      "Do you want to track this satellite? <Y>",
  };
  EXPECT_EQ(v.rig.Rows(4, 15, 3, 53), data) << v.rig.Screen();

  EXPECT_TRUE(v.Load("1\r2\r\r"));  // Enter accepts
  auto& table = v.table;
  // The pass has six lines and one is skipped, which leaves just the five that are needed. Entries
  // count from 1, so entries[5] is the last line, 20:10:50.
  EXPECT_EQ(table.count, 5);
  EXPECT_EQ(table.file_name, "VOBPASS.TXT");
  EXPECT_EQ(table.title, "Dec 22 2026 ");
  // Times are held as decimal hours: 20 + 10/60 + 50/3600 is about 20.1806.
  EXPECT_NEAR(table.entries[5].time, 20 + 10.0 / 60 + 50.0 / 3600, 1e-12);
  EXPECT_EQ(table.entries[5].az, 360);
  EXPECT_EQ(table.entries[5].alt, 35);
  EXPECT_EQ(table.entries[1].info, "");
}

TEST(VobFile, ZeroAtThePassPromptAndAShortPassReturnToTheListing) {
  VobRig v({"VOBPASS.TXT"});
  EXPECT_TRUE(v.Load("1\r0\r"));
  EXPECT_EQ(v.table.count, 0);

  EXPECT_FALSE(v.Load("1\r3\r"));  // four entries
  // Entries start on row 6, so row 9 holds the fourth and last one.
  EXPECT_EQ(v.rig.Text(9, 3, 53), "Dec 23 2026   4  5 59  159.0000  15.0000");
  EXPECT_EQ(v.rig.Text(11, 3, 53), "Too few entries, at least five needed for accuracy");
  // The blank answers the message, the file listing comes back, and 0 leaves it with nothing
  // loaded.
  EXPECT_TRUE(v.Load("1\r3\r 0\r"));
  EXPECT_EQ(v.rig.Text(4, 3, 53), "Listing of available TrakStar VOB*.* output Files");
  EXPECT_EQ(v.table.count, 0);
}

// One pass, and no empty line after it: read without a pass prompt, the last line too.
TEST(VobFile, OnePassWithoutItsEndingEmptyLine) {
  VobRig v({"VOBONE.TXT"});
  // The y follows the file number directly; a pass prompt in between would take it as its answer.
  EXPECT_TRUE(v.Load("1\ry"));
  EXPECT_EQ(v.table.count, 5);
  EXPECT_EQ(v.table.entries[5].az, 184);
  EXPECT_EQ(v.table.title, "Dec 24 2026 ");
  EXPECT_EQ(v.rig.Text(10, 3, 53), "Dec 24 2026  21  0 40  184.0000  40.0000");
}

TEST(VobFile, PagePromptAfterSixOnePassFiles) {
  VobRig v({});
  // The line ends added here give the pass its closing empty line, which the fixture lacks.
  const std::string pass = testing::SatelliteFixture("VOBONE.TXT") + "\r\n\r\n";
  for (int i = 1; i <= 7; ++i) v.rig.fake.dir.Write("VOB" + std::to_string(i) + ".TXT", pass);
  // The x is one of the other keys at the page prompt, so the listing goes on to the seventh file
  // and waits there.
  EXPECT_FALSE(v.Load("x"));
  const auto rows = v.rig.Rows(1, 25, 3, 53);
  int prompt = -1;
  for (int r = 0; r < 25; ++r)
    if (rows[r] == "Press S to Select, any other key for more") prompt = r;
  // Stops the test here if the prompt was not found, since -1 would index outside the rows below.
  ASSERT_GE(prompt, 0) << v.rig.Screen();
  EXPECT_EQ(rows[prompt - 3], " 6        VOB6.TXT    Dec 24 2026  21:00:00 SYD") << v.rig.Screen();
  EXPECT_EQ(rows[prompt + 1], " 7        VOB7.TXT    Dec 24 2026  21:00:00 SYD") << "no headings again";
  // S breaks off the listing for the file prompt, where 0 aborts.
  EXPECT_TRUE(v.Load("s0\r"));
}

TEST(VobFile, FieldsConvertWholeOrNotAtAll) {
  // Columns 1-12 date, 14-21 hh:mm:ss, 22-26 place, 27-36 azimuth, 37-45 altitude.
  const std::string head = "Dec 22 2026  20:15:30 SYD ";
  // The azimuth field has to start at column 27; a head of another length would shift both number
  // fields and make the cases below meaningless.
  ASSERT_EQ(head.size(), 26u);
  // The two numbers are padded to their full 10 and 9 columns, ending at column 45; the text after
  // that must be ignored.
  auto p = satellite::ParseVobLine(head + "  123.4000" + "  45.6000" + " and more text");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->hour, 20);
  EXPECT_EQ(p->minute, 15);
  EXPECT_EQ(p->second, 30);
  EXPECT_EQ(p->az, 123.4);
  EXPECT_EQ(p->alt, 45.6);
  EXPECT_EQ(p->date, "Dec 22 2026 ");
  for (const std::string& bad : {head + " 123.4000 " + "  45.6000",             // azimuth field ends in a blank
                                std::string("Dec 22 2026  2x:15:30 SYD   123.4000  45.6000"),  // hour
                                head + "  123.4000",                              // no altitude
                                std::string("Dec 22 2026")})
    EXPECT_FALSE(satellite::ParseVobLine(bad)) << bad;
}

}  // namespace
}  // namespace altaz
