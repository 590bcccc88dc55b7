/*
 * Predicts an Earth satellite's position and velocity from mean orbital elements with the SGP4
 * model and its deep-space extension. The constructor works out rates and coefficients that do not
 * depend on time. Propagate applies them in a fixed order: secular drift and drag, resonance,
 * lunar-solar periodics, Kepler's equation, short-period terms, then the vectors. Inside, lengths
 * are in Earth radii, times in minutes and angles in radians; kilometres and seconds appear only
 * at the end. For resonant orbits Propagate keeps its integrator state in atime_, xli_ and xni_,
 * so concurrent calls on one Orbit need a lock.
 */
#include "orbit/sgp4.h"

#include <cmath>

namespace altaz::orbit {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;
constexpr double kDegToRad = kPi / 180.0;
constexpr double kX2o3 = 2.0 / 3.0;
// sin/cos of 180 degrees' inclination would divide by zero: the model's floor for 1 + cos i.
constexpr double kInclinationFloor = 1.5e-12;

// WGS-72, the constants the element sets are fitted with.
constexpr double kMu = 398600.8;                 // km^3/s^2
constexpr double kEarthRadiusKm = 6378.135;      // km
constexpr double kJ2 = 0.001082616;
constexpr double kJ3 = -0.00000253881;
constexpr double kJ4 = -0.00000165597;
constexpr double kJ3oJ2 = kJ3 / kJ2;
// Square root of the gravitational constant in Earth radii and minutes, about 0.0743669. In these
// units Kepler's third law is a = (kXke / n)^(2/3), the form used wherever a mean motion is turned
// into a semi-major axis.
const double kXke = 60.0 / std::sqrt(kEarthRadiusKm * kEarthRadiusKm * kEarthRadiusKm / kMu);
// Turns the model's velocity unit into km/s: 6378.135 * 0.0743669 / 60 is about 7.905.
const double kVkmPerSec = kEarthRadiusKm * kXke / 60.0;

// Earth's rotation, radians per minute.
constexpr double kRptim = 4.37526908801129966e-3;

// The lunar-solar long-period terms at time t (minutes); at_epoch leaves the elements alone.
struct LunarSolarTerms {
  double e3, ee2, peo, pgho, pho, pinco, plo, se2, se3, sgh2, sgh3, sgh4, sh2, sh3, si2, si3,
      sl2, sl3, sl4, xgh2, xgh3, xgh4, xh2, xh3, xi2, xi3, xl2, xl3, xl4, zmol, zmos;
};

// Adds the sun's and moon's periodic pulls at time t to the five elements, in place. The two
// bodies use the same formulas, each summed over its own position in its orbit. Propagate calls it
// only for deep-space orbits, after the secular rates are in.
void ApplyLunarSolarPeriodics(const LunarSolarTerms& s, double t, double& ep, double& inclp,
                              double& nodep, double& argpp, double& mp) {
  constexpr double zns = 1.19459e-5, zes = 0.01675, znl = 1.5835218e-4, zel = 0.05490;

  // The mean anomaly at t is moved towards the true one by the first-order equation of centre, 2e
  // sin M. Then f2 equals -cos(2 zf) / 4 and f3 equals -sin(2 zf) / 4, so these terms run at twice
  // the body's orbital frequency.
  double zm = s.zmos + zns * t;
  double zf = zm + 2.0 * zes * std::sin(zm);
  double sinzf = std::sin(zf);
  double f2 = 0.5 * sinzf * sinzf - 0.25;
  double f3 = -0.5 * sinzf * std::cos(zf);
  const double ses = s.se2 * f2 + s.se3 * f3;
  const double sis = s.si2 * f2 + s.si3 * f3;
  const double sls = s.sl2 * f2 + s.sl3 * f3 + s.sl4 * sinzf;
  const double sghs = s.sgh2 * f2 + s.sgh3 * f3 + s.sgh4 * sinzf;
  const double shs = s.sh2 * f2 + s.sh3 * f3;
  // The moon reuses zm, zf, sinzf, f2 and f3, so the solar sums above must be finished before this
  // point.
  zm = s.zmol + znl * t;
  zf = zm + 2.0 * zel * std::sin(zm);
  sinzf = std::sin(zf);
  f2 = 0.5 * sinzf * sinzf - 0.25;
  f3 = -0.5 * sinzf * std::cos(zf);
  const double sel = s.ee2 * f2 + s.e3 * f3;
  const double sil = s.xi2 * f2 + s.xi3 * f3;
  const double sll = s.xl2 * f2 + s.xl3 * f3 + s.xl4 * sinzf;
  const double sghl = s.xgh2 * f2 + s.xgh3 * f3 + s.xgh4 * sinzf;
  const double shll = s.xh2 * f2 + s.xh3 * f3;
  // The values subtracted at the end of each sum are the epoch offsets. The constructor sets them
  // to zero, so the periodics are applied in full, also at t = 0.
  const double pe = ses + sel - s.peo;
  const double pinc = sis + sil - s.pinco;
  const double pl = sls + sll - s.plo;
  double pgh = sghs + sghl - s.pgho;
  double ph = shs + shll - s.pho;

  // Inclination goes first because the sine and cosine below, and the choice of branch, must use
  // the perturbed value.
  inclp = inclp + pinc;
  ep = ep + pe;
  const double sinip = std::sin(inclp);
  const double cosip = std::cos(inclp);

  // Above 0.2 rad of (perturbed) inclination the periodics go on directly; below it the
  // Lyddane form avoids the division by sin i.
  if (inclp >= 0.2) {
    // ph is divided by sin i before pgh uses it: the perigee gives up cos i times the node's
    // actual shift, not the raw sum.
    ph = ph / sinip;
    pgh = pgh - cosip * ph;
    argpp = argpp + pgh;
    nodep = nodep + ph;
    mp = mp + pl;
  } else {
    // Works on sin i sin(node) and sin i cos(node), which stay finite as the inclination goes to
    // zero, and gets the node back with atan2. Sine and cosine must be taken before nodep is
    // changed below.
    const double sinop = std::sin(nodep);
    const double cosop = std::cos(nodep);
    double alfdp = sinip * sinop;
    double betdp = sinip * cosop;
    const double dalf = ph * cosop + pinc * cosip * sinop;
    const double dbet = -ph * sinop + pinc * cosip * cosop;
    alfdp = alfdp + dalf;
    betdp = betdp + dbet;
    nodep = std::fmod(nodep, kTwoPi);
    // The combined longitude is formed from the old node, anomaly and perigee, then shifted. It is
    // held here so that the perigee can be recovered once the new node is known.
    double xls = mp + argpp + cosip * nodep;
    const double dls = pl + pgh - pinc * nodep * sinip;
    xls = xls + dls;
    const double xnoh = nodep;
    nodep = std::atan2(alfdp, betdp);
    // atan2 returns -pi to pi, so the new node may come out a whole turn from the old one. With an
    // old node of 6.20 and a result of -0.08 the gap is 6.28, and adding 2 pi gives 6.203. Without
    // this, cos i * node below would jump and carry the perigee with it.
    if (std::fabs(xnoh - nodep) > kPi) {
      if (nodep < xnoh)
        nodep = nodep + kTwoPi;
      else
        nodep = nodep - kTwoPi;
    }
    mp = mp + pl;
    // The perigee is what is left of the longitude, so mp and nodep must already hold their new
    // values.
    argpp = xls - mp - cosip * nodep;
  }
}

}  // namespace

