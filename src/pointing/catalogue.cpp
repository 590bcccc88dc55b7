#include "pointing/catalogue.h"

#include <cstdlib>

#include "astro/coordinates.h"
#include "astro/sky_clock.h"
#include "astro/sky_to_mount.h"
#include "core/key_input.h"
#include "core/number_text.h"
#include "core/run_time_error.h"
#include "core/text_file.h"
#include "screen/screen.h"

namespace altaz::pointing {

namespace {

constexpr std::size_t kNameLength = 30;
constexpr std::size_t kSignLength = 2;

// The catalogue text as the reader walks it: the file's lines (CR LF or LF, up to a
// Ctrl-Z) joined by '\n'. A number is the longest number that stands at the reading place
// after blanks, tabs and line ends, so the sign text after the RA seconds is exactly the
// two characters after their last digit ("17- 5" is minus, blank). A number the file
// ends before stops the program (FileEndsEarly, naming the line it was looked for on).
class CatalogueText {
 public:
  CatalogueText(const platform::Files& files, const std::string& name) : name_(name) {
    core::TextReader in(files, name);
    while (!in.Eof()) {
      text_ += in.ReadString(std::string::npos);
      in.ReadLn();
      text_ += '\n';
    }
  }

  bool Eof() const { return pos_ >= text_.size(); }
  // Not at the end, and nothing but blanks, tabs and line ends from here to the end.
  bool OnlyBlanksLeft() const {
    return !Eof() && text_.find_first_not_of(" \t\n", pos_) == std::string::npos;
  }

  long Integer() {
    std::string digits = Number(false);
    long v = std::strtol(digits.c_str(), nullptr, 10);
    if (v < -32768 || v > 32767) Bad(digits);
    return v;
  }
  double Real() {
    std::string digits = Number(true);
    return std::strtod(digits.c_str(), nullptr);
  }
  // Up to max characters where the reading stands, not past the line end.
  std::string Text(std::size_t max) {
    std::size_t start = pos_;
    while (pos_ < text_.size() && text_[pos_] != '\n' && pos_ - start < max) ++pos_;
    return text_.substr(start, pos_ - start);
  }
  int line() const { return line_; }
  const std::string& name() const { return name_; }
  void SkipLine() {
    while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
    if (pos_ < text_.size()) ++pos_, ++line_;
  }

 private:
  static bool Digit(char c) { return c >= '0' && c <= '9'; }

  std::string Number(bool real) {
    const int start_line = line_;
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\n')) {
      if (text_[pos_] == '\n') ++line_;
      ++pos_;
    }
    if (Eof()) throw FileEndsEarly(name_, start_line);
    std::size_t start = pos_, i = pos_, digits = 0;
    if (text_[i] == '+' || text_[i] == '-') ++i;
    while (i < text_.size() && Digit(text_[i])) ++i, ++digits;
    if (real && i < text_.size() && text_[i] == '.') {
      ++i;
      while (i < text_.size() && Digit(text_[i])) ++i, ++digits;
    }
    if (digits == 0) {
      std::size_t end = text_.find_first_of(" \t\n", start);
      Bad(text_.substr(start, end == std::string::npos ? std::string::npos : end - start));
    }
    if (real && i < text_.size() && (text_[i] == 'e' || text_[i] == 'E')) {
      std::size_t j = i + 1;
      if (j < text_.size() && (text_[j] == '+' || text_[j] == '-')) ++j;
      std::size_t exp_digits = 0;
      while (j < text_.size() && Digit(text_[j])) ++j, ++exp_digits;
      if (exp_digits) i = j;
    }
    pos_ = i;
    return text_.substr(start, i - start);
  }

  [[noreturn]] void Bad(const std::string& word) const {
    throw RunTimeError(error_code::kInvalidNumericFormat, name_,
                       "line " + std::to_string(line_) + ": " + core::QuoteFileText(word) +
                           " is not a number of the kind asked for");
  }

