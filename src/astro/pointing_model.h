// The pointing model: how the mount's own angles (the counted position) turn into where
// its optics point, fitted to alignment stars, and back.
//
// For mount angles (E, A) and terms (all degrees):
//   E' = E + alt_index, A' = A + az_index, c = cone, n = axis_skew;
//   w = (cos c cos E', sin c, cos c sin E') in (forward, right, up) of the turning mount,
//       then turned by n about the forward direction (the altitude axis off square);
//   u = w turned by A' about the azimuth axis, in (north, east, up) of the mount's base;
//   v = u turned about the horizontal axis k = (-tilt_east, tilt_north, 0) / t by
//       t = |(tilt_north, tilt_east)|, so the azimuth axis leans towards azimuth
//       atan2(tilt_east, tilt_north) at zenith distance t;
//   true altitude = asin(v_up), true azimuth = atan2(v_east, v_north).
// All terms 0 is the identity, and then the angles pass through unchanged.
//
// How many terms are fitted depends on the alignment points: none, the identity; one,
// the two index terms; two, the index and the two tilt terms; three or four, also the
// cone; five or more, also the axis skew. A point within kNearPointDeg of others shares
// one point's weight with them, and a point near the zenith counts less, so near points
// add no terms and cannot make the fit singular; a weak prior holds the terms beyond the
// index near 0 where the points leave them undetermined.
#pragma once
#include <cstddef>
#include <vector>

#include "core/system.h"

namespace altaz::astro {

// Points closer than this (degrees on the sky) share their weight.
inline constexpr double kNearPointDeg = 3.0;

// A place above the horizon, degrees: altitude -90..90, azimuth from North through East,
// in the turn the function says.
struct AltAz {
  double alt = 0;
  double az = 0;
};

// Where the optics point for the mount's angles. The azimuth comes back in the turn of
// mount_az + az_index (within 180 of it).
AltAz SkyFromMount(const ModelTerms& terms, double mount_alt, double mount_az);
// The mount's angles that point the optics at the true place, solved to 1e-6 degrees.
// The azimuth comes back in the turn of az - az_index, so a target's turn (the route rule,
// the short way) carries over to the mount's.
AltAz MountFromSky(const ModelTerms& terms, double alt, double az);

// How many terms the points support: 0, 2, 4, 5 or 6 (in the order of ModelTerms).
int FittedTermCount(const std::vector<AlignmentPoint>& points);
// The weighted least-squares terms for the points; the identity for none.
ModelTerms FitModel(const std::vector<AlignmentPoint>& points);
// How far (degrees on the sky) the model puts the point's mount angles from its true place.
double PointResidual(const ModelTerms& terms, const AlignmentPoint& point);
// The root mean square of the points' residuals, degrees; 0 for none.
double ResidualRms(const PointingModel& model);
// The terms' zenith distance and the azimuth (0..360) of the tilt, degrees.
double TiltAmount(const ModelTerms& terms);
double TiltToward(const ModelTerms& terms);

// The model of sys.pointing_model applied to the mount: where the optics point now (the
// panels' and the endpoints' position), and the mount angles for a true place. Each
// azimuth comes back in the turn of the one given (a target in 0..360 gives mount angles
// in 0..360, so the cable-snag route never crosses North for a model's degree).
AltAz TruePosition(const System& sys);
// The same for counted angles given (the motion core's published position during a move).
AltAz TruePosition(const System& sys, double mount_alt, double mount_az);
AltAz MountAngles(const System& sys, double alt, double az);
// The next slew's or tracking step's target (sys.mount.alt/az.target): the mount angles
// for the true place.
void SetMountTarget(System& sys, double alt, double az);

// A sync on an object now at the true place: the mount's counted position and the clock
// (as the last clock pass left it) become a new point, the terms are fitted again and the
// model file is saved. A sync while the position is doubtful (a stop mid-move) starts the
// model afresh: the earlier points were counted in another frame.
void AddAlignmentPoint(System& sys, double true_alt, double true_az);
// Removes point `index` (0-based) and fits again; saves the file.
void DeleteAlignmentPoint(System& sys, std::size_t index);
// No points, the identity; saves the file.
void ClearAlignment(System& sys);

}  // namespace altaz::astro
