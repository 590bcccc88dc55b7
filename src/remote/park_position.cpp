/*
 * Keeps the park position in a two-line text file, altitude first and then azimuth. Loading either
 * accepts both numbers or falls back to a default worked out from the drive's low limit and the
 * site's latitude, so those must be set in `sys` beforehand.
 */
#include "remote/park_position.h"

#include <cmath>
#include <sstream>

#include "core/number_text.h"
#include "core/text_file.h"

namespace altaz::remote {

namespace {

// Latitude 0 counts as northern and gives 180.
ParkPosition DefaultPark(const System& sys) { return {sys.drive.alt_low_limit, sys.site.latitude < 0 ? 0.0 : 180.0}; }

// The first word of a line as a number within [low, high].
bool LineValue(const std::string& line, double low, double high, double& value) {
  std::istringstream words(line);
  std::string word;
  if (!(words >> word)) return false;
  const auto v = core::ParseReal(word);
  // NaN would pass both range comparisons, hence the finite test; `value` is written only on
  // success.
  if (!v || !std::isfinite(*v) || *v < low || *v > high) return false;
  value = *v;
  return true;
}

}  // namespace

ParkPosition LoadParkPosition(System& sys, std::string& problem) {
  problem.clear();
  const ParkPosition fallback = DefaultPark(sys);
  // A missing file is no problem to report: `problem` stays empty.
  if (!sys.platform.files.Resolve(kParkFile)) return fallback;
  platform::FileError error;
  const auto text = sys.platform.files.Read(kParkFile, error);
  if (!text) {
    problem = std::string(kParkFile) + ": " + error.reason + "; default used";
    return fallback;
  }
  std::istringstream lines(core::NormaliseText(*text));
  std::string alt_line, az_line;
  std::getline(lines, alt_line);
  std::getline(lines, az_line);
  ParkPosition park;
  // A missing line is left empty and fails here. Azimuth isn't wrapped: 370 comes back as 370.
  if (!LineValue(alt_line, -90, 90, park.alt) || !LineValue(az_line, -720, 720, park.az)) {
    problem = std::string(kParkFile) + " holds no park position; default used";
    return fallback;
  }
  return park;
}

void SaveParkPosition(System& sys, const ParkPosition& park) {
  core::TextWriter out;
  out.WriteScientific(park.alt), out.WriteLn();
  out.WriteScientific(park.az), out.WriteLn();
  out.Save(sys.platform.files, kParkFile);
}

}  // namespace altaz::remote
