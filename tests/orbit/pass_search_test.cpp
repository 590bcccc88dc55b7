// Pass search against python3-skyfield's own event search (run once by
// tests/fixtures/orbit/make_passes.py; its rise and set times are good to about a second).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "orbit/element_set.h"
#include "orbit/pass_search.h"

namespace altaz {
namespace {

constexpr double kSecond = 1.0 / 86400.0;
const orbit::SiteLocation kCanberra{-35.2809, 149.13, 0};
constexpr double kStart = 2461398.5;  // 2026-12-24 0 h UTC

orbit::Orbit OrbitOf(const char* line1, const char* line2) {
  const auto read = orbit::ParseElementSet(line1, line2);
  EXPECT_TRUE(read.set) << read.reason;
  return orbit::Orbit(read.set->mean);
}

const char* const kLeo[] = {"1 90001U 26001A   26358.50000000  .00012000  00000-0  21000-3 0  9997",
                            "2 90001  51.6400 120.5000 0006000  90.0000 270.0000 15.50000000 12341"};
const char* const kSso[] = {"1 90002U 26001A   26358.25000000  .00000150  00000-0  10000-4 0  9992",
                            "2 90002  97.6000 300.2500 0012000  45.0000 315.0000 14.80000000 56785"};

TEST(PassSearch, AgreesWithAnIndependentEventSearch) {
  struct Event {
    const char* set;
    int kind;  // 0 rise, 1 highest, 2 set
    double jd, alt, az;
  } const events[] = {
      {"ALTAZ LEO", 0, 2461398.71510730, 10.0058, 7.9778},
      {"ALTAZ LEO", 1, 2461398.71673119, 17.5100, 51.9036},
      {"ALTAZ LEO", 2, 2461398.71836879, 9.9989, 95.6412},
      {"ALTAZ LEO", 0, 2461398.78152056, 10.0003, 287.8377},
      {"ALTAZ LEO", 1, 2461398.78375577, 38.4498, 217.1248},
      {"ALTAZ LEO", 2, 2461398.78601837, 9.9953, 146.4043},
      {"ALTAZ LEO", 0, 2461398.98727700, 10.0017, 174.3391},
      {"ALTAZ LEO", 1, 2461398.98796958, 10.9304, 157.4600},
      {"ALTAZ LEO", 2, 2461398.98866266, 10.0000, 140.5303},
      {"ALTAZ LEO", 0, 2461399.05321685, 10.0003, 220.8220},
      {"ALTAZ LEO", 1, 2461399.05558172, 58.9806, 140.0348},
      {"ALTAZ LEO", 2, 2461399.05791690, 9.9974, 59.0417},
      {"ALTAZ LEO", 0, 2461399.12172377, 10.0008, 286.9615},
      {"ALTAZ LEO", 1, 2461399.12248349, 11.1998, 305.8144},
      {"ALTAZ LEO", 2, 2461399.12324078, 9.9972, 324.7097},
      {"ALTAZ SSO", 0, 2461398.67268602, 10.0181, 167.3716},
      {"ALTAZ SSO", 1, 2461398.67578716, 86.0837, 78.9060},
      {"ALTAZ SSO", 2, 2461398.67883255, 9.9838, 348.5170},
      {"ALTAZ SSO", 0, 2461399.12581761, 10.0072, 34.9170},
      {"ALTAZ SSO", 1, 2461399.12874173, 43.8274, 106.3356},
      {"ALTAZ SSO", 2, 2461399.13170849, 9.9889, 177.6479},
      {"ALTAZ SSO", 0, 2461399.19413810, 10.0016, 304.1068},
      {"ALTAZ SSO", 1, 2461399.19576104, 14.0075, 272.1357},
      {"ALTAZ SSO", 2, 2461399.19739927, 9.9884, 240.1438},
  };
  for (const auto* set : {kLeo, kSso}) {
    const std::string name = set == kLeo ? "ALTAZ LEO" : "ALTAZ SSO";
    SCOPED_TRACE(name);
    auto orbit = OrbitOf(set[0], set[1]);
    const auto found = orbit::FindPasses(orbit, kCanberra, kStart, kStart + 1, 10.0);
    EXPECT_EQ(found.error, orbit::OrbitError::kNone);
    std::vector<Event> want;
    for (const auto& e : events)
      if (name == e.set) want.push_back(e);
    ASSERT_EQ(found.passes.size() * 3, want.size());
    for (std::size_t i = 0; i < found.passes.size(); ++i) {
      const auto& p = found.passes[i];
      EXPECT_NEAR((p.rise_jd - want[3 * i].jd) / kSecond, 0, 2.0) << "rise " << i << ", seconds";
      EXPECT_NEAR((p.highest_jd - want[3 * i + 1].jd) / kSecond, 0, 3.0) << "highest point " << i;
      EXPECT_NEAR((p.set_jd - want[3 * i + 2].jd) / kSecond, 0, 2.0) << "set " << i;
      EXPECT_NEAR(p.highest_alt_deg, want[3 * i + 1].alt, 0.005) << "highest altitude " << i;
      // Within the azimuth a second of the rise time moves it (a low pass moves slowly).
      EXPECT_NEAR(std::remainder(p.rise_az_deg - want[3 * i].az, 360.0), 0, 0.3) << "rise azimuth " << i;
      EXPECT_NEAR(std::remainder(p.set_az_deg - want[3 * i + 2].az, 360.0), 0, 0.3) << "set azimuth " << i;
      EXPECT_FALSE(p.up_at_start || p.up_at_end);
    }
  }
}

// A search that begins or ends inside a pass marks the pass cut there.
TEST(PassSearch, PassCutByTheSearchWindow) {
  auto orbit = OrbitOf(kLeo[0], kLeo[1]);
  const double mid = 2461398.78375577;  // highest point of the second pass
  const auto from_mid = orbit::FindPasses(orbit, kCanberra, mid, mid + 0.01, 10.0);
  ASSERT_EQ(from_mid.passes.size(), 1u);
  EXPECT_TRUE(from_mid.passes[0].up_at_start);
  EXPECT_EQ(from_mid.passes[0].rise_jd, mid);
  const auto to_mid = orbit::FindPasses(orbit, kCanberra, mid - 0.01, mid, 10.0);
  ASSERT_EQ(to_mid.passes.size(), 1u);
  EXPECT_TRUE(to_mid.passes[0].up_at_end);
  EXPECT_EQ(to_mid.passes[0].set_jd, mid);
}

// A satellite that comes down during the search: the passes before stand, the failure and
// its time are told.
TEST(PassSearch, DecayStopsTheSearchWithTheError) {
  // A low orbit with heavy drag: the model gives up about 1540 minutes after the epoch.
  auto orbit = OrbitOf("1 90009U 26001A   26358.00000000  .05000000  00000-0  10000-1 0  9998",
                       "2 90009  51.6400 120.5000 0010000  90.0000 270.0000 16.20000000 12342");
  const auto found = orbit::FindPasses(orbit, kCanberra, 2461398.5, 2461400.5, 10.0);
  EXPECT_NE(found.error, orbit::OrbitError::kNone);
  EXPECT_NEAR(found.error_jd, 2461398.5 + 1540.0 / 1440, 10.0 / 1440);
  EXPECT_FALSE(found.passes.empty());
  for (const auto& p : found.passes) EXPECT_LT(p.set_jd, found.error_jd);
}

}  // namespace
}  // namespace altaz