  std::string name_;
  std::string text_;
  std::size_t pos_ = 0;
  int line_ = 1;
};

// RA 0 to 24 h (hours 0..23, minutes and seconds 0..59) and Dec -90 to 90 degrees (the
// degrees may carry the sign themselves; 90 at most in all, minutes and seconds 0..59); outside them the entry stops the program.
void CheckPlace(const CatalogueText& in, const CatalogueEntry& e) {
  auto text = [](int a, int b, int c) {
    return core::FormatInteger(a, 0) + " " + core::FormatInteger(b, 0) + " " + core::FormatInteger(c, 0);
  };
  auto fail = [&](const std::string& what) {
    throw RunTimeError(error_code::kRangeCheck, in.name(), "line " + std::to_string(in.line()) + ": " + what);
  };
  if (e.ra_h < 0 || e.ra_h > 23 || e.ra_m < 0 || e.ra_m > 59 || e.ra_s < 0 || e.ra_s > 59)
    fail("the RA must be 0 to 24 h (0..23 h, 0..59 m, 0..59 s), not " + text(e.ra_h, e.ra_m, e.ra_s));
  if (e.dec_d < -90 || e.dec_m < 0 || e.dec_m > 59 || e.dec_s < 0 || e.dec_s > 59 ||
      std::abs(e.dec_d) * 3600 + e.dec_m * 60 + e.dec_s > 90 * 3600)
    fail("the Dec must be -90 to 90 degrees (0..59 m, 0..59 s), not " + e.dec_sign + text(e.dec_d, e.dec_m, e.dec_s));
}

struct ListKey {
  char key;
  const char* line;
  CatalogueIndex list;
};

// The lists menu in the order it shows them.
constexpr ListKey kListKeys[] = {
    {'B', "B  Bright Stars", kBright},          {'M', "M  Double & Multiple stars", kMultiple},
    {'O', "O  Open star Clusters", kOpenClusters}, {'G', "G  Globular Clusters", kGlobularClusters},
    {'N', "N  Nebulae", kNebulae},               {'X', "X  Galaxies", kGalaxies},
    {'Z', "Z  Miscellaneous", kMisc},
};

constexpr const char* kStars = "**************************************";

void OpenListWindow(System& sys) {
  sys.console.SetTextWindow(1, 3, 54, 25);
  sys.console.ClearWindow();
}

void WriteListLine(System& sys, int number, const CatalogueEntry& e) {
  auto& con = sys.console;
  con.SetTextColour(core::kCyan);
  con.WriteInteger(number, 2);
  ListLineMark(sys, e);
  con.SetTextColour(core::kCyan);
  con.WriteInteger(e.ra_h, 3);
  con.WriteInteger(e.ra_m, 3);
  con.WriteInteger(e.ra_s, 3);
  con.Write(" ");
  con.Write(e.dec_sign);
  con.WriteInteger(e.dec_d, 2);
  con.WriteInteger(e.dec_m, 3);
  con.WriteInteger(e.dec_s, 3);
  con.Write(" ");
  con.Write(e.name);
  con.WriteLn();
}

// The page prompt at the end of every 18 objects; true when the user chose to select.
bool PageEnds(System& sys) {
  auto& con = sys.console;
  con.WriteLn();
  con.SetTextColour(core::kMagenta);
  con.WriteLine(kMarkNote);
  con.SetTextColour(core::kBlack);
  con.SetTextBackground(core::kRed);
  con.Write("Press S to Select, any other key for more.");
  con.SetTextColour(core::kGreen);
  con.SetTextBackground(core::kBlack);
  const std::uint8_t k = core::ReadKeyIntoKey(sys).code;
  if (k == 'S' || k == 's') {
    con.Write("\r");  // the number prompt overwrites the page prompt
    return true;
  }
  con.WriteLn();
  con.WriteLine("No     RA        DEC      Description");
  con.WriteLine(kStars);
  con.SetTextColour(core::kCyan);
  return false;
}

}  // namespace

