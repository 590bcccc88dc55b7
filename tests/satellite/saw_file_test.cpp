// Slew-and-wait files: the number syntax of one line, the listing with its pages and
// columns, the choice by number, the data screen with bad and blank lines, the table and
// its limits, and the continuous times of a list through midnight.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "satellite/saw_file.h"
#include "support/harness.h"

namespace altaz {
namespace {

using satellite::SawLine;
using testing::KeysExhausted;
using testing::Rig;

// Opens in binary so that carriage returns and control bytes reach the reader as the file holds
// them. A path that cannot be opened gives an empty string and no error, so a missing fixture
// shows up only later, as a wrong screen or count.
std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string Fixture(const std::string& name) { return ReadWhole(std::string(ALTAZ_FIXTURES) + "/saw/" + name); }

// Chooses by the typed keys and answers the confirmation; returns the screen rows
// 4..23 of the window as the user last saw them.
std::vector<std::string> Load(Rig& rig, satellite::SawTable& table, const std::string& keys) {
  // The keys are queued before the reader starts. If it asks for one more than it was given,
  // KeysExhausted passes through here and fails the test, so this helper suits only runs that end
  // by themselves; tests that stop at a question call LoadSawFile directly and expect the throw.
  rig.fake.terminal.Type(keys);
  satellite::LoadSawFile(rig.sys, table);
  EXPECT_TRUE(rig.fake.terminal.Exhausted()) << "keys left over";
  return rig.Rows(4, 23, 3, 53);
}

TEST(SawLine, NumbersAsTheFileWritesThem) {
  // The kind decides which other columns count: a prediction is compared on time, azimuth,
  // altitude and description, a bad line on its problem alone, a blank one on nothing more. The
  // rows set the syntax: hours, minutes and seconds are whole numbers, a decimal point needs a
  // digit on both sides, an altitude of -90 still passes, and a problem quotes at most 18
  // characters of the faulty word, with unprintable bytes in hex.
  struct Case {
    const char* line;
    SawLine::Kind kind;
    double time, az, alt;
    const char* description_or_problem;
  } cases[] = {
      {"12 5 30 123.5 45.25 ISS pass", SawLine::Kind::kPrediction, 12.0 + 5 / 60.0 + 30 / 3600.0, 123.5, 45.25,
       " ISS pass"},
      {"\t1\x01\x02 2\t3   1e2 -1.5E-1\tTabbed", SawLine::Kind::kPrediction, 1 + 2 / 60.0 + 3 / 3600.0, 100, -0.15,
       " Tabbed"},
      {"+0 -0 0 0.5 +7 x", SawLine::Kind::kPrediction, 0, 0.5, 7, " x"},
      {"1 2 3 4 5", SawLine::Kind::kPrediction, 1 + 2 / 60.0 + 3 / 3600.0, 4, 5, ""},
      {"   \t \x1a", SawLine::Kind::kBlank, 0, 0, 0, ""},
      {"", SawLine::Kind::kBlank, 0, 0, 0, ""},
      {"12 5", SawLine::Kind::kBad, 0, 0, 0, "no seconds"},
      {"12 5 30 123.5", SawLine::Kind::kBad, 0, 0, 0, "no altitude"},
      {"12 5.5 30 1 2", SawLine::Kind::kBad, 0, 0, 0, "bad minutes: \"5.5\""},
      {"32768 0 0 1 2", SawLine::Kind::kBad, 0, 0, 0, "bad hours: \"32768\""},
      {"12 5 30 .5 2", SawLine::Kind::kBad, 0, 0, 0, "bad azimuth: \".5\""},
      {"12 5 30 1 5.", SawLine::Kind::kBad, 0, 0, 0, "bad altitude: \"5.\""},
      {"12 5 30 1 2e", SawLine::Kind::kBad, 0, 0, 0, "bad altitude: \"2e\""},
      {"12 5 30 1 1e999", SawLine::Kind::kBad, 0, 0, 0, "bad altitude: \"1e999\""},
      {"12 5 30 1 90.5", SawLine::Kind::kBad, 0, 0, 0, "altitude outside -90 to 90: 90.5"},
      {"12 5 30 1 -90", SawLine::Kind::kPrediction, 12.0 + 5 / 60.0 + 30 / 3600.0, 1, -90, ""},
      {"12:05:30 1 2", SawLine::Kind::kBad, 0, 0, 0, "bad hours: \"12:05:30\""},
      {"1 2 3 4 abcdefghijklmnopqrstuvwxyz", SawLine::Kind::kBad, 0, 0, 0, "bad altitude: \"abcdefghijklmnopqr\"..."},
      {"1 2 3 4 9\x7f\xff", SawLine::Kind::kBad, 0, 0, 0, "bad altitude: \"9\\x7F\\xFF\""},
  };
  for (const auto& c : cases) {
    SawLine got = satellite::ParseSawLine(c.line);
    ASSERT_EQ(got.kind, c.kind) << c.line;
    if (c.kind == SawLine::Kind::kBad) {
      EXPECT_EQ(got.problem, c.description_or_problem) << c.line;
    } else if (c.kind == SawLine::Kind::kPrediction) {
      EXPECT_NEAR(got.entry.time, c.time, 1e-12) << c.line;
      EXPECT_DOUBLE_EQ(got.entry.az, c.az) << c.line;
      EXPECT_DOUBLE_EQ(got.entry.alt, c.alt) << c.line;
      EXPECT_EQ(got.entry.description, c.description_or_problem) << c.line;
    }
  }
  SawLine noon = satellite::ParseSawLine("12 5 30 1 2");
  // 5 minutes are 0.083333 hours and 30 seconds are 0.008333, which makes 12.091667.
  EXPECT_NEAR(noon.entry.time, 12.091666666667, 1e-9);
  // The literal is split because \x07b would be read as one hex escape that swallows the b. The
  // control byte comes back as a blank.
  EXPECT_EQ(satellite::ParseSawLine("1 2 3 4 5 a\x07" "b").entry.description, " a b") << "control characters";
}

TEST(LoadSawFile, DataScreenShowsEveryLineAndSkipsBadAndBlankOnes) {
  Rig rig;
  satellite::SawTable table;
  rig.fake.dir.Write("MIXED.SAW", Fixture("MIXED.SAW"));
  auto rows = Load(rig, table, "1\rY");
  // The window is 51 columns wide, so the screen cuts the first description after "bel" while the
  // table checked below keeps "belt". Skipped lines are named by their number in the file.
  EXPECT_EQ(rows, (std::vector<std::string>{
                      "Prediction Data in file MIXED.SAW",
                      "",
                      " 12  5 30  123.5000  45.2500  ISS over Orion's bel",
                      " 12  6  0  130.0000  50.0000  Forty-one characters",
                      "Line 3 skipped, bad seconds: \"xx\"",
                      "Line 4 skipped, bad azimuth: \".5\"",
                      " 12  9  0  150.0000  60.0000",
                      "Do you want to track from this file? <Y>",
                      "", "", "", "", "", "", "", "", "", "", "", "",
                  }))
      << rig.Screen();
  EXPECT_EQ(rig.Colour(3, 6), core::kGreen);
  ASSERT_EQ(table.count, 3) << "the empty last line is no prediction";
  EXPECT_EQ(table.file_name, "MIXED.SAW");
  const auto& e = table.entries;
  EXPECT_NEAR(e[1].time, 12.091666666667, 1e-9);
  EXPECT_EQ(e[1].description, " ISS over Orion's belt");
  EXPECT_EQ(e[2].description, " Forty-one characters: this one is cut->") << "40 of 41 kept";
  EXPECT_EQ(e[3].description, "");
  EXPECT_DOUBLE_EQ(e[3].az, 150);
  EXPECT_DOUBLE_EQ(e[3].alt, 60);
}

TEST(LoadSawFile, ListingColumnsAndPages) {
  // Names sort as the listing shows them; a 12-character name starts in column 9, a
  // 5-character one in column 16, both end in column 20.
  auto make = [](Rig& rig, int n) {
    rig.fake.dir.Write("A01_LONG.SAW", "");
    rig.fake.dir.Write("B.SAW", "");
    // The numbers have no leading zero and the sort goes by characters, so C10 to C14 come before
    // C3.
    for (int i = 3; i <= n; ++i) rig.fake.dir.Write(std::string("C").append(std::to_string(i)).append(".SAW"), "");
  };
  const std::vector<std::string> first_page = {
      " 1      A01_LONG.SAW", " 2             B.SAW", " 3           C10.SAW", " 4           C11.SAW",
      " 5           C12.SAW", " 6           C13.SAW", " 7           C14.SAW", " 8            C3.SAW",
      " 9            C4.SAW", "10            C5.SAW", "11            C6.SAW", "12            C7.SAW",
      "13            C8.SAW", "14            C9.SAW"};
  {
    // 14 files: the page prompt after the 14th name, then straight to the selection.
    Rig rig;
    satellite::SawTable table;
    make(rig, 14);
    rig.fake.terminal.Type(" ");
    // The single blank answers the page prompt. With no key for the selection the reader stops
    // there, which leaves the screen as a user would see it at that question.
    EXPECT_THROW(satellite::LoadSawFile(rig.sys, table), KeysExhausted);
    // Built as the full output: 4 heading lines, 14 names and 4 closing lines make 22, two more
    // than the window holds.
    std::vector<std::string> want = {"Listing of available .SAW Prediction Files", "", " No         Filename",
                                     " ~~         ~~~~~~~~"};
    want.insert(want.end(), first_page.begin(), first_page.end());
    want.insert(want.end(), {"", "Press S to Select, any other key for more", "",
                             "Select a file by number (0 to abort) :"});
    // Two lines scrolled off the top of the 20-row window.
    want.erase(want.begin(), want.begin() + 2);
    EXPECT_EQ(rig.Rows(4, 23, 3, 53), want) << rig.Screen();
    // A01_LONG.SAW is the fifth line of the output, moved up by two: row 4 + 4 - 2 = 6. The window
    // starts at screen column 3, so its column 9 is screen column 11.
    EXPECT_EQ(rig.Text(4 + 2, 3 + 8, 3 + 8), "A") << "12 characters from column 9";
    EXPECT_EQ(rig.Text(5 + 2, 3 + 15, 3 + 15), "B") << "5 characters from column 16";
  }
  {
    // 15 files: the 15th name on the next page, then the selection; S would have ended it.
    Rig rig;
    satellite::SawTable table;
    make(rig, 15);
    rig.fake.terminal.Type("x");
    EXPECT_THROW(satellite::LoadSawFile(rig.sys, table), KeysExhausted);
    auto rows = rig.Rows(4, 23, 3, 53);
    EXPECT_EQ(std::vector<std::string>(rows.begin() + 14, rows.end()),
              (std::vector<std::string>{"14            C8.SAW", "", "Press S to Select, any other key for more",
                                        "15            C9.SAW", "", "Select a file by number (0 to abort) :"}))
        << rig.Screen();
  }
  {
    Rig rig;
    satellite::SawTable table;
    make(rig, 15);
    rig.fake.dir.Write("C15.SAW", "1 2 3 4 5 fifteen\r\n");
    // The choice is held to the 14 names shown: 15 is refused although a fifteenth file exists,
    // then 14 gives C8.SAW, which is empty.
    Load(rig, table, "s15\r14\rY");
    EXPECT_EQ(table.file_name, "C8.SAW") << "S ends the listing at 14: 15 is asked for again";
    EXPECT_EQ(table.count, 0);
  }
}

TEST(LoadSawFile, ChoiceAbortAndAnswerN) {
  {
    // No file: only 0 is taken; numbers out of range and words are asked for again.
    Rig rig;
    satellite::SawTable table;
    // Four answers: a number with no file, a word, an empty line, then 0. The question is asked
    // again in the same place, so only the last answer is left on the screen.
    auto rows = Load(rig, table, "1\rx\r\r0\r");
    EXPECT_EQ(table.count, 0);
    EXPECT_EQ(rows, (std::vector<std::string>{
                        "Listing of available .SAW Prediction Files", "", " No         Filename",
                        " ~~         ~~~~~~~~", "", "Select a file by number (0 to abort) : 0", "", "", "", "",
                        "", "", "", "", "", "", "", "", "", ""}))
        << rig.Screen();
  }
  {
    // N shows the listing again; 0 then leaves the count at 0 although a file was read.
    Rig rig;
    satellite::SawTable table;
    rig.fake.dir.Write("ONE.SAW", "1 2 3 4 5 a\r\n");
    Load(rig, table, "1\rn0\r");
    EXPECT_EQ(table.count, 0);
    EXPECT_EQ(rig.Text(4, 3, 53), "Listing of available .SAW Prediction Files");
  }
  {
    // An empty file: nothing read, the confirmation is still asked.
    Rig rig;
    satellite::SawTable table;
    rig.fake.dir.Write("EMPTY.SAW", "");
    auto rows = Load(rig, table, "1\rY");
    EXPECT_EQ(table.count, 0);
    EXPECT_EQ(rows[2], "Do you want to track from this file? <Y>");
  }
}

TEST(LoadSawFile, HundredFilesAndHundredPredictions) {
  Rig rig;
  satellite::SawTable table;
  for (int i = 1; i <= 101; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "F%03d.SAW", i);
    rig.fake.dir.Write(name, "");
  }
  std::string lines;
  // Two lines over the limit. The hour stays 1 and the minutes start over at i = 60, which matters
  // little here because only the count and a description are checked. The p number tells which
  // line an entry came from.
  for (int i = 0; i < 102; ++i) lines += "1 " + std::to_string(i % 60) + " 0 10 20 p" + std::to_string(i) + "\r\n";
  rig.fake.dir.Write("F100.SAW", lines);
  // Pages after 14, 28, ..., 98 names; 101 is asked for again.
  auto rows = Load(rig, table, std::string(7, ' ') + "101\r100\rY");
  EXPECT_EQ(table.file_name, "F100.SAW");
  EXPECT_EQ(table.count, 100);
  // Entries count from 1 and the p numbers from 0, so the hundredth entry is p99.
  EXPECT_EQ(table.entries[100].description, " p99");
  EXPECT_EQ(rows[18], "Only the first 100 predictions are kept.") << rig.Screen();
}

TEST(LoadSawFile, MoreThanAHundredFilesAreSaidSo) {
  Rig rig;
  satellite::SawTable table;
  for (int i = 1; i <= 101; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "F%03d.SAW", i);
    rig.fake.dir.Write(name, "");
  }
  // Seven blanks pass the prompts after 14, 28 and so on up to 98 names; files 99 and 100 follow
  // without another. The 101st file is in the directory but not in the listing, so its number is
  // refused and the keys run out at the selection.
  rig.fake.terminal.Type(std::string(7, ' ') + "101\r");
  EXPECT_THROW(satellite::LoadSawFile(rig.sys, table), KeysExhausted);
  auto rows = rig.Rows(4, 23, 3, 53);
  EXPECT_EQ(rows[15], "100          F100.SAW") << rig.Screen();
  EXPECT_EQ(rows[16], "Only the first 100 .SAW files are listed.");
  EXPECT_EQ(rows[18], "Select a file by number (0 to abort) :") << "101 asked for again, in place";
}

