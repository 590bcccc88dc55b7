// A new observing folder from the sample data: missing files written, nothing overwritten.
#include "platform/observing_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/fake_platform.h"

namespace fs = std::filesystem;

namespace altaz::platform {
namespace {

// Runs StartObservingFolder and FindSampleData on real files under a temporary root, and judges
// them by what is on disk afterwards as well as by the results they return. The fixture makes an
// empty destination before each test; the source is either ALTAZ_DATA or a smaller sample folder
// built under the same root. Contents reads raw bytes for comparing a copy with its source, but
// gives an empty string both for an empty file and for one that cannot be opened, so the written
// flag has to be checked besides.
std::string Contents(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

struct Folders : ::testing::Test {
  altaz::testing::TempDir dir;
  // Has to stay below dir: members are initialised in the order they are declared, and this one is
  // taken from dir.
  fs::path root = dir.path();
  void SetUp() override { fs::create_directories(root / "observing"); }
};

TEST_F(Folders, AnEmptyFolderGetsEveryStartingFileAsTheSampleHasIt) {
  auto results = StartObservingFolder(ALTAZ_DATA, root / "observing");
  // Fatal, since back() on an empty vector is undefined.
  ASSERT_EQ(results.size(), kStartingFiles.size() + 1) << "and the sample's element sets";
  EXPECT_EQ(results.back().name, "DEMO.TLE");
  for (const auto& r : results) {
    EXPECT_TRUE(r.written) << r.name << ": " << r.why;
    EXPECT_EQ(Contents(root / "observing" / r.name), Contents(fs::path(ALTAZ_DATA) / r.name)) << r.name;
  }
  // The prediction samples are for the demo, not a new folder.
  EXPECT_FALSE(fs::exists(root / "observing" / "EVENING.SAW"));
}

TEST_F(Folders, AFileThereInAnyCaseOrAsALinkIsLeftAlone) {
  const fs::path work = root / "observing";
  std::ofstream(work / "setup.dat") << "my own setup";
  std::ofstream(root / "victim") << "outside";
  // A copy that opened this name for writing would follow the link and change victim, outside the
  // folder.
  fs::create_symlink(root / "victim", work / "POSITION.DAT");
  fs::create_symlink(root / "nowhere", work / "PLACES.DAT");  // a link to nothing

  auto results = StartObservingFolder(ALTAZ_DATA, work);
  for (const auto& r : results) {
    // Results carry the upper-case name even where the file that blocks the copy is setup.dat.
    const bool kept = r.name == "SETUP.DAT" || r.name == "POSITION.DAT" || r.name == "PLACES.DAT";
    EXPECT_EQ(r.written, !kept) << r.name << ": " << r.why;
    if (kept) {
      EXPECT_NE(r.why.find("exists already"), std::string::npos) << r.why;
    }
  }
  EXPECT_EQ(Contents(work / "setup.dat"), "my own setup");
  // Holds on a case-sensitive file system, where the two spellings are different files.
  EXPECT_FALSE(fs::exists(work / "SETUP.DAT"));
  EXPECT_EQ(Contents(root / "victim"), "outside");
  // fs::exists follows links, so a link to nothing looks absent to it; writing through PLACES.DAT
  // would create this target.
  EXPECT_FALSE(fs::exists(root / "nowhere"));
}

TEST_F(Folders, ASampleFileMissingIsSaidAndTheRestWritten) {
  const fs::path sample = root / "sample";
  fs::create_directories(sample);
  for (const auto& name : kStartingFiles)
    if (name != "MISC.OBJ") fs::copy_file(fs::path(ALTAZ_DATA) / name, sample / name);
  auto results = StartObservingFolder(sample, root / "observing");
  for (const auto& r : results) {
    EXPECT_EQ(r.written, r.name != "MISC.OBJ") << r.name;
    if (r.name == "MISC.OBJ") {
      EXPECT_NE(r.why.find("not in the sample data"), std::string::npos) << r.why;
    }
  }
  EXPECT_FALSE(fs::exists(root / "observing" / "MISC.OBJ"));
}

TEST_F(Folders, ElementSetsOfAnyCaseAreCopiedUnderUpperCaseNames) {
  const fs::path sample = root / "sample";
  fs::create_directories(sample);
  for (const auto& name : kStartingFiles) fs::copy_file(fs::path(ALTAZ_DATA) / name, sample / name);
  std::ofstream(sample / "weather.tle") << "sets";
  std::ofstream(sample / "NOTES.TXT") << "not a starting file";
  auto results = StartObservingFolder(sample, root / "observing");
  // The sample was filled from kStartingFiles alone, so the one result beyond them comes from
  // weather.tle.
  ASSERT_EQ(results.size(), kStartingFiles.size() + 1);
  EXPECT_EQ(results.back().name, "WEATHER.TLE");
  EXPECT_TRUE(results.back().written) << results.back().why;
  EXPECT_EQ(Contents(root / "observing" / "WEATHER.TLE"), "sets");
  EXPECT_FALSE(fs::exists(root / "observing" / "NOTES.TXT"));
}

TEST_F(Folders, SampleDataIsLookedForBesideTheProgramThenInTheFallbacks) {
  // An install tree: <prefix>/bin/altaz and <prefix>/share/altaz.
  fs::create_directories(root / "prefix/bin");
  fs::create_directories(root / "prefix/share/altaz");
  fs::create_directories(root / "other");
  std::ofstream(root / "other/SETUP.DAT") << "x";
  // share/altaz exists but holds no SETUP.DAT yet: the folder alone does not count, and the
  // fallback is taken.
  EXPECT_EQ(FindSampleData(root / "prefix/bin/altaz", {root / "other"}), root / "other");
  std::ofstream(root / "prefix/share/altaz/SETUP.DAT") << "x";
  EXPECT_EQ(FindSampleData(root / "prefix/bin/altaz", {root / "other"}), root / "prefix/share/altaz");
  // A build folder in the source tree: build/altaz beside data/.
  fs::create_directories(root / "src/build");
  fs::create_directories(root / "src/data");
  std::ofstream(root / "src/data/SETUP.DAT") << "x";
  EXPECT_EQ(FindSampleData(root / "src/build/altaz", {}), root / "src/data");
  // Neither path exists, which gives an empty optional.
  EXPECT_EQ(FindSampleData(root / "none/bin/altaz", {root / "empty"}), std::nullopt);
}

}  // namespace
}  // namespace altaz::platform
