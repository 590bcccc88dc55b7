// Every kind of data file reads the same whatever its line ends (CR LF, LF, a lone CR from
// an old editor) and with or without a UTF-8 byte-order mark in front.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>

#include "core/setup_files.h"
#include "core/text_file.h"
#include "pointing/catalogue.h"
#include "satellite/file_listing.h"
#include "satellite/saw_file.h"
#include "settings/places.h"
#include "support/harness.h"

namespace altaz {
namespace {

TEST(NormaliseText, EveryLineEndBecomesOneLfAndAByteOrderMarkIsDropped) {
  struct Case {
    const char* raw;
    const char* want;
  } cases[] = {
      {"a\r\nb\nc\rd", "a\nb\nc\nd"},
      {"a\r\rb\r\n\r\n", "a\n\nb\n\n"},
      {"\xEF\xBB\xBFtown\r", "town\n"},
      {"x\xEF\xBB\xBF", "x\xEF\xBB\xBF"},  // only at the start
      {"\xEF\xBB", "\xEF\xBB"},            // not a whole mark
      {"a\rb\x1A\rhidden", "a\nb"},
  };
  // A CR LF pair counts as one line end but two lone CRs as two, which keeps blank lines. The byte
  // 0x1A ends the text, so the CR and "hidden" after it are dropped. PrintToString makes such
  // bytes readable in a failure message.
  for (const auto& c : cases) EXPECT_EQ(core::NormaliseText(c.raw), c.want) << ::testing::PrintToString(c.raw);
}

std::string DataFile(const std::string& name) {
  // Binary mode keeps the CR LF pairs as they are on disk on every platform. A file that cannot be
  // opened gives an empty string, which the check for CR LF in the test then stops.
  std::ifstream in(std::string(ALTAZ_DATA) + "/" + name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string out;
  // The bar after each line keeps the divisions visible: "ab" as one line and "a", "b" as two give
  // different results, and a blank line still leaves its bar.
  for (const auto& l : lines) out += l + "|";
  return out;
}

TEST(LineEnds, EveryFileKindReadsAlikeWithCrOnlyLinesAndAByteOrderMark) {
  using Read = std::function<std::string(System&, const std::string&)>;
  const Read lines = [](System& sys, const std::string& name) {
    std::string reason, note;
    auto whole = satellite::ReadFileLines(sys, name, reason);
    auto head = satellite::ReadListingLines(sys, name, note);
    // Both readers must succeed for the lines to be compared. Otherwise their messages become the
    // result, so a mismatch prints the reason.
    return whole && head ? Joined(*whole) + "#" + Joined(*head) : reason + note;
  };
  struct Case {
    const char* name;
    std::string text;  // with CR LF
    Read read;         // what the program takes from it
  } cases[] = {
      {"SETUP.DAT", testing::kTestSetup,
       [](System& sys, const std::string&) {
         core::LoadSetup(sys);
         return sys.site.town + "|" + std::to_string(sys.site.latitude) + "|" + std::to_string(sys.drive.steps_per_key);
       }},
      {"POSITION.DAT", testing::kTestPosition,
       [](System& sys, const std::string&) {
         core::LoadPosition(sys);
         return std::to_string(sys.mount.alt.position) + "|" + std::to_string(sys.mount.az.position) + "|" +
                std::to_string(sys.mount.alt.phase) + std::to_string(sys.mount.az.phase);
       }},
      {"PLACES.DAT", testing::kTestPlaces,
       [](System& sys, const std::string&) {
         const settings::Places places = settings::LoadPlaces(sys);
         return std::to_string(places.count) + "|" + places.entries[1].town + "|" + places.entries[2].town;
       }},
      {"BRIGHT.OBJ", DataFile("BRIGHT.OBJ"),
       [](System& sys, const std::string& name) {
         const pointing::ObjectCatalogue cat = pointing::LoadCatalogue(sys, name);
         // The entries count from 1, so entries[count] is the last. The count together with the
         // first and last names shows a line that was lost, doubled or joined to its neighbour.
         return std::to_string(cat.count) + "|" + cat.entries[1].name + "|" + cat.entries[cat.count].name;
       }},
      {"EVENING.SAW", DataFile("EVENING.SAW"),
       [](System& sys, const std::string& name) {
         satellite::SawTable table;
         satellite::ReadSawPredictions(sys, table, name);
         return std::to_string(table.count) + "|" + std::to_string(table.entries[1].time) + "|" +
                std::to_string(table.entries[table.count].az);
       }},
      {"SATDEMO.TXT", DataFile("SATDEMO.TXT"), lines},
      {"VOBDEMO.TXT", DataFile("VOBDEMO.TXT"), lines},
      {"DEMO.QSE", DataFile("DEMO.QSE"), lines},
      {"DEMO.TLE", DataFile("DEMO.TLE"), lines},
  };
  for (const auto& c : cases) {
    // Without CR LF in the source text the variants below would not differ in their line ends and
    // the comparison would prove nothing.
    ASSERT_NE(c.text.find("\r\n"), std::string::npos) << c.name;
    std::string cr_only;
    // Only an LF that directly follows a CR is left out, so "a\r\nb" becomes "a\rb" while an LF on
    // its own stays.
    for (std::size_t i = 0; i < c.text.size(); ++i)
      if (!(c.text[i] == '\n' && i > 0 && c.text[i - 1] == '\r')) cr_only += c.text[i];
    std::string want;
    for (const std::string& variant : {c.text, cr_only, "\xEF\xBB\xBF" + c.text, "\xEF\xBB\xBF" + cr_only}) {
      // Each variant gets its own rig, so nothing loaded from the previous one can stand in for a
      // value that failed to load.
      testing::Rig rig;
      rig.fake.dir.Write(c.name, variant);
      const std::string got = c.read(rig.sys, c.name);
      // The first variant, the unchanged CR LF text, sets the result that the other three must
      // equal. The length check after it keeps an empty reading from passing as that standard.
      if (want.empty()) {
        want = got;
        EXPECT_GT(got.size(), 8u) << c.name << ": " << got;
      } else {
        EXPECT_EQ(got, want) << c.name << (variant[0] == '\xEF' ? " with a byte-order mark" : "")
                             << (variant.find("\r\n") == std::string::npos ? ", CR only" : "");
      }
    }
  }
}

}  // namespace
}  // namespace altaz
