// The simulated mount's mechanics: a mount built crooked, for proving the pointing model.
// Given the mount's own angles (the counted position), where its optics truly point.
//
// NOT a model the program fits: the simulator's physics, which the program never reads.
#pragma once
#include <optional>
#include <string>

namespace altaz::platform {

// All in degrees; all 0 is a mount built square, level and with true zero points.
struct MountMechanics {
  double tilt = 0;         // zenith distance of the azimuth axis
  double tilt_toward = 0;  // the azimuth, from North through East, the axis leans towards
  double cone = 0;         // the tube's angle off square to the altitude axis
  double alt_index = 0;    // added to the counted altitude
  double az_index = 0;     // added to the counted azimuth
};

// The text of --sim-mechanics: "tilt=1.2,tilt_toward=70,cone=0.25,alt_index=0.6,
// az_index=-1.1", any subset in any order, each name at most once. A value must be a
// finite number; tilt and cone within 0..10 and -10..10. On a bad text, nullopt and
// `error` says what is wrong.
std::optional<MountMechanics> ParseMountMechanics(const std::string& text, std::string& error);

struct TruePointing {
  double alt = 0;  // deg -90..90
  double az = 0;   // deg 0..360, from North through East
};

// Where the optics point for the mount's own angles (deg; alt as counted, az as counted,
// any turn):
//   E' = E + alt_index, A' = A + az_index, c = cone;
//   u = (cos c cos E' cos A' - sin c sin A', cos c cos E' sin A' + sin c cos A', cos c sin E')
//       in (north, east, up) of the mount's base;
//   v = u turned by tilt about k = (-sin theta, cos theta, 0), theta = tilt_toward;
//   alt = asin(v_up), az = atan2(v_east, v_north) in 0..360.
TruePointing OpticsPointing(const MountMechanics& m, double alt, double az);

}  // namespace altaz::platform
