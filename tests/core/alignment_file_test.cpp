// ALIGN.DAT: what a save writes loads back to the same model, a missing file is no model,
// and a damaged one stops the program with a report naming the line.
#include <gtest/gtest.h>

#include <string>

#include "core/alignment_file.h"
#include "core/run_time_error.h"
#include "support/harness.h"

namespace altaz {
namespace {

using testing::Rig;

TEST(AlignmentFile, SavedModelLoadsBackAndNoFileIsNoModel) {
  Rig rig;
  core::LoadAlignment(rig.sys);
  EXPECT_TRUE(rig.sys.pointing_model.points.empty());
  EXPECT_EQ(rig.sys.pointing_model.terms.cone, 0);

  auto& model = rig.sys.pointing_model;
  // The mount azimuths of -340.25 and 721.125 lie outside one turn and must come back as they are,
  // not wrapped into 0 to 360.
  model.points.push_back({4, 1, 2027, 21, 5, 9, 35.123456789, 20.5, 34.4, -340.25});
  model.points.push_back({31, 12, 2026, 23, 59, 59, 89.999, 359.99, 89.5, 721.125});
  model.terms = {0.6, -1.1, 0.41, 1.13, 0.25, -0.05};
  core::SaveAlignment(rig.sys);
  const std::string text = rig.fake.dir.Read("ALIGN.DAT");
  EXPECT_EQ(text.substr(0, 3), "2\r\n");

  // This System shares the fake platform, and so the saved file, but has a model of its own, so
  // its points can only come from the load.
  System again(rig.fake.platform);
  core::LoadAlignment(again);
  ASSERT_EQ(again.pointing_model.points.size(), 2u);
  const auto& p = again.pointing_model.points[1];
  EXPECT_EQ(p.day, 31);
  EXPECT_EQ(p.second, 59);
  EXPECT_NEAR(p.true_alt, 89.999, 1e-9);
  EXPECT_NEAR(p.mount_az, 721.125, 1e-9);
  // Six decimals would give 35.123457, about 2e-7 off, so this bound asks for more digits in the
  // file.
  EXPECT_NEAR(again.pointing_model.points[0].true_alt, 35.123456789, 1e-9);
  EXPECT_NEAR(again.pointing_model.terms.axis_skew, -0.05, 1e-12);
  EXPECT_NEAR(again.pointing_model.terms.az_index, -1.1, 1e-12);
  core::SaveAlignment(again);
  EXPECT_EQ(rig.fake.dir.Read("ALIGN.DAT"), text) << "byte for byte";
}

TEST(AlignmentFile, ADamagedFileStopsTheProgramNamingTheLine) {
  const std::string point = "4 1 2027 21 5 9 35 20 34.4 21.1\r\n";
  const std::string terms = "0 0 0 0 0 0\r\n";
  struct Case {
    const char* what;
    std::string text;
    std::string reason;  // the start of the report's reason
  } const cases[] = {
      {"more points than the table", "51\r\n", "line 1: the number of points"},
      {"a month of 13", "1\r\n4 13 2027 21 5 9 35 20 34.4 21.1\r\n" + terms, "line 2: the month"},
      {"a true altitude past the zenith", "1\r\n4 1 2027 21 5 9 95 20 34.4 21.1\r\n" + terms,
       "line 2: the true altitude"},
      {"a cone of 40 degrees", "1\r\n" + point + "0 0 0 0 40 0\r\n", "line 3: the cone"},
      {"cut short before the terms", "1\r\n" + point, "ends early at line 3"},
      {"a word for a number", "1\r\n4 1 2027 21 5 9 x 20 34.4 21.1\r\n" + terms, ""},
  };
  for (const auto& c : cases) {
    Rig rig;
    rig.fake.dir.Write("ALIGN.DAT", c.text);
    try {
      core::LoadAlignment(rig.sys);
      ADD_FAILURE() << c.what << ": loaded";
    } catch (const RunTimeError& e) {
      EXPECT_EQ(e.file, "ALIGN.DAT") << c.what;
      // Only the start is compared. The empty reason of the last case matches any report, so there
      // the exception and its file name are the test.
      EXPECT_EQ(e.reason.substr(0, c.reason.size()), c.reason) << c.what << ": " << e.reason;
    }
    EXPECT_TRUE(rig.sys.pointing_model.points.empty()) << c.what << ": nothing half-read is kept";
  }
}

}  // namespace
}  // namespace altaz
