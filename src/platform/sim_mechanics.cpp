/*
 * Reads the simulated mount's build errors from text and applies them to counted angles. The
 * parser fills one local struct through a table of pointers and returns it only once the whole
 * text has passed. The pointing function keeps no state: it works in radians on a unit vector and
 * converts back to degrees at the end.
 */
#include "platform/sim_mechanics.h"

#include <cmath>
#include <cstdlib>
#include <numbers>
#include <sstream>

namespace altaz::platform {

namespace {
constexpr double kRad = std::numbers::pi / 180.0;
}

std::optional<MountMechanics> ParseMountMechanics(const std::string& text, std::string& error) {
  MountMechanics m;
  struct Field {
    const char* name;
    double* value;
    double limit;
    bool seen = false;
  };
  Field fields[] = {{"tilt", &m.tilt, 10}, {"tilt_toward", &m.tilt_toward, 1e6}, {"cone", &m.cone, 10},
                    {"alt_index", &m.alt_index, 180}, {"az_index", &m.az_index, 1e6}};
  if (text.empty()) {
    error = "no mechanics given";
    return std::nullopt;
  }
  std::stringstream parts(text);
  std::string part;
  while (std::getline(parts, part, ',')) {
    const auto eq = part.find('=');
    const std::string name = part.substr(0, eq);
    Field* field = nullptr;
    for (auto& f : fields)
      if (name == f.name) field = &f;
    // A bare "tilt" still matches a name, since substr(0, npos) is the whole part, so the missing
    // '=' needs its own test.
    if (eq == std::string::npos || field == nullptr) {
      error = "'" + part + "' is not one of tilt=, tilt_toward=, cone=, alt_index=, az_index=";
      return std::nullopt;
    }
    if (field->seen) {
      error = name + " is given twice";
      return std::nullopt;
    }
    const std::string value = part.substr(eq + 1);
    char* end = nullptr;
    const double v = value.empty() ? 0 : std::strtod(value.c_str(), &end);
    // An empty value leaves `end` null, so it must be tested before `*end` is read.
    if (value.empty() || *end != '\0' || !std::isfinite(v)) {
      error = name + " wants a number, not '" + value + "'";
      return std::nullopt;
    }
    const double low = field->value == &m.tilt ? 0 : -field->limit;
    if (v < low || v > field->limit) {
      error = name + " must be within " + std::to_string(static_cast<int>(low)) + ".." +
              std::to_string(static_cast<int>(field->limit)) + " degrees";
      return std::nullopt;
    }
    *field->value = v;
    field->seen = true;
  }
  // getline yields no empty part after a final comma: "tilt=1," would otherwise pass as "tilt=1".
  if (!text.empty() && text.back() == ',') {
    error = "a name=value is missing after the last comma";
    return std::nullopt;
  }
  return m;
}

TruePointing OpticsPointing(const MountMechanics& m, double alt, double az) {
  const double e = (alt + m.alt_index) * kRad, a = (az + m.az_index) * kRad, c = m.cone * kRad;
  const double u[3] = {std::cos(c) * std::cos(e) * std::cos(a) - std::sin(c) * std::sin(a),
                       std::cos(c) * std::cos(e) * std::sin(a) + std::sin(c) * std::cos(a), std::cos(c) * std::sin(e)};
  const double th = m.tilt_toward * kRad, t = m.tilt * kRad;
  // The turning axis is level and 90 degrees from the lean, so the zenith moves towards
  // tilt_toward: with tilt 1 and tilt_toward 0, straight up becomes alt 89, az 0.
  const double k[3] = {-std::sin(th), std::cos(th), 0};
  const double kxu[3] = {k[1] * u[2] - k[2] * u[1], k[2] * u[0] - k[0] * u[2], k[0] * u[1] - k[1] * u[0]};
  const double ku = k[0] * u[0] + k[1] * u[1] + k[2] * u[2];
  double v[3];
  for (int i = 0; i < 3; ++i) v[i] = u[i] * std::cos(t) + kxu[i] * std::sin(t) + k[i] * ku * (1 - std::cos(t));
  TruePointing p;
  // Rounding can carry v[2] just past 1, where asin gives NaN.
  p.alt = std::asin(std::fmax(-1.0, std::fmin(1.0, v[2]))) / kRad;
  p.az = std::atan2(v[1], v[0]) / kRad;
  if (p.az < 0) p.az += 360;
  // A tiny negative azimuth plus 360 can round to exactly 360, which must become 0.
  if (p.az >= 360) p.az -= 360;
  return p;
}

}  // namespace altaz::platform
