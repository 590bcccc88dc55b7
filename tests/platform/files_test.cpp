// The data directory: DOS wildcards, names in any case, whole-file reads, atomic writes,
// and what is not a regular file refused.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <set>
#include <tuple>

#include "core/run_time_error.h"
#include "core/text_file.h"
#include "platform/files.h"
#include "support/fake_platform.h"

namespace altaz {
namespace {

TEST(Wildcard, DosRules) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"SAT*.*", "SAT1.TXT", true},   {"SAT*.*", "sat.dat", true},    {"SAT*.*", "SATURN", true},
      {"SAT*.*", "XSAT.TXT", false},  {"*.*", "README", true},        {"*.SAW", "pass.saw", true},
      {"*.SAW", "pass.sawx", false},  {"VOB??.*", "VOB12.OUT", true}, {"VOB??.*", "VOB1.OUT", false},
      {"*.QSE", "A.B.QSE", true},     {"*", "x", true},
  };
  // Pattern and name go into the failure text because the loop runs past a failed pair, and the
  // line number alone would not tell which one it was.
  for (const auto& c : cases)
    EXPECT_EQ(platform::WildcardMatch(c.pattern, c.name), c.match) << c.pattern << " ~ " << c.name;
}

// OTHER.DAT is left out by the pattern, SATDIR.X only by being a directory, since its name does
// match "SAT*.*".
TEST(Files, FindIsSortedAndSkipsDirectories) {
  testing::TempDir dir;
  for (const char* n : {"SAT2.TXT", "sat1.txt", "OTHER.DAT", "SAT0"}) dir.Write(n, "x");
  std::filesystem::create_directory(dir.path() / "SATDIR.X");
  platform::Files files(dir.path());
  // The order is by byte value, so upper case comes before lower: SAT2.TXT stands ahead of
  // sat1.txt, which an order that ignored case would turn round.
  std::vector<std::string> want = {"SAT0", "SAT2.TXT", "sat1.txt"};
  EXPECT_EQ(files.Find("SAT*.*"), want);
  EXPECT_TRUE(files.Find("*.NONE").empty());
}

// A FIFO at a data file's name, with no writer: every read is refused at once, as a
// directory is, never left waiting in open() for a writer that will not come.
TEST(Files, AFifoOrADirectoryAtTheNameIsRefusedWithoutWaiting) {
  testing::TempDir dir;
  ASSERT_EQ(::mkfifo((dir.path() / "SETUP.DAT").c_str(), 0644), 0);
  std::filesystem::create_directory(dir.path() / "PLACES.DAT");
  platform::Files files(dir.path());
  const struct {
    const char* name;
    const char* reason;
  } cases[] = {{"SETUP.DAT", platform::kNotRegularFile}, {"setup.dat", platform::kNotRegularFile},
               {"PLACES.DAT", "Is a directory"}};
  for (const auto& c : cases) {
    // The reads run on a second thread because a blocking open() of a FIFO would otherwise hang
    // the whole test run; here the wait is bounded to ten seconds.
    auto reads = std::async(std::launch::async, [&] {
      platform::FileError read, head, can;
      // The chain reaches the next read only while the one before it is refused. With all three
      // refused, each has filled its own error; if one succeeds, any is true and the later errors
      // stay as they were built.
      const bool any = files.Read(c.name, read) || files.ReadHead(c.name, 10, head) || files.CanRead(c.name, can);
      return std::make_tuple(any, read, head, can);
    });
    if (reads.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
      // Let the read that hangs go, so that the test can end.
      ::close(::open((dir.path() / "SETUP.DAT").c_str(), O_WRONLY | O_NONBLOCK));
      // The future of std::async waits for its thread when destroyed, so the reader has to be
      // released before FAIL leaves the function, or the test would hang there instead.
      reads.wait();
      FAIL() << c.name << ": the read waited in open()";
    }
    const auto [any, read, head, can] = reads.get();
    EXPECT_FALSE(any) << c.name;
    for (const auto& e : {read, head, can}) {
      EXPECT_EQ(e.code, 5) << c.name;
      EXPECT_EQ(e.reason, c.reason) << c.name;
    }
  }
  EXPECT_TRUE(files.Find("*.DAT").empty()) << "neither is listed";
}

// The file is on disk in lower case and asked for in upper case. Both the read and the replacement
// must settle on the existing name, otherwise a case-sensitive file system would end up with two
// files and later reads could pick the old one.
TEST(Files, NamesInAnyCaseAreFoundAndReplacedUnderTheirOwnName) {
  testing::TempDir dir;
  dir.Write("setup.dat", "old");
  platform::Files files(dir.path());
  platform::FileError err;
  EXPECT_EQ(files.Read("SETUP.DAT", err), "old");
  ASSERT_TRUE(files.WriteAtomic("SETUP.DAT", "new", err));
  EXPECT_EQ(dir.Read("setup.dat"), "new");
  EXPECT_FALSE(dir.Exists("SETUP.DAT")) << "no second file in upper case";
  // No spelling of this name exists, so the read gives an empty result and its own code, different
  // from the one for a name that is there but is not a regular file.
  EXPECT_FALSE(files.Read("MISSING.DAT", err));
  EXPECT_EQ(err.code, 2);
}

