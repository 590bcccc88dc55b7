// What the SAT, VOB and QUICKSAT readers share: a chosen file of junk as large as a file
// may be is read line by line, its peak memory little more than the file's text.
#include <gtest/gtest.h>

#include <string>

#include "platform/files.h"
#include "satellite/quicksat_file.h"
#include "satellite/reader_rig.h"
#include "satellite/sat_file.h"
#include "satellite/vob_file.h"
#include "support/peak_memory.h"

namespace altaz {
namespace {

TEST(PredictionFiles, AChosenFileOfJunkAsLargeAsAcceptedTakesLittleMoreThanItsSize) {
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizer's allocator (red zones, quarantine) says nothing of the program's own
  // peak, and its Debug build lists millions of passes slowly; the fuzz targets read such
  // files under it.
  GTEST_SKIP() << "peak memory is not the program's under AddressSanitizer";
#endif
  const std::size_t size = platform::kMaxTextFileBytes;
  using Load = void (*)(System&, satellite::PassTable&);
  struct Case {
    Load load;
    const char* name;
    std::string_view junk;  // repeated to the size
    const char* keys;       // to the file's choice
    const char* outcome;    // on the screen at the end
  } const cases[] = {
      // Bare line ends: no entry, no pass.
      {satellite::LoadSatFile, "SATJUNK.TXT", "\n", "1\r", "Too few entries"},
      {satellite::LoadVobFile, "VOBJUNK.TXT", "\n", "1\r", "Too few entries"},
      {satellite::LoadQuicksatFile, "JUNK.QSE", "\n", "\r1\r", "No satellite pass in this file."},
      // One line without a line end: a title, a pass of one line, fewer lines than the headings.
      {satellite::LoadSatFile, "SATJUNK.TXT", "x", "1\r", "Too few entries"},
      {satellite::LoadVobFile, "VOBJUNK.TXT", "x", "1\r", "Line 1 skipped: a field is not a number"},
      {satellite::LoadQuicksatFile, "JUNK.QSE", "x", "\r1\r", "No satellite pass in this file."},
      // Millions of passes: all listed, or the first ones up to the page prompt.
      {satellite::LoadVobFile, "VOBJUNK.TXT", "x\n\n", "S1\r", "Select a pass by number"},
      {satellite::LoadQuicksatFile, "JUNK.QSE", "x\n\n", "\r1\r", "Press S to Select"},
  };
  for (const auto& c : cases) {
    testing::ReaderRig r(c.load, {});
    {
      std::string text;
      text.reserve(size);
      while (text.size() + c.junk.size() <= size) text += c.junk;
      r.rig.fake.dir.Write(c.name, text);
    }
    const long before = testing::ResetPeak();
    ASSERT_GT(before, 0);
    ASSERT_LE(testing::PeakBytes(), before + (1 << 20)) << "the peak could not be reset";
    EXPECT_FALSE(r.Load(c.keys)) << "waits at the end for a key";
    const long peak = testing::PeakBytes() - before;
    const std::string what = std::string(c.name) + " of " + ::testing::PrintToString(std::string(c.junk));
    EXPECT_NE(r.rig.Screen().find(c.outcome), std::string::npos) << what << ":\n" << r.rig.Screen();
    EXPECT_EQ(r.table.count, 0) << what;
    // The text itself and little besides: no copy of it, nothing kept for each line.
    EXPECT_LT(peak, static_cast<long>(size + size / 4)) << what << ": " << peak / (1 << 20) << " MiB at the peak";
  }
}

}  // namespace
}  // namespace altaz