TEST(LoadSawFile, AListThroughMidnightGoesOnPast24Hours) {
  Rig rig;
  satellite::SawTable table;
  rig.fake.dir.Write("MIDNIGHT.SAW", Fixture("MIDNIGHT.SAW"));
  auto rows = Load(rig, table, "1\rY");
  EXPECT_EQ(rows[2], " 23 50  0  200.0000  40.0000  before midnight");
  EXPECT_EQ(rows[3], "  0 10  0  210.0000  45.0000  after midnight") << "the screen shows the times written";
  ASSERT_EQ(table.count, 3);
  EXPECT_NEAR(table.entries[1].time, 23 + 50 / 60.0, 1e-12);
  // 0:10 comes after 23:50, so a day is added: 24.1667 in place of 0.1667. The entry after it
  // needs the same day, 24.5 for 0:30, or the times would run backward again.
  EXPECT_NEAR(table.entries[2].time, 24 + 10 / 60.0, 1e-12);
  EXPECT_NEAR(table.entries[3].time, 24 + 30 / 60.0, 1e-12);
}

TEST(LoadSawFile, TheSampleHoldsThreePredictionsAMinuteApartAboveTheLimit) {
  Rig rig;
  satellite::SawTable table;
  // Read from the data directory and not from the fixtures, so a change to the sample itself can
  // fail this test.
  rig.fake.dir.Write("EVENING.SAW", ReadWhole(std::string(ALTAZ_DATA) + "/EVENING.SAW"));
  Load(rig, table, "1\rY");
  ASSERT_EQ(table.count, 3) << rig.Screen();
  const auto& e = table.entries;
  for (int i = 1; i <= 3; ++i) {
    EXPECT_GT(e[i].alt, 10) << "above the sample setup's low limit";
    if (i > 1) {
      // Times are in hours, so the difference times 60 is in minutes.
      EXPECT_NEAR((e[i].time - e[i - 1].time) * 60, 1, 1e-9);
    }
  }
}

}  // namespace
}  // namespace altaz
