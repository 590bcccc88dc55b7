// What the three prediction-file listings share: a listing reads only the head of each
// file, and a file too large to choose is listed as such and refused.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "satellite/file_listing.h"
#include "satellite/quicksat_file.h"
#include "satellite/reader_rig.h"
#include "satellite/sat_file.h"
#include "satellite/vob_file.h"

namespace altaz {
namespace {

// Bytes this process has read through read() so far.
long BytesRead() {
  std::ifstream io("/proc/self/io");
  std::string key;
  long value = 0;
  while (io >> key >> value)
    if (key == "rchar:") return value;
  return -1;
}

// A file that starts with `head` and is made `bytes` long by a hole.
void WriteSparse(const std::filesystem::path& path, const std::string& head, long bytes) {
  std::ofstream(path, std::ios::binary) << head;
  ASSERT_EQ(::truncate(path.c_str(), bytes), 0);
}

TEST(FileListing, ReadsOnlyTheHeadOfEachFileAndRefusesOneTooLarge) {
  struct Case {
    void (*reader)(System&, satellite::PassTable&);
    const char* fixture;
    const char* big;          // 10 MB: listed from its head like the fixture
    const char* huge;         // over 16 MB: "(too large)"
    const char* list_keys;    // to the file prompt
    const char* listed_big;   // the big file's row, from its name on
    const char* refusal;
  } cases[] = {
      {satellite::LoadSatFile, "SATISS.TXT", "SATBIG.TXT", "SATHUGE.TXT", "", "SATBIG.TXT ISS (ZARYA)    22 Dec 2026  20h15",
       "Cannot read SATHUGE.TXT: too large (over 16 MB)"},
      {satellite::LoadVobFile, "VOBONE.TXT", "VOBBIG.TXT", "VOBHUGE.TXT", "", "VOBBIG.TXT    Dec 24 2026  21:00:00 SYD",
       "Cannot read VOBHUGE.TXT: too large (over 16 MB)"},
      {satellite::LoadQuicksatFile, "ONE.QSE", "BIG.QSE", "HUGE.QSE", "\r", "BIG.QSE    22 Dec 2026 evening passe",
       "Cannot read the file: too large (over 16 MB)"},
  };
  for (const auto& c : cases) {
    testing::ReaderRig r(c.reader, {c.fixture});
    const std::string head = testing::SatelliteFixture(c.fixture);
    WriteSparse(r.rig.fake.dir.path() / c.big, head, 10L << 20);
    WriteSparse(r.rig.fake.dir.path() / c.huge, head, 17L << 20);
    const long before = BytesRead();
    EXPECT_FALSE(r.Load(c.list_keys));
    const std::string listing = r.rig.Screen();
    EXPECT_NE(listing.find(c.listed_big), std::string::npos) << listing;
    const std::string gap = c.reader == satellite::LoadSatFile ? " " : "    ";
    EXPECT_NE(listing.find(c.huge + gap + "(too large)"), std::string::npos) << listing;
    EXPECT_LT(BytesRead() - before, 1L << 20) << c.fixture << ": the listing read more than the heads";

    // The huge file sorts second: chosen, it is refused unread.
    const long before_choice = BytesRead();
    EXPECT_FALSE(r.Load(std::string(c.list_keys) + "2\r"));
    EXPECT_NE(r.rig.Screen().find(c.refusal), std::string::npos) << r.rig.Screen();
    EXPECT_LT(BytesRead() - before_choice, 1L << 20);
    EXPECT_EQ(r.table.count, 0);
  }
}

// An answer out of range, or none, is asked again on the prompt's own line, also when
// the prompt is on the window's last row.
TEST(FileListing, NumberPromptAsksAgainInPlace) {
  for (const int start_row : {3, 6}) {
    testing::Rig rig;
    auto& con = rig.sys.console;
    con.SetTextWindow(3, 4, 53, 10);  // seven rows
    con.MoveCursor(1, start_row);
    rig.fake.terminal.Type("\r9\r2\r");
    EXPECT_EQ(satellite::SelectByNumber(rig.sys, "Select a file by number (0 to abort) : ", 3), 2);
    const int prompt_row = start_row == 6 ? 9 : 7;  // 9: the bottom row, scrolled up once
    EXPECT_EQ(rig.Text(prompt_row, 3, 53), "Select a file by number (0 to abort) : 2") << rig.Screen();
    EXPECT_EQ(rig.Text(prompt_row - 1, 3, 53), "") << rig.Screen();
    EXPECT_EQ(rig.Text(prompt_row + 1, 3, 53), "") << rig.Screen();
  }
}

}  // namespace
}  // namespace altaz
