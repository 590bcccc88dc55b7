#include "pointing/catalogue.h"

#include "core/text_file.h"

namespace altaz::pointing {

namespace {
constexpr std::size_t kNameLength = 30;
constexpr std::size_t kSignLength = 2;
}  // namespace

void LoadCatalogue(System& sys, const std::string& file_name, ObjectCatalogue& catalogue) {
  core::TextReader in(sys.platform.files, file_name);
  catalogue.count = 0;
  int left_out = 0;
  while (!in.Eof()) {
    CatalogueEntry e;
    // An empty last line (blank lines to the end) is one more entry of zeros with empty
    // texts. An entry cut short anywhere else stops the program.
    bool empty_last_line = in.OnlyBlanksLeft();
    if (!empty_last_line) {
      e.epoch = in.ReadReal();
      e.ra_h = static_cast<int>(in.ReadInteger());
      e.ra_m = static_cast<int>(in.ReadInteger());
      e.ra_s = static_cast<int>(in.ReadInteger());
      // The sign text and the description are taken exactly where the reading stands.
      e.dec_sign = in.ReadString(kSignLength);
      e.dec_d = static_cast<int>(in.ReadInteger());
      e.dec_m = static_cast<int>(in.ReadInteger());
      e.dec_s = static_cast<int>(in.ReadInteger());
      e.name = in.ReadString(kNameLength);
      in.ReadLn();
    }
    if (catalogue.count < kCatalogueSize) {
      catalogue.entries[++catalogue.count] = e;
    } else {
      ++left_out;
    }
    if (empty_last_line) break;
  }
  if (left_out > 0)
    sys.startup_notes.push_back(file_name + ": " + std::to_string(left_out) + " objects past the 100th left out");
}

void LoadCatalogues(System& sys) {
  for (int i = 0; i < kCatalogueCount; ++i) LoadCatalogue(sys, kCatalogueFiles[i], sys.catalogues[i]);
}

}  // namespace altaz::pointing
