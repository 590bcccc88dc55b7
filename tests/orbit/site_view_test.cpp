// A satellite's place in the site's sky against an independent implementation: the look
// angles below were computed once by Debian's python3-skyfield (its own TEME to earth-fixed
// rotation and WGS-84 site, over python3-sgp4) with UT1 = UTC and no refraction; the script
// that made them is tests/fixtures/orbit/make_look_angles.py, its element sets sets.py.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "orbit/element_set.h"
#include "orbit/site_view.h"

namespace altaz {
namespace {

struct NamedSet {
  const char* name;
  const char* line1;
  const char* line2;
};
// ALTAZ NORTH is ALTAZ SSO with the mean anomaly moved from 315 to 327 degrees. Both carry
// catalogue number 90002, so a lookup has to go by name. The last digit of each line is its
// checksum: the digits of 327 add up to 3 more than those of 315, which turns the final 5 into 8.
// A changed field needs a new checksum.
const NamedSet kSets[] = {
    {"ALTAZ LEO", "1 90001U 26001A   26358.50000000  .00012000  00000-0  21000-3 0  9997",
     "2 90001  51.6400 120.5000 0006000  90.0000 270.0000 15.50000000 12341"},
    {"ALTAZ SSO", "1 90002U 26001A   26358.25000000  .00000150  00000-0  10000-4 0  9992",
     "2 90002  97.6000 300.2500 0012000  45.0000 315.0000 14.80000000 56785"},
    {"ALTAZ MOLNIYA", "1 90003U 26001A   26357.75000000  .00000010  00000-0  10000-3 0  9991",
     "2 90003  63.4000 210.0000 7200000 270.0000  10.0000  2.00600000  2223"},
    {"ALTAZ GEO", "1 90004U 26001A   26356.00000000 -.00000100  00000-0  00000+0 0  9995",
     "2 90004   0.0500  80.0000 0002000 200.0000 100.0000  1.00270000  3332"},
    {"ALTAZ NORTH", "1 90002U 26001A   26358.25000000  .00000150  00000-0  10000-4 0  9992",
     "2 90002  97.6000 300.2500 0012000  45.0000 327.0000 14.80000000 56788"},
};

// Returns the first exact match as a reference into kSets, which stays valid for the whole run. An
// unknown name throws, since there is no set to refer to, and gtest reports the exception as a
// failure of the test.
const NamedSet& SetNamed(const std::string& name) {
  for (const auto& s : kSets)
    if (name == s.name) return s;
  throw std::runtime_error("no set " + name);
}

TEST(SiteView, LookAnglesAgreeWithAnIndependentImplementation) {
  struct Case {
    const char* set;
    const char* site;
    // Whole minutes since 2461398.5, used only to label a failure. The fraction is dropped:
    // 2461398.673240741 and 2461398.673495370 are 249.47 and 249.83 minutes and both read 249, so
    // the calculation has to take jd_utc.
    int minute;
    // Height is in metres while ranges are in km. The Canberra 600 m rows repeat the Canberra
    // times: the height lowers the altitude, from 7.620065 to 7.599855 in the first pair, and
    // leaves the azimuth as it was, because the site moves along its own vertical.
    double latitude, longitude, height_m, jd_utc;
    double want_alt, want_az, want_range_km;
  } const cases[] = {
      {"ALTAZ LEO", "Canberra", 315, -35.2809, 149.1300, 0.0, 2461398.718750000, 7.620065, 101.603546, 1686.099},
      {"ALTAZ LEO", "Canberra", 406, -35.2809, 149.1300, 0.0, 2461398.781944444, 14.103330, 283.463080, 1288.016},
      {"ALTAZ LEO", "Canberra 600 m", 315, -35.2809, 149.1300, 600.0, 2461398.718750000, 7.599855, 101.603546, 1686.020},
      {"ALTAZ LEO", "Canberra 600 m", 406, -35.2809, 149.1300, 600.0, 2461398.781944444, 14.077441, 283.463080, 1287.870},
      {"ALTAZ LEO", "Greenwich", 273, 51.4778, -0.0015, 46.0, 2461398.689583333, 10.951160, 109.755313, 1429.139},
      {"ALTAZ LEO", "Greenwich", 364, 51.4778, -0.0015, 46.0, 2461398.752777778, 7.885131, 236.251146, 1627.554},
      {"ALTAZ LEO", "Fairbanks", 924, 64.8400, -147.7200, 150.0, 2461399.141666667, 3.489872, 170.111395, 1990.674},
      {"ALTAZ LEO", "Fairbanks", 1022, 64.8400, -147.7200, 150.0, 2461399.209722222, 7.419079, 153.431500, 1665.492},
      {"ALTAZ SSO", "Canberra", 154, -35.2809, 149.1300, 0.0, 2461398.606944445, 3.223495, 115.116190, 2603.887},
      {"ALTAZ SSO", "Canberra", 252, -35.2809, 149.1300, 0.0, 2461398.675000000, 50.207563, 163.181692, 812.470},
      {"ALTAZ SSO", "Canberra 600 m", 154, -35.2809, 149.1300, 600.0, 2461398.606944445, 3.210314, 115.116190, 2603.853},
      {"ALTAZ SSO", "Canberra 600 m", 252, -35.2809, 149.1300, 600.0, 2461398.675000000, 50.180467, 163.181692, 812.009},
      {"ALTAZ SSO", "Greenwich", 98, 51.4778, -0.0015, 46.0, 2461398.568055556, 6.071095, 25.451419, 2325.063},
      {"ALTAZ SSO", "Greenwich", 105, 51.4778, -0.0015, 46.0, 2461398.572916667, 21.715957, 145.197013, 1392.839},
      {"ALTAZ SSO", "Fairbanks", 84, 64.8400, -147.7200, 150.0, 2461398.558333333, 6.420468, 269.155312, 2281.432},
      {"ALTAZ SSO", "Fairbanks", 588, 64.8400, -147.7200, 150.0, 2461398.908333333, 3.964028, 95.735277, 2515.304},
      {"ALTAZ MOLNIYA", "Canberra", 1064, -35.2809, 149.1300, 0.0, 2461399.238888889, 16.078860, 128.750504, 3473.676},
      {"ALTAZ MOLNIYA", "Canberra", 1071, -35.2809, 149.1300, 0.0, 2461399.243750000, 9.636484, 92.355843, 5755.340},
      {"ALTAZ MOLNIYA", "Canberra 600 m", 1064, -35.2809, 149.1300, 600.0, 2461399.238888889, 16.069350, 128.750504, 3473.510},
      {"ALTAZ MOLNIYA", "Canberra 600 m", 1071, -35.2809, 149.1300, 600.0, 2461399.243750000, 9.630596, 92.355843, 5755.239},
      {"ALTAZ MOLNIYA", "Greenwich", 0, 51.4778, -0.0015, 46.0, 2461398.500000000, 20.074988, 344.003039, 42989.757},
      {"ALTAZ MOLNIYA", "Greenwich", 7, 51.4778, -0.0015, 46.0, 2461398.504861111, 19.994651, 343.930210, 42911.978},
      {"ALTAZ MOLNIYA", "Fairbanks", 91, 64.8400, -147.7200, 150.0, 2461398.563194444, 84.591850, 173.091917, 36158.235},
      {"ALTAZ MOLNIYA", "Fairbanks", 98, 64.8400, -147.7200, 150.0, 2461398.568055556, 84.086511, 173.752479, 35745.954},
      {"ALTAZ GEO", "Greenwich", 0, 51.4778, -0.0015, 46.0, 2461398.500000000, 3.268044, 254.570043, 41316.740},
      {"ALTAZ GEO", "Greenwich", 7, 51.4778, -0.0015, 46.0, 2461398.504861111, 3.269195, 254.571102, 41316.870},
      // The pass the tracking run test follows, near its top and across North.
      {"ALTAZ NORTH", "Canberra", 245, -35.2809, 149.1300, 0.0, 2461398.670462963, 10.030069, 165.650078, 2042.483},
      {"ALTAZ NORTH", "Canberra", 247, -35.2809, 149.1300, 0.0, 2461398.671875000, 26.672450, 162.367742, 1242.375},
      {"ALTAZ NORTH", "Canberra", 249, -35.2809, 149.1300, 0.0, 2461398.673240741, 69.099024, 137.955191, 682.853},
      {"ALTAZ NORTH", "Canberra", 249, -35.2809, 149.1300, 0.0, 2461398.673495370, 78.475397, 97.405041, 653.370},
      {"ALTAZ NORTH", "Canberra", 250, -35.2809, 149.1300, 0.0, 2461398.673958333, 65.479880, 13.439916, 696.944},
      {"ALTAZ NORTH", "Canberra", 252, -35.2809, 149.1300, 0.0, 2461398.675000000, 31.009550, 355.396227, 1110.421},
  };
  double worst_alt = 0, worst_az = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.set) + " from " + c.site + ", minute " + std::to_string(c.minute));
    const auto& named = SetNamed(c.set);
    const auto read = orbit::ParseElementSet(named.line1, named.line2);
    ASSERT_TRUE(read.set) << read.reason;
    orbit::Orbit orbit(read.set->mean);
    // Propagate takes minutes from the set's epoch, negative for earlier times. ALTAZ LEO has its
    // epoch at noon on day 358, JD 2461399.0, so its first case at 2461398.71875 gives -0.28125 *
    // 1440 = -405 minutes.
    const auto state = orbit.Propagate((c.jd_utc - orbit.epoch_jd()) * 1440.0);
    ASSERT_EQ(state.error, orbit::OrbitError::kNone);
    // The time is needed again because the position is in a frame that does not turn with the
    // earth, while the site does turn.
    const auto look = orbit::LookFromSite(state.position_km, c.jd_utc, {c.latitude, c.longitude, c.height_m});
    EXPECT_NEAR(look.altitude_deg, c.want_alt, 0.005) << "altitude, deg";
    // Azimuth as an angle on the sky, so that near the zenith it is not held to more.
    EXPECT_NEAR(std::remainder(look.azimuth_deg - c.want_az, 360.0) * std::cos(c.want_alt * M_PI / 180), 0, 0.005)
        << "azimuth: want " << c.want_az << " deg, got " << look.azimuth_deg;
    // The 600 m rows differ from their sea-level partners by at least 0.034 km, so a height that
    // was ignored would fail here.
    EXPECT_NEAR(look.range_km, c.want_range_km, 0.01) << "range, km";
    worst_alt = std::max(worst_alt, std::fabs(look.altitude_deg - c.want_alt));
    // The remainder brings the difference into -180 to 180, so 359.999 against 0.001 counts as
    // 0.002 and not 359.998. The cosine turns azimuth into distance on the sky: at altitude 84.59
    // it is 0.094, so the 0.005 limit above lets the azimuth itself be off by about 0.053 degrees.
    worst_az = std::max(worst_az, std::fabs(std::remainder(look.azimuth_deg - c.want_az, 360.0)) *
                                      std::cos(c.want_alt * M_PI / 180));
  }
  std::printf("look angles: worst altitude %.2g deg, worst azimuth on the sky %.2g deg\n", worst_alt, worst_az);
}

// Structure the fixture cannot show: height raises the site along its own vertical, and a
// satellite straight above the site stands at 90 deg whatever the azimuth.
TEST(SiteView, SiteOnTheEllipsoid) {
  // At the pole the vertical lies along the earth's axis, which is the third coordinate.
  const auto pole = orbit::SiteEarthFixed({90, 0, 0});
  EXPECT_NEAR(pole[2], 6356.752314, 1e-6) << "polar radius of WGS-84, km";
  // Longitude 90 east puts the site on the second axis, where the equatorial radius of 6378.137 km
  // plus 1000 m makes 6379.137 km.
  const auto equator = orbit::SiteEarthFixed({0, 90, 1000});
  EXPECT_NEAR(equator[1], 6379.137, 1e-9);
  // The cosine of 90 degrees comes out near 6e-17 in floating point, so this coordinate need not
  // be exactly zero.
  EXPECT_NEAR(equator[0], 0, 1e-9);
}

}  // namespace
}  // namespace altaz
