// The two optional files that describe the site beyond SETUP.DAT, which keeps its 24 lines:
// HEIGHT.DAT, the site's height above the ellipsoid (one line, metres), and REFRACT.DAT,
// whether to point at refracted altitudes and the air's pressure and temperature (three
// lines: 1 or 0, hPa, degrees C).
#pragma once
#include <string>

#include "core/number_text.h"
#include "core/system.h"

namespace altaz::core {

inline constexpr const char* kHeightFile = "HEIGHT.DAT";
inline constexpr const char* kRefractionFile = "REFRACT.DAT";

// The ranges a refraction setting may hold: a pressure of the air anywhere a telescope
// stands, a temperature of the open air.
inline constexpr Range kPressureRange{500, 1100};    // hPa
inline constexpr Range kTemperatureRange{-40, 50};   // deg C

// HEIGHT.DAT's height, metres; 0 when there is none. A file that cannot be read or whose
// first line is not a height (-500..9000 m) is told in `problem`, and 0 used.
double ReadSiteHeight(System& sys, std::string& problem);

// REFRACT.DAT into sys.refraction; without the file refraction stays off. A file that
// cannot be read or holds other than 0 or 1, a pressure and a temperature within their
// ranges leaves refraction off, with a start-up note that says so.
void LoadRefraction(System& sys);
// Writes sys.refraction to REFRACT.DAT (atomically; a failure stops the program).
void SaveRefraction(System& sys);

}  // namespace altaz::core
