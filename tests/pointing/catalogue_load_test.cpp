// The *.OBJ reader at the end of a file: an empty last line is one more empty entry, an
// entry cut short stops the program.
#include <gtest/gtest.h>

#include <string>

#include "core/run_time_error.h"
#include "pointing/catalogue.h"
#include "support/harness.h"

namespace altaz {
namespace {

using testing::Rig;

const std::string kTwoObjects =
    "2000.0  6 45  9 - 16 42 58 Sirius\r\n"
    "2000.0  5 14 32 -  8 12  6 Rigel\r\n";

TEST(LoadCatalogue, AnEmptyLastLineIsOneMoreEntryOfZeros) {
  // The second tail has three blank lines yet adds a single entry as the first does: the count is
  // 3, not 5.
  for (const std::string& tail : {std::string("\r\n"), std::string("   \r\n\r\n\t\r\n")}) {
    Rig rig;
    rig.fake.dir.Write("MISC.OBJ", kTwoObjects + tail);
    const pointing::ObjectCatalogue cat = pointing::LoadCatalogue(rig.sys, "MISC.OBJ");
    ASSERT_EQ(cat.count, 3);
    EXPECT_EQ(cat.entries[2].name, " Rigel");
    const pointing::CatalogueEntry& e = cat.entries[3];
    EXPECT_EQ(e.epoch, 0);
    EXPECT_EQ(e.ra_h + e.ra_m + e.ra_s + e.dec_d + e.dec_m + e.dec_s, 0);
    EXPECT_EQ(e.dec_sign, "");
    EXPECT_EQ(e.name, "");
  }
}

TEST(LoadCatalogue, WithoutAnEmptyLastLineEveryLineIsOneEntry) {
  // Dropping the last two characters takes away the final CRLF, so Rigel's line has no line end
  // and must still count; the empty file gives no entries at all.
  for (const std::string& file : {kTwoObjects, kTwoObjects.substr(0, kTwoObjects.size() - 2), std::string()}) {
    Rig rig;
    rig.fake.dir.Write("MISC.OBJ", file);
    const pointing::ObjectCatalogue cat = pointing::LoadCatalogue(rig.sys, "MISC.OBJ");
    EXPECT_EQ(cat.count, file.empty() ? 0 : 2);
  }
}

TEST(LoadCatalogue, AnEntryCutShortStopsNamingTheLine) {
  const std::string last = "2000.0  5 14 32 -  8 12  6";
  // The cuts end inside the epoch, inside the RA minutes, after the sign, after the Dec degrees
  // and just before the Dec seconds.
  for (std::size_t cut : {std::size_t{4}, std::size_t{11}, std::size_t{17}, std::size_t{21}, last.size() - 1}) {
    Rig rig;
    rig.fake.dir.Write("MISC.OBJ", kTwoObjects + last.substr(0, cut));
    try {
      pointing::LoadCatalogue(rig.sys, "MISC.OBJ");
      ADD_FAILURE() << "\"" << last.substr(0, cut) << "\" loaded as an object";
    } catch (const FileEndsEarly& e) {
      EXPECT_EQ(e.file, "MISC.OBJ");
      EXPECT_EQ(e.line, 3) << last.substr(0, cut);
    }
  }
}

// The RA range leaves out its upper end and the Dec range includes both: 23 59 59 loads and 24 0 0
// does not, 90 0 0 South loads and 90 0 1 does not.
TEST(LoadCatalogue, APlaceOffTheSkyStopsNamingTheLineAndTheRange) {
  struct Case {
    const char* entry;
    const char* range;  // "" when the entry is good
  } cases[] = {
      {"2000.0 99 99 99 + 10  0  0 Nowhere", "the RA must be 0 to 24 h"},
      {"2000.0 24  0  0 + 10  0  0 Nowhere", "not 24 0 0"},
      {"2000.0 12 60  0 + 10  0  0 Nowhere", "the RA must be"},
      {"2000.0 12  0  0 + 95  0  0 Nowhere", "the Dec must be -90 to 90"},
      {"2000.0 12  0  0 - 90  0  1 Nowhere", "the Dec must be"},
      {"2000.0 12  0  0   -91  0  0 Nowhere", "the Dec must be"},
      {"2000.0 12  0  0 + 10 60  0 Nowhere", "the Dec must be"},
      {"2000.0 23 59 59 - 90  0  0 Pole", ""},
      {"2000.0  0  0  0   -90  0  0 Pole", ""},
  };
  for (const auto& c : cases) {
    Rig rig;
    rig.fake.dir.Write("MISC.OBJ", kTwoObjects + c.entry + "\r\n");
    try {
      const pointing::ObjectCatalogue cat = pointing::LoadCatalogue(rig.sys, "MISC.OBJ");
      // A bad entry that loads fails here, since its range text is not empty.
      EXPECT_STREQ(c.range, "") << c.entry << " loaded";
      EXPECT_EQ(cat.count, 3);
    } catch (const RunTimeError& e) {
      EXPECT_EQ(e.code, error_code::kRangeCheck) << c.entry;
      EXPECT_EQ(e.file, "MISC.OBJ");
      EXPECT_NE(e.reason.find("line 3: "), std::string::npos) << e.reason;
      // Needed beside the search below, because looking for an empty text succeeds in any reason
      // and would hide a good entry being refused.
      EXPECT_NE(std::string(c.range), "") << c.entry << ": " << e.reason;
      EXPECT_NE(e.reason.find(c.range), std::string::npos) << e.reason;
    }
  }
}

}  // namespace
}  // namespace altaz
