/*
 * Both conversions change only the altitude, and only while refraction is on; the position is
 * taken by value, so the azimuth passes through and the caller's copy stays untouched.
 */
#include "astro/sky_to_mount.h"

#include "astro/refraction.h"

namespace altaz::astro {

HorizontalPosition SkyToMount(const System& sys, HorizontalPosition sky) {
  const auto& r = sys.refraction;
  if (r.on) sky.altitude = RefractedAltitude(sky.altitude, r.pressure_hpa, r.temperature_c);
  return sky;
}

HorizontalPosition MountToSky(const System& sys, HorizontalPosition mount) {
  const auto& r = sys.refraction;
  if (r.on) mount.altitude = UnrefractedAltitude(mount.altitude, r.pressure_hpa, r.temperature_c);
  return mount;
}

}  // namespace altaz::astro
