// PLACES.DAT: the free-format reads of the saved sites, the 50-entry table, and the
// byte-exact rewrite.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/run_time_error.h"
#include "settings/places.h"
#include "support/harness.h"

namespace altaz {
namespace {

using testing::Rig;

// Checks the saved sites in both directions: text written to PLACES.DAT in the rig's directory and
// read by LoadPlaces, and a table written by SavePlaces and compared byte for byte. PlaceLines
// builds one site as the file holds it, four CR LF lines in the order town, zone, longitude,
// latitude, and ExpectPlace compares one table entry. The table counts from 1, so the sites are
// entries[1] to entries[count]. A file that cannot be read ends in an exception carrying the file
// name, and some tests check its line or reason too.
std::string PlaceLines(const std::string& town, int zone, const std::string& lon, const std::string& lat) {
  return town + "\r\n" + std::to_string(zone) + "\r\n" + lon + "\r\n" + lat + "\r\n";
}

// The town goes into the messages of the number checks because a failure is reported at these
// shared lines, which do not tell which site was meant.
void ExpectPlace(const settings::SavedPlace& p, const std::string& town, int zone, double lon, double lat) {
  EXPECT_EQ(p.town, town);
  EXPECT_EQ(p.zone, zone) << town;
  EXPECT_DOUBLE_EQ(p.longitude, lon) << town;
  EXPECT_DOUBLE_EQ(p.latitude, lat) << town;
}

TEST(LoadPlaces, ReadsFourLinesPerSite) {
  Rig rig;
  rig.fake.dir.Write("PLACES.DAT", testing::kTestPlaces);
  rig.session.places = settings::LoadPlaces(rig.sys);
  ASSERT_EQ(rig.session.places.count, 2);
  ExpectPlace(rig.session.places.entries[1], "Greenwich", 0, 0.0, 51.4778);
  ExpectPlace(rig.session.places.entries[2], "Sydney", 10, 151.2093, -33.8688);
  EXPECT_TRUE(rig.sys.startup_notes.empty());
}

TEST(LoadPlaces, TakesTwentyCharactersOfTheTownAndSkipsTheRestOfEachLine) {
  Rig rig;
  // LF line ends, words after the values, a Ctrl-Z after the last site.
  rig.fake.dir.Write("PLACES.DAT",
                     "Llanfairpwllgwyngyllgogerychwyrndrobwll\n0 hours\n-4.2 degrees East\n53.22 N\n"
                     "New York\n-5\n-74\n40.7128\n\x1A" "garbage\n");
  rig.session.places = settings::LoadPlaces(rig.sys);
  // The Ctrl-Z ends the file, so the text after it does not begin a third site.
  ASSERT_EQ(rig.session.places.count, 2);
  ExpectPlace(rig.session.places.entries[1], "Llanfairpwllgwyngyll", 0, -4.2, 53.22);
  ExpectPlace(rig.session.places.entries[2], "New York", -5, -74.0, 40.7128);
}

TEST(LoadPlaces, AnEmptyLastLineIsOneMoreSiteWithNoTownAndZeros) {
  Rig rig;
  rig.fake.dir.Write("PLACES.DAT", std::string(testing::kTestPlaces) + "\r\n");
  rig.session.places = settings::LoadPlaces(rig.sys);
  // An empty town line with nothing after it counts as a whole site of zeros. A town with text and
  // nothing after it is an error instead, as the test of a site cut short shows.
  ASSERT_EQ(rig.session.places.count, 3);
  ExpectPlace(rig.session.places.entries[3], "", 0, 0, 0);
}

TEST(LoadPlaces, BlankLinesToTheEndAreStillOneEmptySite) {
  Rig rig;
  rig.fake.dir.Write("PLACES.DAT", std::string(testing::kTestPlaces) + "\r\n\r\n  \r\n");
  rig.session.places = settings::LoadPlaces(rig.sys);
  // Three blank lines add one site, not three: the first stands for the town, and the others hold
  // no number to read for it.
  ASSERT_EQ(rig.session.places.count, 3);
  ExpectPlace(rig.session.places.entries[3], "", 0, 0, 0);
}

// A site cut short stops the program at the line whose value is missing.
TEST(LoadPlaces, ASiteCutShortStopsNamingTheLine) {
  const std::string file = PlaceLines("Athens", 2, "23.7", "37.9") + PlaceLines("Rome", 1, "12.5", "41.9");
  for (int lines = 1; lines <= 3; ++lines) {
    std::size_t end = 0;
    // Moves end past one CR LF per turn, so the file is cut after 4 + lines whole lines. With
    // lines = 2 it keeps the four of Athens, then "Rome" and "1".
    for (int i = 0; i < 4 + lines; ++i) end = file.find("\r\n", end) + 2;
    Rig rig;
    rig.fake.dir.Write("PLACES.DAT", file.substr(0, end));
    try {
      rig.session.places = settings::LoadPlaces(rig.sys);
      // ADD_FAILURE lets the loop go on to the other lengths, where FAIL would leave the test.
      ADD_FAILURE() << "a last site of " << lines << " lines loaded";
    } catch (const FileEndsEarly& e) {
      EXPECT_EQ(e.file, "PLACES.DAT");
      EXPECT_EQ(e.line, 5 + lines);
    }
  }
}

TEST(LoadPlaces, ASiteOffTheGlobeStopsNamingTheLineAndTheRange) {
  struct Case {
    std::string second;
    int line;
    const char* range;
  } cases[] = {
      {PlaceLines("North", 0, "0", "91"), 8, "the latitude must be -90 to 90, not 91"},
      {PlaceLines("West", 0, "-180.5", "0"), 7, "the longitude must be -180 to 360"},
      {PlaceLines("Far", 15, "0", "0"), 6, "the zone must be -12 to 14"},
  };
  for (const auto& c : cases) {
    Rig rig;
    rig.fake.dir.Write("PLACES.DAT", PlaceLines("Home", 1, "10", "50") + c.second);
    try {
      rig.session.places = settings::LoadPlaces(rig.sys);
      ADD_FAILURE() << c.range;
    } catch (const RunTimeError& e) {
      EXPECT_EQ(e.code, error_code::kRangeCheck);
      EXPECT_EQ(e.file, "PLACES.DAT");
      // A find result of 0 means the reason begins with this text; whatever follows the range is
      // left open.
      EXPECT_EQ(e.reason.find("line " + std::to_string(c.line) + ": " + c.range), 0u) << e.reason;
    }
  }
}

TEST(LoadPlaces, AnEmptyFileHoldsNoSites) {
  Rig rig;
  rig.fake.dir.Write("PLACES.DAT", "");
  rig.session.places = settings::LoadPlaces(rig.sys);
  EXPECT_EQ(rig.session.places.count, 0);
}

TEST(LoadPlaces, KeepsTheFirstFiftyAndSaysHowManyWereLeftOut) {
  Rig rig;
  std::string file;
  // i % 12 keeps the zone within 0 to 11, inside the accepted -12 to 14, so no site is refused for
  // its range. Site 50 gets zone 2.
  for (int i = 1; i <= 53; ++i) file += PlaceLines("Site " + std::to_string(i), i % 12, std::to_string(i) + ".5", "-1");
  rig.fake.dir.Write("PLACES.DAT", file);
  rig.session.places = settings::LoadPlaces(rig.sys);
  ASSERT_EQ(rig.session.places.count, settings::kPlaceTableSize);
  ExpectPlace(rig.session.places.entries[50], "Site 50", 2, 50.5, -1);
  ASSERT_EQ(rig.sys.startup_notes.size(), 1u);
  EXPECT_EQ(rig.sys.startup_notes[0], "PLACES.DAT: 3 sites past the 50th left out");
}

TEST(LoadPlaces, MissingOrBadFileStopsTheProgram) {
  Rig rig;
  // This must run before the Write below, while the directory has no PLACES.DAT. A missing file is
  // an error, whereas an empty one is a table of no sites.
  EXPECT_THROW(settings::LoadPlaces(rig.sys), RunTimeError) << "no PLACES.DAT";
  rig.fake.dir.Write("PLACES.DAT", "Athens\r\ntwo\r\n23.7\r\n37.9\r\n");
  try {
    rig.session.places = settings::LoadPlaces(rig.sys);
    FAIL() << "a zone that is not a number must stop the program";
  } catch (const RunTimeError& e) {
    EXPECT_EQ(e.code, error_code::kInvalidNumericFormat);
    EXPECT_EQ(e.file, "PLACES.DAT");
  }
}

TEST(SavePlaces, WritesEverySiteInItsFormAndReadsBackTheSame) {
  Rig rig;
  settings::Places s;
  s.count = 4;
  s.entries[1] = {"Athens", 2, 23.7275, 37.9838};
  s.entries[2] = {"New York", -5, -74.006, 40.7128};
  s.entries[3] = {"Llanfairpwllgwyngyll", 0, -4.2, 53.22};
  s.entries[4] = {"", 0, -0.0000001, 23.45678949};  // rounds to 6 decimals, no "-0"
  settings::SavePlaces(rig.sys, s);
  const std::string want = PlaceLines("Athens", 2, "23.727500", "37.983800") +
                           PlaceLines("New York", -5, "-74.006000", "40.712800") +
                           PlaceLines("Llanfairpwllgwyngyll", 0, "-4.200000", "53.220000") +
                           PlaceLines("", 0, "0.000000", "23.456789");
  EXPECT_EQ(rig.fake.dir.Read("PLACES.DAT"), want);

  Rig back;
  back.fake.dir.Write("PLACES.DAT", want);
  back.session.places = settings::LoadPlaces(back.sys);
  ASSERT_EQ(back.session.places.count, 4);
  ExpectPlace(back.session.places.entries[2], "New York", -5, -74.006, 40.7128);
  // What comes back is the rounded value: 23.45678949 was written as 23.456789, so a round trip is
  // exact only to six decimals.
  ExpectPlace(back.session.places.entries[4], "", 0, 0, 23.456789);
}

TEST(SavePlaces, ReplacesTheOldFileWhole) {
  Rig rig;
  // The 3000 characters are far more than the new text, so any that survived the rewrite would
  // show in the comparison.
  rig.fake.dir.Write("places.dat", std::string(3000, 'x'));  // a longer file, in lower case
  rig.session.places.count = 1;
  rig.session.places.entries[1] = {"Sydney", 10, 151.2093, -33.8688};
  settings::SavePlaces(rig.sys, rig.session.places);
  EXPECT_EQ(rig.fake.dir.Read("places.dat"), PlaceLines("Sydney", 10, "151.209300", "-33.868800"));
  // Under its own name, with no temporary file left beside it.
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(rig.fake.dir.path())) {
    EXPECT_EQ(entry.path().filename(), "places.dat");
    ++files;
  }
  EXPECT_EQ(files, 1);
}

}  // namespace
}  // namespace altaz
