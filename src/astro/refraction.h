// Atmospheric refraction: how much higher the air makes a body look than its geometric
// altitude. From 15 degrees up, ERFA's refraction constants (eraRefco: dZ = A tan Z +
// B tan^3 Z of the observed zenith distance Z, dry air of the given pressure and
// temperature, visible light); below 15 degrees, where that model fails, the Saemundsson
// formula R = 1.02' / tan(h + 10.3 / (h + 5.11)) of the geometric altitude h, scaled by
// (P / 1010 hPa) (283 K / (273 + T)). The two meet at 15 degrees within 0.004 degrees.
#pragma once

namespace altaz::astro {

// The altitude where the tube sees a body of geometric altitude `altitude` (degrees,
// -90..90), at `pressure_hpa` and `temperature_c`. Below -1 degree the refraction of -1
// degree is added (the formula has no meaning there); a pressure of 0 adds none.
double RefractedAltitude(double altitude, double pressure_hpa, double temperature_c);

// The reverse: the geometric altitude of what the tube sees at `altitude` (degrees), so
// that RefractedAltitude(UnrefractedAltitude(a)) is a within 1e-9 degrees.
double UnrefractedAltitude(double altitude, double pressure_hpa, double temperature_c);

}  // namespace altaz::astro