ObjectCatalogue LoadCatalogue(System& sys, const std::string& file_name) {
  CatalogueText in(sys.platform.files, file_name);
  ObjectCatalogue catalogue;
  int left_out = 0;
  while (!in.Eof()) {
    CatalogueEntry e;
    // An empty last line (blank lines to the end) is one more entry of zeros with empty
    // texts. An entry cut short anywhere else stops the program.
    const bool empty_last_line = in.OnlyBlanksLeft();
    if (!empty_last_line) {
      e.epoch = in.Real();
      e.ra_h = static_cast<int>(in.Integer());
      e.ra_m = static_cast<int>(in.Integer());
      e.ra_s = static_cast<int>(in.Integer());
      e.dec_sign = in.Text(kSignLength);
      e.dec_d = static_cast<int>(in.Integer());
      e.dec_m = static_cast<int>(in.Integer());
      e.dec_s = static_cast<int>(in.Integer());
      e.name = in.Text(kNameLength);
      CheckPlace(in, e);
      in.SkipLine();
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
  return catalogue;
}

Catalogues LoadCatalogues(System& sys) {
  Catalogues catalogues;
  for (int i = 0; i < kCatalogueCount; ++i) catalogues.lists[i] = LoadCatalogue(sys, kCatalogueFiles[i]);
  return catalogues;
}

int ObjectListsMenu(System& sys, const Catalogues& catalogues) {
  auto& con = sys.console;
  OpenListWindow(sys);
  con.HideCursor();
  con.SetTextColour(core::kGreen);
  con.WriteLine("   Object lists Menu");
  con.WriteLine("   ~~~~~~~~~~~~~~~~~ ");
  for (const auto& k : kListKeys) con.WriteLine(k.line);
  con.WriteLn();
  con.Write("Select required list:");

  screen::DrawTimesPanelTitle(sys);
  screen::ShowObservingSitePanel(sys);
  screen::DrawMountPanelTitle(sys);
  screen::ShowAltAz(sys);
  do {
    screen::ShowTimes(sys);
    screen::ShowRaDec(sys);
  } while (!core::WaitForKeyOrSecond(sys));
  const core::KeyPress press = core::ReadKeyIntoKey(sys);
  if (press.extended()) return 0;
  for (const auto& k : kListKeys) {
    if (press.code == k.key || press.code == k.key - 'A' + 'a') {
      const auto& catalogue = catalogues.lists[k.list];
      return SelectObject(sys, catalogue, catalogue.count);
    }
  }
  return 0;
}

int SelectObject(System& sys, const ObjectCatalogue& catalogue, int count) {
  auto& con = sys.console;
  con.ShowCursor();
  ShowObjectList(sys, catalogue, count);
  // No number, or one outside 0..count: the keyboard is read again, with no new prompt.
  int selected = 0;
  for (;;) {
    auto number = core::FirstInteger(con.ReadLine(core::kTypedLineLength));
    if (number && *number >= 0 && *number <= count) {
      selected = static_cast<int>(*number);
      break;
    }
  }
  con.ClearWindow();
  con.HideCursor();
  if (selected != 0) {
    const auto& e = catalogue.entries[selected];
    auto& o = sys.object;
    o.epoch = e.epoch;
    o.ra_h = e.ra_h;
    o.ra_m = e.ra_m;
    o.ra_s = e.ra_s;
    o.dec_sign = e.dec_sign;
    o.dec_d = e.dec_d;
    o.dec_m = e.dec_m;
    o.dec_s = e.dec_s;
    o.name = e.name;
  }
  sys.object.epoch_now = sys.clock.year + sys.clock.day_of_year / 365.25;
  return selected;
}

void ShowObjectList(System& sys, const ObjectCatalogue& catalogue, int count) {
  auto& con = sys.console;
  OpenListWindow(sys);
  astro::UpdateClock(sys);  // once: every mark is for this moment, however long the list takes
  con.SetTextColour(core::kGreen);
  con.WriteLine(" No     RA       DEC      Description");
  con.WriteLine(kStars);
  bool selecting = false;
  for (int i = 1; i <= count; ++i) {
    WriteListLine(sys, i, catalogue.entries[i]);
    if (i % kListPageLength == 0 && PageEnds(sys)) {
      selecting = true;
      break;
    }
  }
  if (!selecting) {
    con.WriteLn();
    con.SetTextColour(core::kMagenta);
    con.WriteLine(kMarkNote);
  }
  con.SetTextColour(core::kBlack);
  con.SetTextBackground(core::kRed);
  con.Write("Enter number to select object ( 0 to Abort ) ");
  con.SetTextColour(core::kYellow);
  con.SetTextBackground(core::kBlack);
}

void ListLineMark(System& sys, const CatalogueEntry& entry) {
  auto& p = sys.sky;
  p.ra = (entry.ra_h + entry.ra_m / 60.0 + entry.ra_s / 3600.0) * 15;
  p.dec = std::abs(entry.dec_d) + entry.dec_m / 60.0 + entry.dec_s / 3600.0;
  if (astro::IsSouthSign(entry.dec_sign)) p.dec = -p.dec;
  p.hour_angle = sys.clock.lst - p.ra / 15;
  if (p.hour_angle < -12) p.hour_angle += 24;
  if (p.hour_angle > 12) p.hour_angle -= 24;
  astro::EquatorialToHorizontal(sys);
  sys.console.SetTextColour(core::kMagenta);
  const double pointed = astro::SkyToMount(sys, {p.altitude, p.azimuth}).altitude;
  sys.console.Write(pointed > sys.drive.alt_low_limit ? " *" : "  ");
}

}  // namespace altaz::pointing
