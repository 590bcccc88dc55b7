// The clock and coordinate formulas against ERFA, an independent implementation of the
// IAU's routines. The program's formulas are low-precision ones; each check states how
// close they must come, in the unit that matters. They call the plain-value forms.
#include <erfa.h>
#include <erfam.h>
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

#include "astro/coordinates.h"
#include "astro/sky_clock.h"

namespace altaz {
namespace {

constexpr double kRadiansToDegrees = 180 / ERFA_DPI;
constexpr double kRadiansToHours = 12 / ERFA_DPI;

double DegreesApart(double a, double b) { return std::remainder(b - a, 360.0); }
double HoursApart(double a, double b) { return std::remainder(b - a, 24.0); }

// The worst case of a grid, kept with where it happened for the failure message.
struct Worst {
  double value = 0;
  std::string where;
  void Offer(double v, const std::string& at) {
    if (std::fabs(v) > std::fabs(value)) value = v, where = at;
  }
};

TEST(ErfaCrossCheck, JulianDateOfGregorianDates) {
  for (int year = 1583; year <= 2100; year += 7) {
    for (int month = 1; month <= 12; ++month) {
      for (int day : {1, 13, 28}) {
        double d1 = 0, d2 = 0;
        ASSERT_EQ(eraCal2jd(year, month, day, &d1, &d2), 0);
        EXPECT_EQ(astro::JulianDate(month, day, year), d1 + d2) << year << "-" << month << "-" << day;
      }
      // Day 0 is the day before the first.
      double d1 = 0, d2 = 0;
      eraCal2jd(year, month, 1, &d1, &d2);
      EXPECT_EQ(astro::JulianDate(month, 0, year), d1 + d2 - 1) << year << "-" << month << "-0";
    }
  }
}

// Greenwich sidereal time against eraGmst06, taking UT1 as the PC's universal time:
// within 0.5 s of time from 1990 to 2040, at Greenwich and in zones where the Greenwich
// date is often the day before or after the PC's. A wrong constant or sign, or a
// sidereal day counted on the wrong date, misses by far more.
TEST(ErfaCrossCheck, GreenwichSiderealTimeAgainstGmst06) {
  Worst worst;
  const int times[][4] = {{0, 0, 0, 0}, {3, 17, 45, 50}, {9, 30, 0, 0}, {12, 0, 0, 0}, {18, 42, 7, 25}, {23, 59, 59, 99}};
  for (int year = 1990; year <= 2040; ++year) {
    for (int month = 1; month <= 12; ++month) {
      const int day = 1 + (year * 7 + month * 11) % 28;
      const int day_of_year =
          static_cast<int>(astro::JulianDate(month, day, year) - astro::JulianDate(1, 0, year));
      for (const auto& t : times) {
        const double local_time = t[0] + t[1] / 60.0 + t[2] / 3600.0 + t[3] / 360000.0;
        for (int zone : {0, 10, -7}) {
          const auto got = astro::SiderealTimeAt(local_time, year, day_of_year, zone, 0);
          double d1 = 0, d2 = 0;
          eraCal2jd(year, month, day, &d1, &d2);
          const double ut1 = d2 + (local_time - zone) / 24;
          const double tt = ut1 + 69.184 / 86400;
          const double want_hours = eraGmst06(d1, ut1, d1, tt) * kRadiansToHours;
          std::ostringstream at;
          at << year << "-" << month << "-" << day << " " << t[0] << ":" << t[1] << ":" << t[2] << "." << t[3]
             << " zone " << zone << ": want " << want_hours << " h, got " << got.gst << " h";
          worst.Offer(HoursApart(want_hours, got.gst) * 3600, at.str());
          EXPECT_NEAR(HoursApart(got.gst, got.lst), 0, 1e-12) << "at longitude 0 the lst is the gst";
        }
      }
    }
  }
  EXPECT_LT(std::fabs(worst.value), 0.5) << "worst " << worst.value << " s of time at " << worst.where;
}

// The sites of the grids: both hemispheres, the equator, never a geographic pole.
constexpr double kLatitudes[] = {-75, -51.4778, -33.8688, -10, 0, 10, 33.5, 51.4778, 75};

// Hour angle and declination to altitude and azimuth against eraHd2ae, within 1e-6
// degree. Hour angles are kept off the meridian (the nearest is 3.75 degrees from it),
// and positions within 1 degree of the zenith are left out: there the azimuth is
// undefined and the arc cosine form loses the digits that ERFA keeps.
TEST(ErfaCrossCheck, EquatorialToHorizontalAgainstHd2ae) {
  Worst worst_alt, worst_az;
  int compared = 0;
  for (double latitude : kLatitudes) {
    for (double dec = -85; dec <= 85; dec += 8.5) {
      for (double hour_angle = -11.75; hour_angle <= 11.75; hour_angle += 0.5) {
        double az = 0, el = 0;
        eraHd2ae(hour_angle / kRadiansToHours, dec / kRadiansToDegrees, latitude / kRadiansToDegrees, &az, &el);
        if (el * kRadiansToDegrees > 89) continue;
        const auto got = astro::HourAngleToHorizontal(hour_angle, dec, latitude);
        std::ostringstream at;
        at << "latitude " << latitude << ", dec " << dec << ", hour angle " << hour_angle << " h: want alt "
           << el * kRadiansToDegrees << " az " << az * kRadiansToDegrees << ", got alt " << got.altitude << " az "
           << got.azimuth;
        worst_alt.Offer(got.altitude - el * kRadiansToDegrees, at.str());
        worst_az.Offer(DegreesApart(az * kRadiansToDegrees, got.azimuth), at.str());
        ++compared;
      }
    }
  }
  EXPECT_GT(compared, 3000);
  EXPECT_LT(std::fabs(worst_alt.value), 1e-6) << "worst altitude " << worst_alt.value << " deg at " << worst_alt.where;
  EXPECT_LT(std::fabs(worst_az.value), 1e-6) << "worst azimuth " << worst_az.value << " deg at " << worst_az.where;
}

// Altitude and azimuth to hour angle and declination against eraAe2hd, within 1e-6
// degree, with the RA that follows from the local sidereal time. Positions within 1
// degree of a celestial pole (hour angle undefined) or of the zenith are left out, and
// so is the meridian itself.
TEST(ErfaCrossCheck, HorizontalToEquatorialAgainstAe2hd) {
  constexpr double kLst = 17.3;
  Worst worst_dec, worst_ha, worst_ra;
  int compared = 0;
  for (double latitude : kLatitudes) {
    for (double altitude = -30; altitude <= 85; altitude += 5) {
      for (double azimuth = 3.75; azimuth < 360; azimuth += 7.5) {
        double ha = 0, dec = 0;
        eraAe2hd(azimuth / kRadiansToDegrees, altitude / kRadiansToDegrees, latitude / kRadiansToDegrees, &ha, &dec);
        if (std::fabs(dec * kRadiansToDegrees) > 89) continue;
        const auto got = astro::HorizontalToHourAngle(azimuth, altitude, latitude);
        const double got_ra = astro::RightAscensionAt(kLst, got.hour_angle);
        const double want_ha = ha * kRadiansToHours;
        const double want_ra = (kLst - want_ha) * 15;
        std::ostringstream at;
        at << "latitude " << latitude << ", alt " << altitude << ", az " << azimuth << ": want dec "
           << dec * kRadiansToDegrees << " ha " << want_ha << " h, got dec " << got.dec << " ha " << got.hour_angle
           << " h";
        worst_dec.Offer(got.dec - dec * kRadiansToDegrees, at.str());
        worst_ha.Offer(HoursApart(want_ha, got.hour_angle) * 15, at.str());
        worst_ha.Offer(DegreesApart(got.hour_angle * 15, got.hour_angle_deg), at.str());
        worst_ra.Offer(DegreesApart(want_ra, got_ra), at.str());
        ++compared;
      }
    }
  }
  EXPECT_GT(compared, 8000);
  EXPECT_LT(std::fabs(worst_dec.value), 1e-6) << "worst declination " << worst_dec.value << " deg at " << worst_dec.where;
  EXPECT_LT(std::fabs(worst_ha.value), 1e-6) << "worst hour angle " << worst_ha.value << " deg at " << worst_ha.where;
  EXPECT_LT(std::fabs(worst_ra.value), 1e-6) << "worst RA " << worst_ra.value << " deg at " << worst_ra.where;
}

// Precession from J2000 to 2027 against the bias-precession matrix of eraPmat06: within
// 15 arcseconds on the sky for declinations up to 85 degrees.
TEST(ErfaCrossCheck, PrecessionAgainstPmat06) {
  double d1 = 0, d2 = 0;
  eraEpj2jd(2027.0, &d1, &d2);
  double rbp[3][3];
  eraPmat06(d1, d2, rbp);
  Worst worst;
  for (double dec = -85; dec <= 85; dec += 5) {
    for (double ra = 0; ra < 360; ra += 15) {
      double p[3], q[3];
      eraS2c(ra / kRadiansToDegrees, dec / kRadiansToDegrees, p);
      eraRxp(rbp, p, q);
      double want_ra = 0, want_dec = 0;
      eraC2s(q, &want_ra, &want_dec);
      const auto got = astro::Precessed(ra, dec, 2000.0, 2027.0);
      const double got_ra = got.ra, got_dec = got.dec;
      const double apart =
          eraSeps(got_ra / kRadiansToDegrees, got_dec / kRadiansToDegrees, want_ra, want_dec) * ERFA_DR2AS;
      std::ostringstream at;
      at << "RA " << ra << ", dec " << dec << ": want " << eraAnp(want_ra) * kRadiansToDegrees << ", "
         << want_dec * kRadiansToDegrees << " deg, got " << got_ra << ", " << got_dec << " deg";
      worst.Offer(apart, at.str());
    }
  }
  EXPECT_LT(worst.value, 15) << "worst separation " << worst.value << " arcseconds at " << worst.where;
}

}  // namespace
}  // namespace altaz