// Returns string literals, which the caller must not free. The switch has no default, so compilers
// can warn when an enumerator is added without a text; a value outside the enumeration reaches the
// last return.
const char* OrbitErrorText(OrbitError error) {
  switch (error) {
    case OrbitError::kNone: return "no error";
    case OrbitError::kEccentricity: return "eccentricity out of range (0 to 1) after drag";
    case OrbitError::kMeanMotion: return "mean motion has fallen to zero";
    case OrbitError::kPerturbedEccentricity: return "perturbed eccentricity out of range (0 to 1)";
    case OrbitError::kSemiLatusRectum: return "orbit no longer an ellipse (semi-latus rectum < 0)";
    case OrbitError::kDecayed: return "the orbit has decayed";
    case OrbitError::kNotFinite: return "no finite position";
  }
  return "unknown orbit error";
}

// Greenwich mean sidereal time as an angle in [0, 2 pi), from the 1982 polynomial in Julian
// centuries since J2000. The sum is in seconds of time, 240 to a degree: at J2000 itself
// 67310.54841 s is 280.46 degrees, or 4.895 rad.
double Orbit::Gmst1982(double jd_ut1) {
  const double tut1 = (jd_ut1 - 2451545.0) / 36525.0;
  double temp = -6.2e-6 * tut1 * tut1 * tut1 + 0.093104 * tut1 * tut1 +
                (876600.0 * 3600 + 8640184.812866) * tut1 + 67310.54841;  // seconds of time
  temp = std::fmod(temp * kDegToRad / 240.0, kTwoPi);
  // fmod keeps the sign of its argument, so dates before 2000 can give a negative angle.
  if (temp < 0.0) temp += kTwoPi;
  return temp;
}