// Compares the complete list of names, so a temporary file left behind fails as surely as a
// missing one. Only names are compared, not types or contents; a difference is already reported
// here, and callers may ignore the result.
bool OnlyEntries(const std::filesystem::path& dir, std::set<std::string> want) {
  std::set<std::string> got;
  for (const auto& e : std::filesystem::directory_iterator(dir)) got.insert(e.path().filename().string());
  EXPECT_EQ(got, want);
  return got == want;
}

// Links to a file outside the directory stand at names a writer might pick for its temporary file.
// Opening one of them for writing would overwrite the victim, and renaming it into place would
// leave POSITION.DAT as a link.
TEST(Files, AWriteNeverGoesThroughALinkAtATemporaryName) {
  testing::TempDir dir, outside;
  outside.Write("victim", "keep me");
  dir.Write("POSITION.DAT", "old");
  for (const char* planted : {"POSITION.DAT.new~", "POSITION.DAT.tmp", "POSITION.DAT~"})
    std::filesystem::create_symlink(outside.path() / "victim", dir.path() / planted);
  platform::Files files(dir.path());
  platform::FileError err;
  ASSERT_TRUE(files.WriteAtomic("POSITION.DAT", "new", err)) << err.reason;
  EXPECT_EQ(outside.Read("victim"), "keep me");
  EXPECT_FALSE(std::filesystem::is_symlink(dir.path() / "POSITION.DAT"));
  EXPECT_EQ(dir.Read("POSITION.DAT"), "new");
  struct stat st {};
  ASSERT_EQ(::stat((dir.path() / "POSITION.DAT").c_str(), &st), 0);
  // The write bits of group and others are masked out on both sides, so 0664 passes as well as
  // 0644, while 0600, the mode mkstemp gives, fails: the file must stay readable to others.
  EXPECT_EQ(st.st_mode & 0777 & ~0022u, 0644u & ~0022u);
  // The planted links are still there too: the write neither used them nor cleared them away.
  OnlyEntries(dir.path(), {"POSITION.DAT", "POSITION.DAT.new~", "POSITION.DAT.tmp", "POSITION.DAT~"});
}

TEST(Files, AFailedWriteLeavesTheOldFileAndNothingElse) {
  testing::TempDir dir;
  dir.Write("SETUP.DAT", "old");
  platform::Files files(dir.path());
  platform::FileError err;
  {
    // The text has 13 bytes, so the write breaks off partway. The block ends the limit's life
    // before the checks and the second write, which is to fail for a different reason.
    testing::FileSizeLimit full(4);  // as a disk with four bytes free
    EXPECT_FALSE(files.WriteAtomic("SETUP.DAT", "a longer text", err));
  }
  EXPECT_EQ(err.code, 101);
  EXPECT_EQ(dir.Read("SETUP.DAT"), "old");
  OnlyEntries(dir.path(), {"SETUP.DAT"});
  // The rename fails: a directory stands at the name.
  std::filesystem::create_directory(dir.path() / "PLACES.DAT");
  EXPECT_FALSE(files.WriteAtomic("PLACES.DAT", "x", err));
  OnlyEntries(dir.path(), {"SETUP.DAT", "PLACES.DAT"});
}

TEST(TextReader, PascalFreeFormatReads) {
  // The input mixes CR LF and bare LF line ends. The hex escape stops at \x1A because "h" is no
  // hex digit; a word starting with a to f there would be swallowed into the escape.
  core::TextReader in("  12 -3.5e1\tword\r\n\r\n 7 rest of line\nlast\x1Ahidden", "T.DAT");
  EXPECT_EQ(in.ReadInteger(), 12);
  EXPECT_EQ(in.ReadReal(), -35.0);
  // ReadReal stops in front of the tab without taking it, so the tab counts as the first of the
  // two characters.
  EXPECT_EQ(in.ReadString(2), "\tw") << "strings are taken exactly where the reading stands";
  // A string read stops at the line end but does not pass it; only ReadLn moves to the next line.
  EXPECT_EQ(in.ReadString(30), "ord") << "up to the line end";
  in.ReadLn();
  EXPECT_EQ(in.ReadInteger(), 7) << "a number skips blank lines before it";
  EXPECT_EQ(in.ReadString(30), " rest of line");
  EXPECT_TRUE(in.Eoln());
  in.ReadLn();
  EXPECT_EQ(in.ReadString(30), "last") << "Ctrl-Z ends the file";
  in.ReadLn();
  EXPECT_TRUE(in.Eof());
  EXPECT_THROW(in.ReadInteger(), FileEndsEarly) << "a number read at the end stops the program";
}

TEST(TextReader, ANonNumberStopsWithTheLineInTheReport) {
  core::TextReader in("1\r\n2\r\nx3\r\n", "T.DAT");
  in.ReadInteger();
  in.ReadInteger();
  try {
    in.ReadInteger();
    FAIL() << "accepted x3";
  } catch (const RunTimeError& e) {
    EXPECT_EQ(e.code, error_code::kInvalidNumericFormat);
    EXPECT_EQ(e.file, "T.DAT");
    EXPECT_NE(e.reason.find("line 3"), std::string::npos) << e.reason;
  }
}

}  // namespace
}  // namespace altaz
