/*
 * Loads two small optional text files that describe the site and writes one of them back. Each
 * load first resolves the name, so a missing file quietly gives the default, then reads the whole
 * text, cuts it into trimmed lines and takes each number from a fixed line with its range checked.
 * A file that is there but cannot be used also gives the default, with a message for the operator
 * instead of a stop.
 */
#include "core/site_files.h"

#include <cmath>
#include <optional>
#include <string_view>
#include <vector>

#include "core/number_text.h"
#include "core/text_file.h"

namespace altaz::core {

namespace {

// The file's lines with the blanks around them taken off; CR LF, LF or a lone CR end a line.
std::vector<std::string> TrimmedLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  // With `<=`, an empty text or one that ends in a line end still gives a last empty entry, so the
  // result is never empty.
  while (at <= text.size()) {
    const std::size_t end = text.find_first_of("\r\n", at);
    std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    const auto begin = line.find_first_not_of(" \t");
    line = begin == std::string::npos ? std::string() : line.substr(begin, line.find_last_not_of(" \t") - begin + 1);
    lines.push_back(line);
    if (end == std::string::npos) break;
    // CR LF is stepped over as one: counted as two line ends, it would put an empty entry after
    // the first line and move the pressure from index 1 to 2.
    at = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
  }
  return lines;
}

std::optional<double> NumberIn(const std::vector<std::string>& lines, std::size_t index, double least, double most) {
  if (index >= lines.size()) return std::nullopt;
  const auto value = ParseReal(lines[index]);
  // NaN compares false with both bounds, so it takes the isfinite test to turn it away.
  if (!value || !std::isfinite(*value) || *value < least || *value > most) return std::nullopt;
  return value;
}

}  // namespace

double ReadSiteHeight(System& sys, std::string& problem) {
  if (!sys.platform.files.Resolve(kHeightFile)) return 0;
  platform::FileError error;
  const auto text = sys.platform.files.Read(kHeightFile, error);
  if (!text) {
    problem = std::string(kHeightFile) + " cannot be read: " + error.reason + "; height 0 m used.";
    return 0;
  }
  const auto height = NumberIn(TrimmedLines(*text), 0, -500, 9000);
  if (!height) {
    problem = std::string(kHeightFile) + ": not a height in metres; 0 m used.";
    return 0;
  }
  return *height;
}

void LoadRefraction(System& sys) {
  // Reset first, so that each early return below leaves the default setting and not an earlier
  // one.
  sys.refraction = RefractionSetting{};
  if (!sys.platform.files.Resolve(kRefractionFile)) return;
  platform::FileError error;
  const auto text = sys.platform.files.Read(kRefractionFile, error);
  if (!text) {
    sys.startup_notes.push_back(std::string(kRefractionFile) + " cannot be read: " + error.reason +
                                "; refraction off");
    return;
  }
  const auto lines = TrimmedLines(*text);
  const auto on = NumberIn(lines, 0, 0, 1);
  const auto pressure = NumberIn(lines, 1, kPressureRange.low, kPressureRange.high);
  const auto temperature = NumberIn(lines, 2, kTemperatureRange.low, kTemperatureRange.high);
  // The range 0..1 alone would let 0.5 through, hence the exact test.
  if (!on || (*on != 0 && *on != 1) || !pressure || !temperature) {
    sys.startup_notes.push_back(std::string(kRefractionFile) +
                                ": not 0 or 1, a pressure in hPa and a temperature in C; refraction off");
    return;
  }
  sys.refraction = {*on == 1, *pressure, *temperature};
}

void SaveRefraction(System& sys) {
  TextWriter out;
  out.WriteInteger(sys.refraction.on ? 1 : 0);
  out.WriteLn();
  // One decimal is kept: 1013.26 is read back as 1013.3.
  out.WriteReal(sys.refraction.pressure_hpa, 1, 1);
  out.WriteLn();
  out.WriteReal(sys.refraction.temperature_c, 1, 1);
  out.WriteLn();
  out.Save(sys.platform.files, kRefractionFile);
}

}  // namespace altaz::core