// Takes the elements in degrees and revolutions per day and stores radians and radians per minute:
// 15.5 rev/day divided by 229.18 is 0.0676. no_ holds the Kozai value only until the correction
// block below replaces it.
Orbit::Orbit(const MeanElements& el)
    : epoch_jd_(el.epoch_jd),
      bstar_(el.bstar),
      ecco_(el.eccentricity),
      argpo_(el.arg_perigee_deg * kDegToRad),
      inclo_(el.inclination_deg * kDegToRad),
      mo_(el.mean_anomaly_deg * kDegToRad),
      no_(el.mean_motion_rev_day / (1440.0 / kTwoPi)),
      nodeo_(el.raan_deg * kDegToRad) {
  const double epoch = epoch_jd_ - 2433281.5;  // days from 1950 January 0
  // Reference heights of the drag model: s lies 78 km up, stored as a distance from the Earth's
  // centre in radii, and qzms2t is the fourth power of the 42 km between 78 and 120 km, also in
  // radii.
  const double ss = 78.0 / kEarthRadiusKm + 1.0;
  const double qzms2ttemp = (120.0 - 78.0) / kEarthRadiusKm;
  const double qzms2t = qzms2ttemp * qzms2ttemp * qzms2ttemp * qzms2ttemp;

  // Epoch quantities and the mean motion taken back from Kozai's to Brouwer's.
  const double eccsq = ecco_ * ecco_;
  const double omeosq = 1.0 - eccsq;
  const double rteosq = std::sqrt(omeosq);
  const double cosio = std::cos(inclo_);
  const double cosio2 = cosio * cosio;
  {
    // A first semi-major axis from Kepler's third law gives a J2 correction, which refines the
    // axis and then the correction itself. no_ is overwritten here, so all that follows, including
    // the 225-minute test and the resonance bands, uses the corrected motion.
    const double ak = std::pow(kXke / no_, kX2o3);
    const double d1 = 0.75 * kJ2 * (3.0 * cosio2 - 1.0) / (rteosq * omeosq);
    double del = d1 / (ak * ak);
    const double adel = ak * (1.0 - del * del - del * (1.0 / 3.0 + 134.0 * del * del / 81.0));
    del = d1 / (adel * adel);
    no_ = no_ / (1.0 + del);
  }
  // Must follow the correction of no_. For 0.0676 rad/min it gives about 1.066 Earth radii, some
  // 6800 km from the centre.
  const double ao = std::pow(kXke / no_, kX2o3);
  const double sinio = std::sin(inclo_);
  const double po = ao * omeosq;
  const double con42 = 1.0 - 5.0 * cosio2;
  // Reduces to 3 cos^2 i - 1, the expression Propagate evaluates again for deep-space orbits with
  // the perturbed inclination.
  con41_ = -con42 - cosio2 - cosio2;
  const double posq = po * po;
  const double rp = ao * (1.0 - ecco_);
  gsto_ = Gmst1982(epoch + 2433281.5);

  if (omeosq >= 0.0 || no_ >= 0.0) {
    // A perigee below 220 km keeps only the lowest-order drag terms. Propagate then skips the
    // block that reads d2_ to d4_ and t3cof_ to t5cof_, which are not computed in that case.
    // Deep-space orbits set the flag further down, whatever their perigee.
    simple_drag_ = rp < (220.0 / kEarthRadiusKm + 1.0);
    double sfour = ss;
    double qzms24 = qzms2t;
    const double perige = (rp - 1.0) * kEarthRadiusKm;
    // Perigees below 156 km change the atmosphere's s and q0 - s.
    if (perige < 156.0) {
      // Here sfour is a height in km. A perigee of 140 km gives 62, and below 98 km it stays at
      // 20; both ends join smoothly, since 156 - 78 = 78 and 98 - 78 = 20. The change to radii
      // from the centre must wait until qzms24 has used the height.
      sfour = perige - 78.0;
      if (perige < 98.0) sfour = 20.0;
      const double qzms24temp = (120.0 - sfour) / kEarthRadiusKm;
      qzms24 = qzms24temp * qzms24temp * qzms24temp * qzms24temp;
      sfour = sfour / kEarthRadiusKm + 1.0;
    }
    const double pinvsq = 1.0 / posq;
    const double tsi = 1.0 / (ao - sfour);
    eta_ = ao * ecco_ * tsi;
    const double etasq = eta_ * eta_;
    const double eeta = ecco_ * eta_;
    const double psisq = std::fabs(1.0 - etasq);
    const double coef = qzms24 * std::pow(tsi, 4.0);
    const double coef1 = coef / std::pow(psisq, 3.5);
    const double cc2 = coef1 * no_ *
                       (ao * (1.0 + 1.5 * etasq + eeta * (4.0 + etasq)) +
                        0.375 * kJ2 * tsi / psisq * con41_ * (8.0 + 3.0 * etasq * (8.0 + etasq)));
    // cc1_ already contains bstar_, and so do the time polynomials built from it, while cc4_ and
    // cc5_ do not and are multiplied by it in Propagate. A zero bstar_ therefore switches drag off
    // completely.
    cc1_ = bstar_ * cc2;
    double cc3 = 0.0;
    // Divides by the eccentricity, so near-circular orbits leave the term at zero. xmcof_ below
    // has the same limit because eeta contains the eccentricity squared.
    if (ecco_ > 1.0e-4) cc3 = -2.0 * coef * tsi * kJ3oJ2 * no_ * sinio / ecco_;
    x1mth2_ = 1.0 - cosio2;
    cc4_ = 2.0 * no_ * coef1 * ao * omeosq *
           (eta_ * (2.0 + 0.5 * etasq) + ecco_ * (0.5 + 2.0 * etasq) -
            kJ2 * tsi / (ao * psisq) *
                (-3.0 * con41_ * (1.0 - 2.0 * eeta + etasq * (1.5 - 0.5 * eeta)) +
                 0.75 * x1mth2_ * (2.0 * etasq - eeta * (1.0 + etasq)) * std::cos(2.0 * argpo_)));
    cc5_ = 2.0 * coef1 * ao * omeosq * (1.0 + 2.75 * (etasq + eeta) + eeta * etasq);
    const double cosio4 = cosio2 * cosio2;
    const double temp1 = 1.5 * kJ2 * pinvsq * no_;
    const double temp2 = 0.5 * temp1 * kJ2 * pinvsq;
    const double temp3 = -0.46875 * kJ4 * pinvsq * pinvsq * no_;
    // Secular rates in radians per minute, from J2, its square and J4. The first-order perigee
    // rate vanishes where 5 cos^2 i = 1, near 63.4 degrees; the first-order node rate is westward
    // below 90 degrees of inclination and eastward above.
    mdot_ = no_ + 0.5 * temp1 * rteosq * con41_ +
            0.0625 * temp2 * rteosq * (13.0 - 78.0 * cosio2 + 137.0 * cosio4);
    argpdot_ = -0.5 * temp1 * con42 + 0.0625 * temp2 * (7.0 - 114.0 * cosio2 + 395.0 * cosio4) +
               temp3 * (3.0 - 36.0 * cosio2 + 49.0 * cosio4);
    const double xhdot1 = -temp1 * cosio;
    nodedot_ = xhdot1 + (0.5 * temp2 * (4.0 - 19.0 * cosio2) + 2.0 * temp3 * (3.0 - 7.0 * cosio2)) *
                            cosio;
    const double xpidot = argpdot_ + nodedot_;
    omgcof_ = bstar_ * cc3 * std::cos(argpo_);
    xmcof_ = 0.0;
    if (ecco_ > 1.0e-4) xmcof_ = -kX2o3 * coef * bstar_ / eeta;
    nodecf_ = 3.5 * omeosq * xhdot1 * cc1_;
    t2cof_ = 1.5 * cc1_;
    if (std::fabs(cosio + 1.0) > 1.5e-12)
      xlcof_ = -0.25 * kJ3oJ2 * sinio * (3.0 + 5.0 * cosio) / (1.0 + cosio);
    else
      xlcof_ = -0.25 * kJ3oJ2 * sinio * (3.0 + 5.0 * cosio) / kInclinationFloor;
    aycof_ = -0.5 * kJ3oJ2 * sinio;
    // Values at epoch that Propagate subtracts from the same expressions at time t, so the drag
    // corrections to anomaly and eccentricity start from zero at t = 0.
    const double delmotemp = 1.0 + eta_ * std::cos(mo_);
    delmo_ = delmotemp * delmotemp * delmotemp;
    sinmao_ = std::sin(mo_);
    x7thm1_ = 7.0 * cosio2 - 1.0;

    // Periods of 225 minutes and more: the deep-space terms.
    if ((kTwoPi / no_) >= 225.0) {
      // The limit equals 6.4 revolutions a day or fewer, by the corrected mean motion.
      deep_space_ = true;
      simple_drag_ = true;
      const double tc = 0.0;
      double inclm = inclo_;

      // Lunar and solar terms at epoch.
      constexpr double zes = 0.01675, zel = 0.05490, c1ss = 2.9864797e-6, c1l = 4.7968065e-7,
                       zsinis = 0.39785416, zcosis = 0.91744867, zcosgs = 0.1945905,
                       zsings = -0.98088458;
      double nm = no_;
      double em = ecco_;
      const double snodm = std::sin(nodeo_);
      const double cnodm = std::cos(nodeo_);
      const double sinomm = std::sin(argpo_);
      const double cosomm = std::cos(argpo_);
      const double sinim = std::sin(inclo_);
      const double cosim = std::cos(inclo_);
      double emsq = em * em;
      const double betasq = 1.0 - emsq;
      const double rtemsq = std::sqrt(betasq);

      peo_ = pinco_ = plo_ = pgho_ = pho_ = 0.0;
      // Days counted from Julian date 2415020.0, the origin of the solar and lunar series below.
      const double day = epoch + 18261.5 + tc / 1440.0;
      const double xnodce = std::fmod(4.5236020 - 9.2422029e-4 * day, kTwoPi);
      const double stem = std::sin(xnodce);
      const double ctem = std::cos(xnodce);
      // The moon's inclination to the equator follows its node: this cosine runs from 0.878 to
      // 0.949, about 28.6 to 18.3 degrees. zsinil is thus never below about 0.31, and the
      // divisions by it need no guard.
      const double zcosil = 0.91375164 - 0.03568096 * ctem;
      const double zsinil = std::sqrt(1.0 - zcosil * zcosil);
      const double zsinhl = 0.089683511 * stem / zsinil;
      const double zcoshl = std::sqrt(1.0 - zsinhl * zsinhl);
      const double gam = 5.8351514 + 0.0019443680 * day;
      double zx = 0.39785416 * stem / zsinil;
      const double zy = zcoshl * ctem + 0.91744867 * zsinhl * stem;
      zx = std::atan2(zx, zy);
      zx = gam + zx - xnodce;
      const double zcosgl = std::cos(zx);
      const double zsingl = std::sin(zx);

      double zcosg = zcosgs, zsing = zsings, zcosi = zcosis, zsini = zsinis;
      double zcosh = cnodm, zsinh = snodm;
      double cc = c1ss;
      const double xnoi = 1.0 / nm;
      double s1 = 0, s2 = 0, s3 = 0, s4 = 0, s5 = 0, s6 = 0, s7 = 0;
      double ss1 = 0, ss2 = 0, ss3 = 0, ss4 = 0, ss5 = 0, ss6 = 0, ss7 = 0;
      double z1 = 0, z2 = 0, z3 = 0, z11 = 0, z12 = 0, z13 = 0, z21 = 0, z22 = 0, z23 = 0,
             z31 = 0, z32 = 0, z33 = 0;
      double sz1 = 0, sz2 = 0, sz3 = 0, sz11 = 0, sz12 = 0, sz13 = 0, sz21 = 0, sz22 = 0,
             sz23 = 0, sz31 = 0, sz32 = 0, sz33 = 0;
      for (int lsflg = 1; lsflg <= 2; ++lsflg) {  // the sun, then the moon
        // Both passes write the same s and z variables. The first ends by copying the solar
        // results to ss and sz and loading the moon's orientation, so after the loop s and z hold
        // the lunar ones. A new term needed for both bodies must be added to that copy.
        const double a1 = zcosg * zcosh + zsing * zcosi * zsinh;
        const double a3 = -zsing * zcosh + zcosg * zcosi * zsinh;
        const double a7 = -zcosg * zsinh + zsing * zcosi * zcosh;
        const double a8 = zsing * zsini;
        const double a9 = zsing * zsinh + zcosg * zcosi * zcosh;
        const double a10 = zcosg * zsini;
        const double a2 = cosim * a7 + sinim * a8;
        const double a4 = cosim * a9 + sinim * a10;
        const double a5 = -sinim * a7 + cosim * a8;
        const double a6 = -sinim * a9 + cosim * a10;

        const double x1 = a1 * cosomm + a2 * sinomm;
        const double x2 = a3 * cosomm + a4 * sinomm;
        const double x3 = -a1 * sinomm + a2 * cosomm;
        const double x4 = -a3 * sinomm + a4 * cosomm;
        const double x5 = a5 * sinomm;
        const double x6 = a6 * sinomm;
        const double x7 = a5 * cosomm;
        const double x8 = a6 * cosomm;

        z31 = 12.0 * x1 * x1 - 3.0 * x3 * x3;
        z32 = 24.0 * x1 * x2 - 6.0 * x3 * x4;
        z33 = 12.0 * x2 * x2 - 3.0 * x4 * x4;
        z1 = 3.0 * (a1 * a1 + a2 * a2) + z31 * emsq;
        z2 = 6.0 * (a1 * a3 + a2 * a4) + z32 * emsq;
        z3 = 3.0 * (a3 * a3 + a4 * a4) + z33 * emsq;
        z11 = -6.0 * a1 * a5 + emsq * (-24.0 * x1 * x7 - 6.0 * x3 * x5);
        z12 = -6.0 * (a1 * a6 + a3 * a5) +
              emsq * (-24.0 * (x2 * x7 + x1 * x8) - 6.0 * (x3 * x6 + x4 * x5));
        z13 = -6.0 * a3 * a6 + emsq * (-24.0 * x2 * x8 - 6.0 * x4 * x6);
        z21 = 6.0 * a2 * a5 + emsq * (24.0 * x1 * x5 - 6.0 * x3 * x7);
        z22 = 6.0 * (a4 * a5 + a2 * a6) +
              emsq * (24.0 * (x2 * x5 + x1 * x6) - 6.0 * (x4 * x7 + x3 * x8));
        z23 = 6.0 * a4 * a6 + emsq * (24.0 * x2 * x6 - 6.0 * x4 * x8);
        // The three sums are doubled and extended in place, so they must come after their first
        // forms and after z31 to z33.
        z1 = z1 + z1 + betasq * z31;
        z2 = z2 + z2 + betasq * z32;
        z3 = z3 + z3 + betasq * z33;
        s3 = cc * xnoi;
        s2 = -0.5 * s3 / rtemsq;
        s4 = s3 * rtemsq;
        s1 = -15.0 * em * s4;
        s5 = x1 * x3 + x2 * x4;
        s6 = x2 * x3 + x1 * x4;
        s7 = x2 * x4 - x1 * x3;

        if (lsflg == 1) {
          ss1 = s1; ss2 = s2; ss3 = s3; ss4 = s4; ss5 = s5; ss6 = s6; ss7 = s7;
          sz1 = z1; sz2 = z2; sz3 = z3;
          sz11 = z11; sz12 = z12; sz13 = z13;
          sz21 = z21; sz22 = z22; sz23 = z23;
          sz31 = z31; sz32 = z32; sz33 = z33;
          zcosg = zcosgl;
          zsing = zsingl;
          zcosi = zcosil;
          zsini = zsinil;
          // Cosine and sine of the satellite's node measured from the moon's node, by the
          // angle-difference formulas. The first pass could use the satellite's node directly.
          zcosh = zcoshl * cnodm + zsinhl * snodm;
          zsinh = snodm * zcoshl - cnodm * zsinhl;
          cc = c1l;
        }
      }
      // Mean anomalies of the moon and the sun at epoch, from which ApplyLunarSolarPeriodics
      // counts forward by t.
      zmol_ = std::fmod(4.7199672 + 0.22997150 * day - gam, kTwoPi);
      zmos_ = std::fmod(6.2565837 + 0.017201977 * day, kTwoPi);

      se2_ = 2.0 * ss1 * ss6;
      se3_ = 2.0 * ss1 * ss7;
      si2_ = 2.0 * ss2 * sz12;
      si3_ = 2.0 * ss2 * (sz13 - sz11);
      sl2_ = -2.0 * ss3 * sz2;
      sl3_ = -2.0 * ss3 * (sz3 - sz1);
      sl4_ = -2.0 * ss3 * (-21.0 - 9.0 * emsq) * zes;
      sgh2_ = 2.0 * ss4 * sz32;
      sgh3_ = 2.0 * ss4 * (sz33 - sz31);
      sgh4_ = -18.0 * ss4 * zes;
      sh2_ = -2.0 * ss2 * sz22;
      sh3_ = -2.0 * ss2 * (sz23 - sz21);

      ee2_ = 2.0 * s1 * s6;
      e3_ = 2.0 * s1 * s7;
      xi2_ = 2.0 * s2 * z12;
      xi3_ = 2.0 * s2 * (z13 - z11);
      xl2_ = -2.0 * s3 * z2;
      xl3_ = -2.0 * s3 * (z3 - z1);
      xl4_ = -2.0 * s3 * (-21.0 - 9.0 * emsq) * zel;
      xgh2_ = 2.0 * s4 * z32;
      xgh3_ = 2.0 * s4 * (z33 - z31);
      xgh4_ = -18.0 * s4 * zel;
      xh2_ = -2.0 * s2 * z22;
      xh3_ = -2.0 * s2 * (z23 - z21);

      // Secular rates of the lunar-solar terms and the resonances.
      constexpr double q22 = 1.7891679e-6, q31 = 2.1460748e-6, q33 = 2.2123015e-7,
                       root22 = 1.7891679e-6, root44 = 7.3636953e-9, root54 = 2.1765803e-9,
                       root32 = 3.7393792e-7, root52 = 1.1428639e-7, znl = 1.5835218e-4,
                       zns = 1.19459e-5;
      irez_ = 0;
      // In revolutions per day the first band is 0.8 to 1.2 and the second about 1.89 to 2.12, the
      // latter only for eccentricities of 0.5 and up. A near-circular half-day orbit keeps irez_
      // at 0 and is not integrated.
      if (nm < 0.0052359877 && nm > 0.0034906585) irez_ = 1;
      if (nm >= 8.26e-3 && nm <= 9.24e-3 && em >= 0.5) irez_ = 2;

      const double ses = ss1 * zns * ss5;
      const double sis = ss2 * zns * (sz11 + sz13);
      const double sls = -zns * ss3 * (sz1 + sz3 - 14.0 - 6.0 * emsq);
      const double sghs = ss4 * zns * (sz31 + sz33 - 6.0);
      double shs = -zns * ss2 * (sz21 + sz23);
      // Within 3 degrees of the equatorial plane, prograde or retrograde, the node term is
      // dropped, because dividing it by a tiny sin i would make the rate meaninglessly large.
      if (inclm < 5.2359877e-2 || inclm > kPi - 5.2359877e-2) shs = 0.0;
      if (sinim != 0.0) shs = shs / sinim;
      const double sgs = sghs - cosim * shs;

      dedt_ = ses + s1 * znl * s5;
      didt_ = sis + s2 * znl * (z11 + z13);
      dmdt_ = sls - znl * s3 * (z1 + z3 - 14.0 - 6.0 * emsq);
      const double sghl = s4 * znl * (z31 + z33 - 6.0);
      double shll = -znl * s2 * (z21 + z23);
      if (inclm < 5.2359877e-2 || inclm > kPi - 5.2359877e-2) shll = 0.0;
      domdt_ = sgs + sghl;
      dnodt_ = shs;
      if (sinim != 0.0) {
        domdt_ = domdt_ - cosim / sinim * shll;
        dnodt_ = dnodt_ + shll / sinim;
      }

      const double dndt = 0.0;
      const double theta = std::fmod(gsto_ + tc * kRptim, kTwoPi);

      if (irez_ != 0) {
        const double aonv = std::pow(nm / kXke, kX2o3);
        if (irez_ == 2) {  // geopotential resonance of 12-hour orbits
          const double cosisq = cosim * cosim;
          const double emo = em;
          em = ecco_;
          const double emsqo = emsq;
          emsq = eccsq;
          const double eoc = em * emsq;
          const double g201 = -0.306 - (em - 0.64) * 0.440;
          double g211, g310, g322, g410, g422, g520, g521, g532, g533;
          // The eccentricity functions are fitted piecewise, with breaks at 0.65 and 0.7, and g520
          // has a further one at 0.715. The polynomials belong to their ranges and cannot be used
          // across a break.
          if (em <= 0.65) {
            g211 = 3.616 - 13.2470 * em + 16.2900 * emsq;
            g310 = -19.302 + 117.3900 * em - 228.4190 * emsq + 156.5910 * eoc;
            g322 = -18.9068 + 109.7927 * em - 214.6334 * emsq + 146.5816 * eoc;
            g410 = -41.122 + 242.6940 * em - 471.0940 * emsq + 313.9530 * eoc;
            g422 = -146.407 + 841.8800 * em - 1629.014 * emsq + 1083.4350 * eoc;
            g520 = -532.114 + 3017.977 * em - 5740.032 * emsq + 3708.2760 * eoc;
          } else {
            g211 = -72.099 + 331.819 * em - 508.738 * emsq + 266.724 * eoc;
            g310 = -346.844 + 1582.851 * em - 2415.925 * emsq + 1246.113 * eoc;
            g322 = -342.585 + 1554.908 * em - 2366.899 * emsq + 1215.972 * eoc;
            g410 = -1052.797 + 4758.686 * em - 7193.992 * emsq + 3651.957 * eoc;
            g422 = -3581.690 + 16178.110 * em - 24462.770 * emsq + 12422.520 * eoc;
            if (em > 0.715)
              g520 = -5149.66 + 29936.92 * em - 54087.36 * emsq + 31324.56 * eoc;
            else
              g520 = 1464.74 - 4664.75 * em + 3763.64 * emsq;
          }
          if (em < 0.7) {
            g533 = -919.22770 + 4988.6100 * em - 9064.7700 * emsq + 5542.21 * eoc;
            g521 = -822.71072 + 4568.6173 * em - 8491.4146 * emsq + 5337.524 * eoc;
            g532 = -853.66600 + 4690.2500 * em - 8624.7700 * emsq + 5341.4 * eoc;
          } else {
            g533 = -37995.780 + 161616.52 * em - 229838.20 * emsq + 109377.94 * eoc;
            g521 = -51752.104 + 218913.95 * em - 309468.16 * emsq + 146349.42 * eoc;
            g532 = -40023.880 + 170470.89 * em - 242699.48 * emsq + 115605.82 * eoc;
          }
          const double sini2 = sinim * sinim;
          const double f220 = 0.75 * (1.0 + 2.0 * cosim + cosisq);
          const double f221 = 1.5 * sini2;
          const double f321 = 1.875 * sinim * (1.0 - 2.0 * cosim - 3.0 * cosisq);
          const double f322 = -1.875 * sinim * (1.0 + 2.0 * cosim - 3.0 * cosisq);
          const double f441 = 35.0 * sini2 * f220;
          const double f442 = 39.3750 * sini2 * sini2;
          const double f522 = 9.84375 * sinim *
                              (sini2 * (1.0 - 2.0 * cosim - 5.0 * cosisq) +
                               0.33333333 * (-2.0 + 4.0 * cosim + 6.0 * cosisq));
          const double f523 = sinim * (4.92187512 * sini2 * (-2.0 - 4.0 * cosim + 10.0 * cosisq) +
                                       6.56250012 * (1.0 + 2.0 * cosim - 3.0 * cosisq));
          const double f542 = 29.53125 * sinim *
                              (2.0 - 8.0 * cosim + cosisq * (-12.0 + 8.0 * cosim + 10.0 * cosisq));
          const double f543 = 29.53125 * sinim *
                              (-2.0 - 8.0 * cosim + cosisq * (12.0 + 8.0 * cosim - 10.0 * cosisq));
          const double xno2 = nm * nm;
          const double ainv2 = aonv * aonv;
          // aonv is one over the semi-major axis. temp1 starts with its square and gains one more
          // factor for each higher degree, so the groups below depend on their order.
          double temp1 = 3.0 * xno2 * ainv2;
          double temp = temp1 * root22;
          d2201_ = temp * f220 * g201;
          d2211_ = temp * f221 * g211;
          temp1 = temp1 * aonv;
          temp = temp1 * root32;
          d3210_ = temp * f321 * g310;
          d3222_ = temp * f322 * g322;
          temp1 = temp1 * aonv;
          temp = 2.0 * temp1 * root44;
          d4410_ = temp * f441 * g410;
          d4422_ = temp * f442 * g422;
          temp1 = temp1 * aonv;
          temp = temp1 * root52;
          d5220_ = temp * f522 * g520;
          d5232_ = temp * f523 * g532;
          temp = 2.0 * temp1 * root54;
          d5421_ = temp * f542 * g521;
          d5433_ = temp * f543 * g533;
          // The resonant angle at epoch is M + 2 node - 2 theta. xfact_ is that angle's rate with
          // no_ taken out, because Propagate adds the integrated mean motion xni_ in its place.
          xlamo_ = std::fmod(mo_ + nodeo_ + nodeo_ - theta - theta, kTwoPi);
          xfact_ = mdot_ + dmdt_ + 2.0 * (nodedot_ + dnodt_ - kRptim) - no_;
          em = emo;
          emsq = emsqo;
        }
        if (irez_ == 1) {  // synchronous resonance
          const double g200 = 1.0 + emsq * (-2.5 + 0.8125 * emsq);
          const double g310 = 1.0 + 2.0 * emsq;
          const double g300 = 1.0 + emsq * (-6.0 + 6.60937 * emsq);
          const double f220 = 0.75 * (1.0 + cosim) * (1.0 + cosim);
          const double f311 = 0.9375 * sinim * sinim * (1.0 + 3.0 * cosim) - 0.75 * (1.0 + cosim);
          double f330 = 1.0 + cosim;
          f330 = 1.875 * f330 * f330 * f330;
          del1_ = 3.0 * nm * nm * aonv * aonv;
          del2_ = 2.0 * del1_ * f220 * g200 * q22;
          del3_ = 3.0 * del1_ * f330 * g300 * q33 * aonv;
          // Until here del1_ holds only the factor common to all three terms. It gets its final
          // value last, since del2_ and del3_ are built from it.
          del1_ = del1_ * f311 * g310 * q31 * aonv;
          xlamo_ = std::fmod(mo_ + nodeo_ + argpo_ - theta, kTwoPi);
          xfact_ = mdot_ + xpidot - kRptim + dmdt_ + domdt_ + dnodt_ - no_;
        }
        // Starts the integrator at epoch; Propagate returns to these same values whenever it has
        // to restart.
        xli_ = xlamo_;
        xni_ = no_;
        atime_ = 0.0;
        (void)dndt;
      }
    }

    if (!simple_drag_) {
      const double cc1sq = cc1_ * cc1_;
      d2_ = 4.0 * ao * tsi * cc1sq;
      const double temp = d2_ * tsi * cc1_ / 3.0;
      d3_ = (17.0 * ao + sfour) * temp;
      d4_ = 0.5 * temp * ao * tsi * (221.0 * ao + 31.0 * sfour) * cc1_;
      t3cof_ = d2_ + 2.0 * cc1sq;
      t4cof_ = 0.25 * (3.0 * d3_ + cc1_ * (12.0 * d2_ + 10.0 * cc1sq));
      t5cof_ = 0.2 * (3.0 * d4_ + 12.0 * cc1_ * d3_ + 6.0 * d2_ * d2_ +
                      15.0 * cc1sq * (2.0 * d2_ + cc1sq));
    }
  }
}

