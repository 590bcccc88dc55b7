// The SGP4/SDP4 orbit model of the 2006 revision (near-earth and deep-space branches,
// WGS-72 constants, the improved sidereal time at epoch): mean elements of one element set
// in, position and velocity in the TEME frame out.
#pragma once
#include <array>

namespace altaz::orbit {

// Mean elements as an element set carries them, in the set's own units.
struct MeanElements {
  double epoch_jd = 0;               // Julian date (UTC) of the epoch, days
  double bstar = 0;                  // drag term, 1/earth radii
  double inclination_deg = 0;        // 0..180
  double raan_deg = 0;               // right ascension of the ascending node, 0..360
  double eccentricity = 0;           // 0..1
  double arg_perigee_deg = 0;        // 0..360
  double mean_anomaly_deg = 0;       // 0..360
  double mean_motion_rev_day = 0;    // revolutions per day (Kozai mean motion)
};

// Why the model gives no position, with the model's own numbering.
enum class OrbitError {
  kNone = 0,
  kEccentricity = 1,           // mean eccentricity outside 0 <= e < 1 (after drag)
  kMeanMotion = 2,             // mean motion not above 0
  kPerturbedEccentricity = 3,  // eccentricity outside 0..1 after the lunar-solar terms
  kSemiLatusRectum = 4,        // semi-latus rectum below 0
  kDecayed = 6,                // radius below one earth radius: the satellite has come down
  kNotFinite = 7,              // a time or a result that is not a finite number
};

// A short clear sentence for the screen, e.g. "the orbit has decayed".
const char* OrbitErrorText(OrbitError error);

struct StateVector {
  OrbitError error = OrbitError::kNone;
  std::array<double, 3> position_km{};    // TEME, km; meaningful only without error
  std::array<double, 3> velocity_km_s{};  // TEME, km/s
};

// The model set up for one element set. Propagate keeps the deep-space resonance
// integrator's last step between calls (the result does not depend on earlier calls, only
// the work done does), so one Orbit belongs to one thread.
class Orbit {
 public:
  // Farther from the epoch than this (about 19 years) the model is not worked out at all.
  static constexpr double kMaxMinutes = 1.0e7;

  explicit Orbit(const MeanElements& elements);

  // Position and velocity at minutes since the epoch (either sign, within kMaxMinutes).
  StateVector Propagate(double minutes_since_epoch);

  // Greenwich mean sidereal time of the 1982 model that SGP4's frame uses.
  // jd_ut1: Julian date; returns radians 0..2pi.
  static double Gmst1982(double jd_ut1);

  double epoch_jd() const { return epoch_jd_; }
  bool deep_space() const { return deep_space_; }
  // Mean motion after the model's own correction, radians per minute.
  double mean_motion_rad_min() const { return no_; }

 private:
  double epoch_jd_;
  bool deep_space_ = false;
  bool simple_drag_ = false;  // perigee below 220 km: the short drag equations
  // Near-earth terms.
  double bstar_, ecco_, argpo_, inclo_, mo_, no_, nodeo_;
  double aycof_ = 0, con41_ = 0, cc1_ = 0, cc4_ = 0, cc5_ = 0, d2_ = 0, d3_ = 0, d4_ = 0,
         delmo_ = 0, eta_ = 0, argpdot_ = 0, omgcof_ = 0, sinmao_ = 0, t2cof_ = 0, t3cof_ = 0,
         t4cof_ = 0, t5cof_ = 0, x1mth2_ = 0, x7thm1_ = 0, mdot_ = 0, nodedot_ = 0,
         xlcof_ = 0, xmcof_ = 0, nodecf_ = 0;
  // Deep-space terms.
  int irez_ = 0;
  double d2201_ = 0, d2211_ = 0, d3210_ = 0, d3222_ = 0, d4410_ = 0, d4422_ = 0, d5220_ = 0,
         d5232_ = 0, d5421_ = 0, d5433_ = 0, dedt_ = 0, del1_ = 0, del2_ = 0, del3_ = 0,
         didt_ = 0, dmdt_ = 0, dnodt_ = 0, domdt_ = 0, e3_ = 0, ee2_ = 0, peo_ = 0, pgho_ = 0,
         pho_ = 0, pinco_ = 0, plo_ = 0, se2_ = 0, se3_ = 0, sgh2_ = 0, sgh3_ = 0, sgh4_ = 0,
         sh2_ = 0, sh3_ = 0, si2_ = 0, si3_ = 0, sl2_ = 0, sl3_ = 0, sl4_ = 0, gsto_ = 0,
         xfact_ = 0, xgh2_ = 0, xgh3_ = 0, xgh4_ = 0, xh2_ = 0, xh3_ = 0, xi2_ = 0, xi3_ = 0,
         xl2_ = 0, xl3_ = 0, xl4_ = 0, xlamo_ = 0, zmol_ = 0, zmos_ = 0;
  // The resonance integrator's state: time (minutes), mean longitude and mean motion.
  double atime_ = 0, xli_ = 0, xni_ = 0;
};

}  // namespace altaz::orbit
