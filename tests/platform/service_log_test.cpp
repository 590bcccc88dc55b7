// Whether stderr is the journal: JOURNAL_STREAM names the open file by device and inode.
#include "platform/service_log.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "support/fake_platform.h"

namespace altaz {
namespace {

// Makes a real file, takes its device and inode from fstat, and gives IsJournalStream variations
// of "device:inode" together with the open descriptor. The exact pair alone may match; a wrong
// number on either side, a missing inode or trailing text is a no.
TEST(ServiceLog, TheJournalIsTheStreamJournalStreamNames) {
  testing::TempDir dir;
  const std::string path = (dir.path() / "stderr").string();
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  struct stat st {};
  ASSERT_EQ(fstat(fd, &st), 0);
  const std::string dev = std::to_string(st.st_dev), ino = std::to_string(st.st_ino);
  struct Case {
    const char* what;
    std::string value;
    bool journal;
  } cases[] = {
      {"this file", dev + ":" + ino, true},
      {"another inode", dev + ":" + std::to_string(st.st_ino + 1), false},
      {"another device", std::to_string(st.st_dev + 1) + ":" + ino, false},
      {"no inode", dev + ":", false},
      {"more after it", dev + ":" + ino + "x", false},
      {"empty", "", false},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::IsJournalStream(c.value.c_str(), fd), c.journal) << c.what;
  // getenv returns null for a variable that is not set, so null has to be a plain no as well.
  EXPECT_FALSE(platform::IsJournalStream(nullptr, fd));
  close(fd);
}

}  // namespace
}  // namespace altaz