// Gives the state t minutes from epoch; t may be negative. Errors found before the vectors are
// formed return without setting position or velocity, so callers must look at error first.
StateVector Orbit::Propagate(double t) {
  StateVector out;
  // The limit also bounds the stepping loop for resonant orbits, which would never reach an
  // infinite t. NaN needs its own test, as it compares false with the limit.
  if (!std::isfinite(t) || std::fabs(t) > kMaxMinutes) {
    out.error = OrbitError::kNotFinite;
    return out;
  }

  // Secular gravity and atmospheric drag.
  const double xmdf = mo_ + mdot_ * t;
  const double argpdf = argpo_ + argpdot_ * t;
  const double nodedf = nodeo_ + nodedot_ * t;
  double argpm = argpdf;
  double mm = xmdf;
  const double t2 = t * t;
  double nodem = nodedf + nodecf_ * t2;
  // Three drag factors, used further down: tempa scales the semi-major axis by its square, tempe
  // is taken off the eccentricity, and templ times no_ is added to the mean anomaly.
  double tempa = 1.0 - cc1_ * t;
  double tempe = bstar_ * cc4_ * t;
  double templ = t2cof_ * t2;

  if (!simple_drag_) {
    const double delomg = omgcof_ * t;
    const double delmtemp = 1.0 + eta_ * std::cos(xmdf);
    const double delm = xmcof_ * (delmtemp * delmtemp * delmtemp - delmo_);
    // The same amount is added to the anomaly and taken from the perigee, so their sum is
    // unchanged. The eccentricity term below uses the shifted anomaly.
    const double temp = delomg + delm;
    mm = xmdf + temp;
    argpm = argpdf - temp;
    const double t3 = t2 * t;
    const double t4 = t3 * t;
    tempa = tempa - d2_ * t2 - d3_ * t3 - d4_ * t4;
    tempe = tempe + bstar_ * cc5_ * (std::sin(mm) - sinmao_);
    templ = templ + t3cof_ * t3 + t4 * (t4cof_ + t * t5cof_);
  }

  double nm = no_;
  double em = ecco_;
  double inclm = inclo_;
  if (deep_space_) {
    // Secular lunar-solar rates, then the resonances by Euler-Maclaurin steps of 720
    // minutes from the epoch (or from the last step, when t lies beyond it on the same side).
    const double tc = t;
    constexpr double fasx2 = 0.13130908, fasx4 = 2.8843198, fasx6 = 0.37448087, g22 = 5.7686396,
                     g32 = 0.95240898, g44 = 1.8014998, g52 = 1.0508330, g54 = 4.4108898,
                     stepp = 720.0, stepn = -720.0, step2 = 259200.0;
    double dndt = 0.0;
    const double theta = std::fmod(gsto_ + tc * kRptim, kTwoPi);
    em = em + dedt_ * t;
    inclm = inclm + didt_ * t;
    argpm = argpm + domdt_ * t;
    nodem = nodem + dnodt_ * t;
    mm = mm + dmdt_ * t;

    if (irez_ != 0) {
      // Restarts from epoch when nothing is stored, when t is on the other side, or when it lies
      // nearer the epoch than the stored step. After t = 3000 atime_ is 2880: a call for 3500 goes
      // on from there, one for 1000 starts over. The steps fall on the same 720-minute grid either
      // way, so call order affects speed, not the result.
      if (atime_ == 0.0 || t * atime_ <= 0.0 || std::fabs(t) < std::fabs(atime_)) {
        atime_ = 0.0;
        xni_ = no_;
        xli_ = xlamo_;
      }
      const double delt = t > 0.0 ? stepp : stepn;
      double ft = 0.0, xndt = 0.0, xldot = 0.0, xnddt = 0.0;
      for (;;) {
        if (irez_ != 2) {
          xndt = del1_ * std::sin(xli_ - fasx2) + del2_ * std::sin(2.0 * (xli_ - fasx4)) +
                 del3_ * std::sin(3.0 * (xli_ - fasx6));
          xldot = xni_ + xfact_;
          // Derivative of xndt by the angle, multiplied by the angle's rate afterwards. Terms in
          // two or three times the angle carry that factor, so the two sums must be changed
          // together.
          xnddt = del1_ * std::cos(xli_ - fasx2) + 2.0 * del2_ * std::cos(2.0 * (xli_ - fasx4)) +
                  3.0 * del3_ * std::cos(3.0 * (xli_ - fasx6));
          xnddt = xnddt * xldot;
        } else {
          const double xomi = argpo_ + argpdot_ * atime_;
          const double x2omi = xomi + xomi;
          const double x2li = xli_ + xli_;
          xndt = d2201_ * std::sin(x2omi + xli_ - g22) + d2211_ * std::sin(xli_ - g22) +
                 d3210_ * std::sin(xomi + xli_ - g32) + d3222_ * std::sin(-xomi + xli_ - g32) +
                 d4410_ * std::sin(x2omi + x2li - g44) + d4422_ * std::sin(x2li - g44) +
                 d5220_ * std::sin(xomi + xli_ - g52) + d5232_ * std::sin(-xomi + xli_ - g52) +
                 d5421_ * std::sin(xomi + x2li - g54) + d5433_ * std::sin(-xomi + x2li - g54);
          xldot = xni_ + xfact_;
          xnddt = d2201_ * std::cos(x2omi + xli_ - g22) + d2211_ * std::cos(xli_ - g22) +
                  d3210_ * std::cos(xomi + xli_ - g32) + d3222_ * std::cos(-xomi + xli_ - g32) +
                  d5220_ * std::cos(xomi + xli_ - g52) + d5232_ * std::cos(-xomi + xli_ - g52) +
                  2.0 * (d4410_ * std::cos(x2omi + x2li - g44) + d4422_ * std::cos(x2li - g44) +
                         d5421_ * std::cos(xomi + x2li - g54) +
                         d5433_ * std::cos(-xomi + x2li - g54));
          xnddt = xnddt * xldot;
        }
        // Leaves with the derivatives taken at atime_ and less than one step to go. The stored
        // state stays on the grid, which lets the next call resume from it.
        if (std::fabs(t - atime_) < stepp) {
          ft = t - atime_;
          break;
        }
        // step2 is half of 720 squared, the second-order Taylor factor. The angle and the motion
        // both use derivatives from before the step, so these must not be recomputed in between.
        xli_ = xli_ + xldot * delt + xndt * step2;
        xni_ = xni_ + xndt * delt + xnddt * step2;
        atime_ = atime_ + delt;
      }
      nm = xni_ + xndt * ft + xnddt * ft * ft * 0.5;
      const double xl = xli_ + xldot * ft + xndt * ft * ft * 0.5;
      // Solves the resonant angle for the mean anomaly, the reverse of how xlamo_ was formed. It
      // replaces the anomaly found above and needs the node and perigee with their lunar-solar
      // rates already in.
      if (irez_ != 1)
        mm = xl - 2.0 * nodem + 2.0 * theta;
      else
        mm = xl - nodem - argpm + theta;
      dndt = nm - no_;
      nm = no_ + dndt;
    }
  }

  // Checked before pow, which has no real result for a negative base with this exponent.
  if (nm <= 0.0) {
    out.error = OrbitError::kMeanMotion;
    return out;
  }
  const double am = std::pow(kXke / nm, kX2o3) * tempa * tempa;
  // Drag has changed the semi-major axis, so the mean motion is derived again to match it.
  nm = kXke / std::pow(am, 1.5);
  em = em - tempe;
  // Drag may push a near-circular orbit slightly below zero: 0.0005 less 0.0008 gives -0.0003,
  // which is accepted and raised to 1e-6 below. Anything under -0.001 is an error.
  if (em >= 1.0 || em < -0.001) {
    out.error = OrbitError::kEccentricity;
    return out;
  }
  if (em < 1.0e-6) em = 1.0e-6;
  mm = mm + no_ * templ;
  // The mean longitude is summed before the angles are reduced, and the anomaly is then taken back
  // out of it, so all four agree to within whole turns.
  double xlm = mm + argpm + nodem;

  nodem = std::fmod(nodem, kTwoPi);
  argpm = std::fmod(argpm, kTwoPi);
  xlm = std::fmod(xlm, kTwoPi);
  mm = std::fmod(xlm - argpm - nodem, kTwoPi);

  const double sinim = std::sin(inclm);
  const double cosim = std::cos(inclm);

  // Lunar-solar periodics.
  double ep = em;
  double xincp = inclm;
  double argpp = argpm;
  double nodep = nodem;
  double mp = mm;
  double sinip = sinim;
  double cosip = cosim;
  double aycof = aycof_, xlcof = xlcof_, con41 = con41_, x1mth2 = x1mth2_, x7thm1 = x7thm1_;
  if (deep_space_) {
    // Filled by position, so the order must match the struct's declaration. All members are double
    // and a swap would compile without complaint.
    const LunarSolarTerms terms{e3_,   ee2_,  peo_,  pgho_, pho_,  pinco_, plo_,  se2_,
                                se3_,  sgh2_, sgh3_, sgh4_, sh2_,  sh3_,   si2_,  si3_,
                                sl2_,  sl3_,  sl4_,  xgh2_, xgh3_, xgh4_,  xh2_,  xh3_,
                                xi2_,  xi3_,  xl2_,  xl3_,  xl4_,  zmol_,  zmos_};
    ApplyLunarSolarPeriodics(terms, t, ep, xincp, nodep, argpp, mp);
    // The periodics can carry a small inclination through zero. The same orbital plane is
    // described by the positive angle with the node half a turn on and the perigee half a turn
    // back.
    if (xincp < 0.0) {
      xincp = -xincp;
      nodep = nodep + kPi;
      argpp = argpp - kPi;
    }
    if (ep < 0.0 || ep > 1.0) {
      out.error = OrbitError::kPerturbedEccentricity;
      return out;
    }
    // Long-period periodics with the perturbed inclination.
    sinip = std::sin(xincp);
    cosip = std::cos(xincp);
    aycof = -0.5 * kJ3oJ2 * sinip;
    if (std::fabs(cosip + 1.0) > 1.5e-12)
      xlcof = -0.25 * kJ3oJ2 * sinip * (3.0 + 5.0 * cosip) / (1.0 + cosip);
    else
      xlcof = -0.25 * kJ3oJ2 * sinip * (3.0 + 5.0 * cosip) / kInclinationFloor;
  }
  // Eccentricity split along and across the node direction, with the J3 long-period term added to
  // the second part. This form stays well defined for near-circular orbits, where the perigee
  // itself is not.
  const double axnl = ep * std::cos(argpp);
  double temp = 1.0 / (am * (1.0 - ep * ep));
  const double aynl = ep * std::sin(argpp) + temp * aycof;
  const double xl = mp + argpp + nodep + temp * xlcof * axnl;

  // Kepler's equation, the correction held to 0.95 rad a step.
  const double u = std::fmod(xl - nodep, kTwoPi);
  double eo1 = u;
  double tem5 = 9999.9;
  double sineo1 = 0, coseo1 = 0;
  // Newton's method on the eccentric anomaly plus perigee; tem5 is first the slope, then the step,
  // and its large start value only lets the loop begin. With u = 1, axnl = 0.1 and aynl = 0 the
  // first step is 0.0841 / 0.946 = 0.089. It stops after ten rounds even if the step is still
  // large.
  for (int ktr = 1; std::fabs(tem5) >= 1.0e-12 && ktr <= 10; ++ktr) {
    sineo1 = std::sin(eo1);
    coseo1 = std::cos(eo1);
    tem5 = 1.0 - coseo1 * axnl - sineo1 * aynl;
    tem5 = (u - aynl * coseo1 + axnl * sineo1 - eo1) / tem5;
    if (std::fabs(tem5) >= 0.95) tem5 = tem5 > 0.0 ? 0.95 : -0.95;
    eo1 = eo1 + tem5;
  }

  // Short-period preliminaries.
  const double ecose = axnl * coseo1 + aynl * sineo1;
  const double esine = axnl * sineo1 - aynl * coseo1;
  const double el2 = axnl * axnl + aynl * aynl;
  const double pl = am * (1.0 - el2);
  // Must come before the square roots of pl and 1 - el2. The lunar-solar and J3 terms can alter
  // the eccentricity, so the earlier range check does not cover this.
  if (pl < 0.0) {
    out.error = OrbitError::kSemiLatusRectum;
    return out;
  }
  const double rl = am * (1.0 - ecose);
  const double rdotl = std::sqrt(am) * esine / rl;
  const double rvdotl = std::sqrt(pl) / rl;
  const double betal = std::sqrt(1.0 - el2);
  temp = esine / (1.0 + betal);
  const double sinu = am / rl * (sineo1 - aynl - axnl * temp);
  const double cosu = am / rl * (coseo1 - axnl + aynl * temp);
  // atan2 puts the angle from the node in the right quadrant. The double-angle terms below use the
  // uncorrected angle, and su is corrected only after that.
  double su = std::atan2(sinu, cosu);
  const double sin2u = (cosu + cosu) * sinu;
  const double cos2u = 1.0 - 2.0 * sinu * sinu;
  temp = 1.0 / pl;
  const double temp1 = 0.5 * kJ2 * temp;
  const double temp2 = temp1 * temp;

  // Brings the J2 factors into line with the perturbed inclination; near-Earth orbits keep the
  // constructor's values.
  if (deep_space_) {
    const double cosisq = cosip * cosip;
    con41 = 3.0 * cosisq - 1.0;
    x1mth2 = 1.0 - cosisq;
    x7thm1 = 7.0 * cosisq - 1.0;
  }
  const double mrt = rl * (1.0 - 1.5 * temp2 * betal * con41) + 0.5 * temp1 * x1mth2 * cos2u;
  su = su - 0.25 * temp2 * x7thm1 * sin2u;
  const double xnode = nodep + 1.5 * temp2 * cosip * sin2u;
  const double xinc = xincp + 1.5 * temp2 * cosip * sinip * cos2u;
  const double mvt = rdotl - nm * temp1 * x1mth2 * sin2u / kXke;
  const double rvdot = rvdotl + nm * temp1 * (x1mth2 * cos2u + 1.5 * con41) / kXke;

  // Orientation vectors.
  const double sinsu = std::sin(su);
  const double cossu = std::cos(su);
  const double snod = std::sin(xnode);
  const double cnod = std::cos(xnode);
  const double sini = std::sin(xinc);
  const double cosi = std::cos(xinc);
  const double xmx = -snod * cosi;
  const double xmy = cnod * cosi;
  // u points from the Earth's centre to the satellite and v is at right angles to it in the
  // orbital plane, forward along the motion. Position is the radius along u; velocity is the
  // radial rate along u plus the transverse rate along v.
  const double ux = xmx * sinsu + cnod * cossu;
  const double uy = xmy * sinsu + snod * cossu;
  const double uz = sini * sinsu;
  const double vx = xmx * cossu - cnod * sinsu;
  const double vy = xmy * cossu - snod * sinsu;
  const double vz = sini * cossu;

  out.position_km = {mrt * ux * kEarthRadiusKm, mrt * uy * kEarthRadiusKm,
                     mrt * uz * kEarthRadiusKm};
  out.velocity_km_s = {(mvt * ux + rvdot * vx) * kVkmPerSec, (mvt * uy + rvdot * vy) * kVkmPerSec,
                       (mvt * uz + rvdot * vz) * kVkmPerSec};
  // mrt is in Earth radii, so below 1 the point is inside the equatorial radius. The vectors are
  // already filled in, but the error marks them as no longer a real orbit.
  if (mrt < 1.0) {
    out.error = OrbitError::kDecayed;
    return out;
  }
  // NaN passes the range checks above, since its comparisons are false, so this last test is what
  // catches it.
  for (int i = 0; i < 3; ++i) {
    if (!std::isfinite(out.position_km[i]) || !std::isfinite(out.velocity_km_s[i])) {
      out.error = OrbitError::kNotFinite;
      return out;
    }
  }
  return out;
}

}  // namespace altaz::orbit
