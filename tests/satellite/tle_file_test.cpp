// Element-set files: two- and three-line sets, every refused set named with its line and
// reason, the 100-set limit.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "orbit/element_set.h"
#include "satellite/tle_file.h"

namespace altaz {
namespace {

// A valid pair that the tests below use as it stands or change in one place. The last character,
// column 69, is the check digit: 7 here and 1 in the second line, the numbers the checksum
// messages below expect.
const std::string kLine1 = "1 90001U 26001A   26358.50000000  .00012000  00000-0  21000-3 0  9997";
const std::string kLine2 = "2 90001  51.6400 120.5000 0006000  90.0000 270.0000 15.50000000 12341";

// The line with columns first.. replaced by text and its checksum made right again.
std::string Edited(std::string line, int column, const std::string& text) {
  // Columns count from 1 as in the element-set format, the string from 0. As many characters go
  // out as come in, so the later fields keep their columns; the text must end before column 69.
  line.replace(static_cast<std::size_t>(column - 1), text.size(), text);
  // Without the new digit an edited line could be refused for its checksum instead of the field
  // under test. The old digit is still in the line here, so this relies on LineChecksum leaving
  // column 69 out.
  line[68] = static_cast<char>('0' + orbit::LineChecksum(line));
  return line;
}

TEST(ElementSet, ReadsTheStandardColumns) {
  // The added carriage return stands for a line from a file with CR LF ends; it must not spoil the
  // set.
  const auto read = orbit::ParseElementSet(kLine1, kLine2 + "\r");
  ASSERT_TRUE(read.set) << read.reason;
  const auto& s = *read.set;
  EXPECT_EQ(s.catalogue, "90001");
  EXPECT_EQ(s.epoch_year, 2026);
  EXPECT_DOUBLE_EQ(s.epoch_day, 358.5);
  // Day 1.0 is 1 January 0 h, JD 2461041.5 in 2026, so day 358.5 lies 357.5 days later, at
  // 2461399.0.
  EXPECT_DOUBLE_EQ(s.mean.epoch_jd, 2461399.0);  // 2026-12-24 12 h UTC
  // The field 21000-3 has an implied decimal point in front and a power of ten behind: 0.21000e-3.
  EXPECT_DOUBLE_EQ(s.mean.bstar, 0.21e-3);
  EXPECT_DOUBLE_EQ(s.mean.inclination_deg, 51.64);
  EXPECT_DOUBLE_EQ(s.mean.raan_deg, 120.5);
  // The point is implied here too: 0006000 reads as 0.0006. That is why 1.00000 in this field is
  // refused as not a number in the next test.
  EXPECT_DOUBLE_EQ(s.mean.eccentricity, 0.0006);
  EXPECT_DOUBLE_EQ(s.mean.arg_perigee_deg, 90);
  EXPECT_DOUBLE_EQ(s.mean.mean_anomaly_deg, 270);
  EXPECT_DOUBLE_EQ(s.mean.mean_motion_rev_day, 15.5);
  // Years 57..99 are the last century's; a negative drag term keeps its sign.
  const auto old = orbit::ParseElementSet(Edited(Edited(kLine1, 19, "98"), 54, "-12345-5"), kLine2);
  ASSERT_TRUE(old.set) << old.reason;
  EXPECT_EQ(old.set->epoch_year, 1998);
  EXPECT_DOUBLE_EQ(old.set->mean.bstar, -0.12345e-5);
}

TEST(ElementSet, EachFaultRefusedWithItsLineAndReason) {
  std::string bad_sum1 = kLine1;
  // Set by hand, since Edited would put the right digit back.
  bad_sum1[68] = '3';
  // One row for one fault, with reason_has only a part of the message expected. The mean motion
  // row hides a capital letter O among its zeros.
  struct Case {
    const char* what;
    std::string line1, line2;
    int bad_line;
    const char* reason_has;
  } const cases[] = {
      {"line 1 cut short", kLine1.substr(0, 60), kLine2, 1, "cut short"},
      {"line 2 cut short", kLine1, kLine2.substr(0, 68), 2, "cut short"},
      {"checksum", bad_sum1, kLine2, 1, "checksum 3, expected 7"},
      {"non-digit in the eccentricity", kLine1, Edited(kLine2, 27, "00x6000"), 2, "eccentricity not a number"},
      {"non-digit in the mean motion", kLine1, Edited(kLine2, 53, "15.5O000000"), 2, "mean motion not a number"},
      {"eccentricity written as 1", kLine1, Edited(kLine2, 27, "1.00000"), 2, "eccentricity not a number"},
      {"mean motion of 0", kLine1, Edited(kLine2, 53, " 0.00000000"), 2, "mean motion of 0"},
      {"inclination beyond 180", kLine1, Edited(kLine2, 9, "181.0000"), 2, "inclination out of range"},
      {"epoch day 0", Edited(kLine1, 21, "000.50000000"), kLine2, 1, "epoch day out of range"},
      {"epoch not a number", Edited(kLine1, 21, "358.5000000x"), kLine2, 1, "epoch day not a number"},
      {"drag term", Edited(kLine1, 54, " 2100a-3"), kLine2, 1, "drag term"},
      {"numbers differ", kLine1, Edited(kLine2, 3, "90002"), 2, "catalogue number differs"},
      {"lines swapped", kLine2, kLine1, 1, "does not start with '1'"},
  };
  for (const auto& c : cases) {
    const auto read = orbit::ParseElementSet(c.line1, c.line2);
    EXPECT_FALSE(read.set) << c.what;
    EXPECT_EQ(read.bad_line, c.bad_line) << c.what;
    EXPECT_NE(read.reason.find(c.reason_has), std::string::npos) << c.what << ": " << read.reason;
  }
}

TEST(TleFile, TwoAndThreeLineSetsAndSkippedSetsWithTheirLines) {
  std::string bad = kLine2;
  // The right digit is 1, hence "checksum 0, expected 1" below.
  bad[68] = '0';
  const std::vector<std::string> lines = {
      "ALTAZ LEO",                                      // 1
      kLine1, kLine2,                                   // 2, 3
      "",                                               // 4
      Edited(kLine1, 3, "90005"), Edited(kLine2, 3, "90005"),  // 5, 6: no name line
      "BROKEN ONE",                                     // 7
      kLine1, bad,                                      // 8, 9: bad checksum on line 9
      "0 LONELY",                                       // 10: a name with no set after it
      "0 THIRD",                                        // 11
      kLine1,                                           // 12: line 2 missing
      "AFTER",                                          // 13
  };
  // The same file as lines and as one text (its last line without a line end).
  std::string text;
  // The line end goes in front of a line, except while the text is empty. The first line must
  // therefore not be blank, or the line numbers would shift against the list.
  for (const auto& line : lines) text += (text.empty() ? "" : "\n") + line;
  for (const auto& file : {satellite::ReadTleLines(lines), satellite::ReadTleText(text)}) {
    ASSERT_EQ(file.sets.size(), 2u);
    EXPECT_EQ(file.sets[0].name, "ALTAZ LEO");
    // A set without a name line is called # and its catalogue number.
    EXPECT_EQ(file.sets[1].name, "#90005");
    EXPECT_FALSE(file.cut);
    std::vector<std::string> skips;
    for (const auto& s : file.skipped) skips.push_back(satellite::SkipText(s));
    EXPECT_EQ(skips, (std::vector<std::string>{"(skipped: line 9: checksum 0, expected 1)",
                                               "(skipped: line 10: name line without a set)",
                                               "(skipped: line 12: line 1 of a set without its line 2)",
                                               "(skipped: line 13: name line without a set)"}));
    EXPECT_EQ(file.more_skipped, 0);
    EXPECT_EQ(satellite::MoreSkippedText(file), "");
  }
}

// Junk between two good sets: the first few skips keep their line and reason, the rest
// are counted, and the set after them is still read.
TEST(TleFile, TheFirstSkipsAreKeptAndTheRestCounted) {
  std::string text = "FIRST\n" + kLine1 + "\n" + kLine2 + "\n";
  for (int i = 0; i < 20; ++i) text += "1 \n";
  text += "2 \nLAST\n" + Edited(kLine1, 3, "90005") + "\n" + Edited(kLine2, 3, "90005") + "\n";
  const auto file = satellite::ReadTleText(text);
  ASSERT_EQ(file.sets.size(), 2u);
  EXPECT_EQ(file.sets[1].name, "LAST");
  ASSERT_EQ(file.skipped.size(), static_cast<std::size_t>(satellite::kTleSkipsKept));
  EXPECT_EQ(satellite::SkipText(file.skipped.front()), "(skipped: line 4: line 1 of a set without its line 2)");
  EXPECT_EQ(file.skipped.back().line, 3 + satellite::kTleSkipsKept);
  EXPECT_EQ(file.more_skipped, 20 - satellite::kTleSkipsKept) << "the last 1 with the 2 after it is one skip";
  // The 12 is written out and holds for a limit of 8 kept skips; it must change with
  // kTleSkipsKept.
  EXPECT_EQ(satellite::MoreSkippedText(file), "12 more lines skipped.");
}

TEST(TleFile, FirstHundredSetsKept) {
  std::vector<std::string> lines;
  // One set over the limit. They differ only in name, so sets with the same catalogue number are
  // kept apart.
  for (int i = 0; i < 101; ++i) {
    lines.push_back("SAT " + std::to_string(i));
    lines.push_back(kLine1);
    lines.push_back(kLine2);
  }
  const auto file = satellite::ReadTleLines(lines);
  EXPECT_EQ(file.sets.size(), 100u);
  EXPECT_TRUE(file.cut);
  EXPECT_EQ(file.sets.back().name, "SAT 99");
  // 300 lines are exactly 100 sets: a full list with nothing left over does not count as cut.
  lines.resize(300);
  EXPECT_FALSE(satellite::ReadTleLines(lines).cut);
}

}  // namespace
}  // namespace altaz
