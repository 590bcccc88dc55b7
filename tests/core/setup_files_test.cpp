// SETUP.DAT and POSITION.DAT: byte-exact writes, free-format reads, and the values the
// drive cannot work with.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/run_time_error.h"
#include "core/setup_files.h"
#include "support/harness.h"

#include <filesystem>

namespace altaz {
namespace {

using testing::Rig;

TEST(SetupFile, RoundTripIsByteExact) {
  Rig rig;
  rig.WriteDataFiles();
  core::LoadSetup(rig.sys);
  // With the loaded file gone, the bytes compared below can only come from SaveSetup.
  std::filesystem::remove(rig.fake.dir.path() / "SETUP.DAT");
  core::SaveSetup(rig.sys);
  EXPECT_EQ(rig.fake.dir.Read("SETUP.DAT"), testing::kTestSetup);
}

TEST(SetupFile, WritesEveryFieldInItsForm) {
  Rig rig;
  auto& s = rig.sys;
  s.site = {"Twenty Char Town XYZ", -5, -70.7366, -29.2567};
  s.drive.invert_outputs = 1;
  s.drive.cable_snag = 1;
  s.drive.swap_motors = true;
  s.drive.alt_low_limit = 12.34567;
  // A step angle is written with ten decimals, so the last digit, 2, is lost: 0.0123456789012
  // becomes 1.2345678901E-02.
  s.drive.alt.step_angle = 0.0123456789012;
  s.drive.az.step_angle = 12.5;
  // The two axes get different values so that a mix-up of altitude and azimuth shows. Here each
  // delay also equals the number of its line in the file, 11 to 14.
  s.drive.alt.slew_delay = 11, s.drive.az.slew_delay = 12, s.drive.alt.track_delay = 13, s.drive.az.track_delay = 14;
  s.drive.alt.sign = -1, s.drive.az.sign = 1;
  s.drive.alt.ramp_steps = 50, s.drive.az.ramp_steps = 60, s.drive.alt.ramp_factor = 3, s.drive.az.ramp_factor = 5;
  // Zero, a negative and a positive real show the sign column of the exponent form: a blank where
  // there is no minus sign.
  s.drive.alt.rate = 0, s.drive.az.rate = -0.25, s.drive.fudge_factor = 0.8;
  s.drive.steps_per_key = 7;
  core::SaveSetup(s);
  EXPECT_EQ(rig.fake.dir.Read("SETUP.DAT"),
            "Twenty Char Town XYZ\r\n-5\r\n-70.736600\r\n-29.256700\r\n1\r\n1\r\n1\r\n12.3457\r\n"
            " 1.2345678901E-02\r\n 1.2500000000E+01\r\n11\r\n12\r\n13\r\n14\r\n-1\r\n1\r\n50\r\n60\r\n3\r\n5\r\n"
            " 0.0000000000E+00\r\n-2.5000000000E-01\r\n 8.0000000000E-01\r\n7\r\n");
  // Read back: rounded to the written precision.
  Rig back;
  // A second rig starts without the values set above, so what is checked below has come through
  // the file.
  back.fake.dir.Write("SETUP.DAT", rig.fake.dir.Read("SETUP.DAT"));
  core::LoadSetup(back.sys);
  EXPECT_EQ(back.sys.site.town, "Twenty Char Town XYZ");
  EXPECT_DOUBLE_EQ(back.sys.drive.alt_low_limit, 12.3457);
  EXPECT_DOUBLE_EQ(back.sys.site.longitude, -70.7366);
  // The digit lost in writing is worth 2e-13 here, which is inside the tolerance.
  EXPECT_NEAR(back.sys.drive.alt.step_angle, 0.0123456789012, 1e-12);
  EXPECT_TRUE(back.sys.drive.swap_motors);
  EXPECT_EQ(back.sys.drive.alt.sign, -1);
}

TEST(SetupFile, ReadsAnyNumberFormAndSkipsTheRestOfEachLine) {
  Rig rig;
  std::string setup = testing::kTestSetup;
  // A long town, LF line ends, comments after the values, integer forms for reals.
  setup.replace(0, 9, "A Town Name That Is Much Too Long");
  auto at = setup.find("51.477800");
  // The nine characters of the number give way to an integer form with words after it. The reader
  // must take 51 and drop the rest, or the words would be read as the value of the next line.
  setup.replace(at, 9, "51  the latitude");
  std::string lf;
  for (char c : setup)
    if (c != '\r') lf += c;
  rig.fake.dir.Write("SETUP.DAT", lf);
  core::LoadSetup(rig.sys);
  // Cut to 20 characters, the last of which is the blank after "Is"; the town is not trimmed.
  EXPECT_EQ(rig.sys.site.town, "A Town Name That Is ");
  EXPECT_DOUBLE_EQ(rig.sys.site.latitude, 51.0);
  // This is the last line of the file, so a right value here shows that the long town and the
  // added words put no later line out of step.
  EXPECT_EQ(rig.sys.drive.steps_per_key, 5);
}

TEST(SetupFile, ValuesTheDriveCannotUseAreRefusedNamingTheLine) {
  struct Case {
    int line;          // 1-based line of SETUP.DAT to replace
    const char* value;
    // A number that can be read but lies outside its range gives kRangeCheck. Words, a fraction on
    // an integer line or an integer above 32767 give kInvalidNumericFormat, so 40000 as a delay is
    // a format error although delays have a range too.
    int code;
    const char* range = "";  // as the report gives it
  } cases[] = {
      {4, "91", error_code::kRangeCheck, "latitude must be -90 to 90, not 91"},
      {4, "-90.5", error_code::kRangeCheck, "-90 to 90"},
      {3, "-181", error_code::kRangeCheck, "longitude must be -180 to 360"},
      {3, "360.5", error_code::kRangeCheck, "-180 to 360"},
      {2, "15", error_code::kRangeCheck, "zone must be -12 to 14"},
      {2, "-13", error_code::kRangeCheck, "-12 to 14"},
      {8, "1e30", error_code::kRangeCheck, "low limit must be -90 to 90, not 1e+30"},
      {11, "0", error_code::kRangeCheck, "slew delay must be 1 to 32767, not 0"},
      {13, "-5", error_code::kRangeCheck, "track delay must be 1 to 32767"},
      {5, "2", error_code::kRangeCheck},    // invert_outputs
      {6, "-1", error_code::kRangeCheck},   // cable_snag
      {9, "0", error_code::kRangeCheck},    // alt step angle
      {10, "-0.01", error_code::kRangeCheck},
      {15, "0", error_code::kRangeCheck},   // alt up sign
      {16, "2", error_code::kRangeCheck},
      {17, "0", error_code::kRangeCheck},   // ramp length
      {20, "0", error_code::kRangeCheck},   // ramp factor
      {11, "ten", error_code::kInvalidNumericFormat},
      {2, "1.5", error_code::kInvalidNumericFormat},  // an integer line
      {12, "40000", error_code::kInvalidNumericFormat},  // beyond 16 bits
  };
  for (const auto& c : cases) {
    std::string setup = testing::kTestSetup;
    std::size_t begin = 0;
    for (int i = 1; i < c.line; ++i) begin = setup.find("\r\n", begin) + 2;
    std::size_t end = setup.find("\r\n", begin);
    // The line end is left in place, so the file keeps its number of lines and only this value is
    // bad.
    setup.replace(begin, end - begin, c.value);
    Rig rig;
    rig.fake.dir.Write("SETUP.DAT", setup);
    try {
      core::LoadSetup(rig.sys);
      // Reached only if the load did not throw. ADD_FAILURE does not leave the test, so the
      // remaining cases still run.
      ADD_FAILURE() << "line " << c.line << " = " << c.value << " accepted";
    } catch (const RunTimeError& e) {
      EXPECT_EQ(e.code, c.code) << "line " << c.line;
      EXPECT_EQ(e.file, "SETUP.DAT");
      EXPECT_NE(e.reason.find("line " + std::to_string(c.line) + ":"), std::string::npos) << e.reason;
      // Cases without a range hold an empty string, which is found in any reason, so this check
      // passes for them.
      EXPECT_NE(e.reason.find(c.range), std::string::npos) << e.reason;
    }
  }
  // The ends of each range are values like any other.
  for (const auto& [line, value] : std::vector<std::pair<int, const char*>>{
           {4, "-90"}, {4, "90"}, {3, "-180"}, {3, "360"}, {2, "-12"}, {2, "14"}, {8, "-90"}, {11, "1"}, {14, "32767"}}) {
    std::string setup = testing::kTestSetup;
    std::size_t begin = 0;
    for (int i = 1; i < line; ++i) begin = setup.find("\r\n", begin) + 2;
    setup.replace(begin, setup.find("\r\n", begin) - begin, value);
    Rig rig;
    rig.fake.dir.Write("SETUP.DAT", setup);
    EXPECT_NO_THROW(core::LoadSetup(rig.sys)) << "line " << line << " = " << value;
  }
}

TEST(SetupFile, SwapMotorsIsAnyNonZeroAndAShortFileStops) {
  Rig rig;
  std::string setup = testing::kTestSetup;
  auto seventh = [&] {
    std::size_t b = 0;
    for (int i = 1; i < 7; ++i) b = setup.find("\r\n", b) + 2;
    return b;
  }();
  setup.replace(seventh, 1, "5");
  rig.fake.dir.Write("SETUP.DAT", setup);
  core::LoadSetup(rig.sys);
  EXPECT_TRUE(rig.sys.drive.swap_motors);
  // A file cut short in the middle of a line.
  rig.fake.dir.Write("SETUP.DAT", std::string(testing::kTestSetup).substr(0, 60));
  EXPECT_THROW(core::LoadSetup(rig.sys), RunTimeError);
}

// Cut after every whole line, and in the middle of the last one: the read that meets the
// end stops the program and names the line whose value is missing.
TEST(SetupFile, AFileThatEndsEarlyStopsNamingTheLine) {
  const std::string whole = testing::kTestSetup;
  // From 0, an empty file, to 23, where only the last line is missing. With 24 the file would be
  // whole and would load.
  for (int lines = 0; lines < 24; ++lines) {
    std::size_t end = 0;
    for (int i = 0; i < lines; ++i) end = whole.find("\r\n", end) + 2;
    // The second cut leaves two blanks of a line just begun. That must be reported as the same
    // missing line, not as a bad number.
    for (const std::string& cut : {whole.substr(0, end), whole.substr(0, end) + "  "}) {
      Rig rig;
      rig.fake.dir.Write("SETUP.DAT", cut);
      try {
        core::LoadSetup(rig.sys);
        ADD_FAILURE() << "a SETUP.DAT of " << lines << " lines loaded";
      } catch (const FileEndsEarly& e) {
        EXPECT_EQ(e.code, error_code::kDiskRead);
        EXPECT_EQ(e.file, "SETUP.DAT");
        EXPECT_EQ(e.reason, "ends early at line " + std::to_string(lines + 1));
      }
    }
  }
}

TEST(PositionFile, AFileThatEndsEarlyStopsNamingTheLine) {
  const std::string whole = testing::kTestPosition;
  // POSITION.DAT has four lines, so these cuts leave none to three of them.
  for (int lines = 0; lines < 4; ++lines) {
    std::size_t end = 0;
    for (int i = 0; i < lines; ++i) end = whole.find("\r\n", end) + 2;
    Rig rig;
    rig.fake.dir.Write("POSITION.DAT", whole.substr(0, end));
    try {
      core::LoadPosition(rig.sys);
      ADD_FAILURE() << "a POSITION.DAT of " << lines << " lines loaded";
    } catch (const FileEndsEarly& e) {
      EXPECT_EQ(e.file, "POSITION.DAT");
      EXPECT_EQ(e.reason, "ends early at line " + std::to_string(lines + 1));
    }
  }
}

// A directory or a FIFO where the file should be is a file that cannot be read, like one
// without read permission, not a bad number; the FIFO is not waited on for a writer.
TEST(SetupFile, ADirectoryOrAFifoInItsPlaceCannotBeRead) {
  for (const bool fifo : {false, true}) {
    Rig rig;
    const auto path = rig.fake.dir.path() / "SETUP.DAT";
    if (fifo) {
      // An assertion, because without the FIFO the load would only be tried on a missing file.
      ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
    } else {
      std::filesystem::create_directory(path);
    }
    try {
      core::LoadSetup(rig.sys);
      FAIL() << "loaded as SETUP.DAT";
    } catch (const RunTimeError& e) {
      // Both cases share one code; only the reason tells them apart.
      EXPECT_EQ(e.code, error_code::kAccessDenied);
      EXPECT_EQ(e.file, "SETUP.DAT");
      EXPECT_EQ(e.reason, fifo ? "not a regular file" : "Is a directory");
    }
  }
}

TEST(PositionFile, APositionNoMountReachesStopsNamingTheLine) {
  struct Case {
    const char* position;
    const char* reason;  // "" when it loads
  } cases[] = {
      {"181\r\n180\r\n1\r\n1\r\n", "line 1: the altitude must be -180 to 180, not 181"},
      {"30\r\n1e30\r\n1\r\n1\r\n", "line 2: the azimuth must be -1e+06 to 1e+06, not 1e+30"},
      {"95\r\n-725\r\n1\r\n1\r\n", ""},  // past the zenith, two turns back: as counted
  };
  for (const auto& c : cases) {
    Rig rig;
    rig.fake.dir.Write("POSITION.DAT", c.position);
    try {
      core::LoadPosition(rig.sys);
      // Reached only when the load succeeds, so it fails for a case that expects a reason. A good
      // position that is refused fails at the comparison of reasons below, as its expected text is
      // empty.
      EXPECT_STREQ(c.reason, "");
    } catch (const RunTimeError& e) {
      EXPECT_EQ(e.code, error_code::kRangeCheck);
      EXPECT_EQ(e.reason, c.reason);
    }
  }
}

TEST(PositionFile, RoundTripKeepsTheAzimuthAsHeld) {
  Rig rig;
  rig.fake.dir.Write("POSITION.DAT", "-5.25\r\n-20\r\n8\r\n2\r\n");
  core::LoadPosition(rig.sys);
  // The azimuth is not brought into 0 to 360: -20 stays -20 and does not become 340.
  EXPECT_DOUBLE_EQ(rig.sys.mount.az.position, -20.0);
  core::SavePosition(rig.sys);
  EXPECT_EQ(rig.fake.dir.Read("POSITION.DAT"), "-5.2500000000E+00\r\n-2.0000000000E+01\r\n8\r\n2\r\n");
}

TEST(PositionFile, WriteLeavesNoTemporaryFileBehind) {
  Rig rig;
  rig.WriteDataFiles();
  core::LoadPosition(rig.sys);
  rig.sys.mount.alt.position = 12.5;
  core::SavePosition(rig.sys);
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(rig.fake.dir.path())) {
    ++files;
    EXPECT_EQ(e.path().filename().string().find('~'), std::string::npos) << e.path();
  }
  // Counts every file in the folder, so the save must replace POSITION.DAT and add nothing. A data
  // file added to WriteDataFiles changes this number too.
  EXPECT_EQ(files, 10);
  // The altitude line is 17 characters and its line end 2, hence 19.
  EXPECT_EQ(rig.fake.dir.Read("POSITION.DAT").substr(0, 19), " 1.2500000000E+01\r\n");
}

TEST(PositionFile, AFailedWriteStopsTheProgramAndKeepsTheOldFile) {
  Rig rig;
  rig.WriteDataFiles();
  core::LoadPosition(rig.sys);
  // Differs from the saved altitude, so a new file that got through would not match the old text.
  rig.sys.mount.alt.position = 1;
  {
    // Eight bytes are fewer than the first line alone needs, so the write must break off part way.
    // The inner block lifts the limit again before the file is read back.
    testing::FileSizeLimit full(8);  // the disk fills during the write
    EXPECT_THROW(core::SavePosition(rig.sys), RunTimeError);
  }
  // The old text is still complete, which it could not be if the save had begun by writing over
  // the file in place.
  EXPECT_EQ(rig.fake.dir.Read("POSITION.DAT"), testing::kTestPosition);
}

}  // namespace
}  // namespace altaz
