// The prediction table: azimuths continuous across North, the five-entry window and the
// Lagrange interpolation through it, times through midnight, repeats and a full table.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "satellite/prediction_table.h"
#include "support/harness.h"

namespace altaz {
namespace {

using satellite::Appended;
using testing::Rig;

constexpr double kSecond = 1.0 / 3600;

// Entries at `start` hours and every `step` seconds with the given azimuths.
void Fill(satellite::PassTable& t, double start, double step, const std::vector<double>& az, double alt0 = 20, double alt_step = 1) {
  satellite::ClearPredictions(t);
  for (std::size_t i = 0; i < az.size(); ++i)
    ASSERT_EQ(satellite::AppendPrediction(t, start + i * step * kSecond, az[i], alt0 + alt_step * i, ""),
              Appended::kStored);
}

std::vector<double> StoredAz(const satellite::PassTable& t) {
  std::vector<double> v;
  for (int i = 1; i <= t.count; ++i) v.push_back(t.entries[i].az);
  return v;
}

TEST(PredictionTable, AzimuthsStayContinuousAcrossNorth) {
  struct Case {
    std::vector<double> read, stored;
  } cases[] = {
      {{350, 355, 2, 8}, {350, 355, 362, 368}},
      {{10, 4, 358, 352}, {10, 4, -2, -8}},
      {{5, 2, 359}, {5, 2, -1}},
      {{359, 1}, {359, 361}},
      {{355, 2, 358}, {355, 362, 358}},           // across North and back again
      {{355, 2, 358, 3, 10}, {355, 362, 358, 363, 370}},
      {{5, 358, 3, 356}, {5, -2, 3, -4}},
      {{350, 10, 30, 10, 350}, {350, 370, 390, 370, 350}},
  };
  satellite::PassTable t;
  for (const auto& c : cases) {
    Fill(t, 20, 30, c.read);
    EXPECT_EQ(StoredAz(t), c.stored) << ::testing::PrintToString(c.read);
  }
}

TEST(PredictionTable, WindowIsFiveEntriesAroundTheNext) {
  satellite::PassTable t;
  auto window = [&](int count, int n) {
    t.count = count;
    const auto w = satellite::SelectWindow(t, n);
    return std::to_string(w.first) + ".." + std::to_string(w.last);
  };
  for (int n = 1; n <= 5; ++n) EXPECT_EQ(window(5, n), "1..5") << n;
  for (int n = 1; n <= 4; ++n) EXPECT_EQ(window(20, n), "1..5") << n;
  EXPECT_EQ(window(20, 5), "2..6");
  EXPECT_EQ(window(20, 10), "7..11");
  EXPECT_EQ(window(20, 18), "15..19");
  EXPECT_EQ(window(20, 19), "16..20");
  EXPECT_EQ(window(20, 20), "16..20");
}

TEST(PredictionTable, InterpolationReproducesAStraightLineAndHitsEveryEntry) {
  Rig rig;
  satellite::PassTable t;
  satellite::InterpolationWindow w;
  double offset = 0;
  auto& sys = rig.sys;
  // 20:00:00 to 20:02:00 every 30 s, azimuth and altitude growing evenly.
  Fill(t, 20, 30, {100, 103, 106, 109, 112}, 10, 2);
  w = satellite::SelectWindow(t, 3);
  for (double s : {0.0, 7.5, 31.0, 59.9, 100.0, 120.0}) {
    satellite::Interpolate(sys, t, w, 20 + s * kSecond, offset);
    EXPECT_NEAR(sys.mount.az.target, 100 + 3 * s / 30, 1e-7) << s;
    EXPECT_NEAR(sys.mount.alt.target, 10 + 2 * s / 30, 1e-7) << s;
  }
  // A curved pass: at each entry's time the entry itself.
  Fill(t, 20, 30, {100, 110, 130, 170, 200}, 10, 0);
  const double alts[] = {10, 25, 60, 35, 12};
  for (int i = 1; i <= 5; ++i) t.entries[i].alt = alts[i - 1];
  for (int i = 1; i <= 5; ++i) {
    satellite::Interpolate(sys, t, w, t.entries[i].time, offset);
    EXPECT_NEAR(sys.mount.az.target, t.entries[i].az, 1e-9) << i;
    EXPECT_NEAR(sys.mount.alt.target, alts[i - 1], 1e-9) << i;
  }
  // The time offset moves the pass: 5 s late, the position of 5 s earlier.
  Fill(t, 20, 30, {100, 103, 106, 109, 112}, 10, 2);
  offset = 5 * kSecond;
  satellite::Interpolate(sys, t, w, 20 + 35 * kSecond, offset);
  EXPECT_NEAR(sys.mount.az.target, 103, 1e-7);
}

TEST(PredictionTable, InterpolationAcrossNorthStaysNear360) {
  Rig rig;
  satellite::PassTable t;
  satellite::InterpolationWindow w;
  constexpr double offset = 0;
  auto& sys = rig.sys;
  Fill(t, 21, 10, {355, 357, 359, 1, 3});
  EXPECT_EQ(t.entries[4].az, 361);
  w = satellite::SelectWindow(t, 4);
  satellite::Interpolate(sys, t, w, 21 + 25 * kSecond, offset);  // between 359 and 1
  EXPECT_NEAR(sys.mount.az.target, 360, 1e-7);
}

// A pass from 23:58 to 00:06 is stored on one scale and interpolates smoothly through
// midnight.
TEST(PredictionTable, PassThroughMidnightIsOneContinuousScale) {
  Rig rig;
  satellite::PassTable t;
  satellite::InterpolationWindow w;
  constexpr double offset = 0;
  auto& sys = rig.sys;
  satellite::ClearPredictions(t);
  const double minute = 1.0 / 60;
  for (int i = 0; i <= 8; ++i) {
    double tod = std::fmod(23 + (58 + i) * minute, 24.0);
    ASSERT_EQ(satellite::AppendPrediction(t, tod, 100 + i, 30 + i, ""), Appended::kStored);
  }
  for (int i = 1; i <= 9; ++i) EXPECT_NEAR(t.entries[i].time, 23 + (57 + i) * minute, 1e-12) << i;
  w = satellite::SelectWindow(t, 4);  // 00:01 is next
  satellite::Interpolate(sys, t, w, 24 + 30 * kSecond, offset);
  EXPECT_NEAR(sys.mount.az.target, 102.5, 1e-7);
  EXPECT_NEAR(sys.mount.alt.target, 32.5, 1e-7);
}

TEST(PredictionTable, RepeatsAndEntriesBeyondTheTableAreLeftOut) {
  satellite::PassTable t;
  satellite::ClearPredictions(t);
  EXPECT_EQ(satellite::AppendPrediction(t, 20, 10, 30, "a"), Appended::kStored);
  EXPECT_EQ(satellite::AppendPrediction(t, 20, 350, 31, "b"), Appended::kRepeatedTime);
  EXPECT_EQ(satellite::AppendPrediction(t, 20.01, 12, 32, "c"), Appended::kStored);
  EXPECT_EQ(t.entries[2].az, 12) << "the repeat left out takes no part in the North rule";
  EXPECT_EQ(satellite::AppendPrediction(t, 20.02, NAN, 32, ""), Appended::kNotFinite);
  EXPECT_EQ(t.count, 2);
  for (int i = 3; i <= 100; ++i) ASSERT_EQ(satellite::AppendPrediction(t, 20 + i * 0.01, 12, 30, ""), Appended::kStored);
  EXPECT_EQ(satellite::AppendPrediction(t, 22, 12, 30, ""), Appended::kTableFull);
  EXPECT_EQ(t.count, 100);
  EXPECT_EQ(satellite::AppendPrediction(t, 20, 1, 1, std::string(30, 'x')), Appended::kTableFull);

  satellite::ClearPredictions(t);
  satellite::AppendPrediction(t, 20, 1, 1, std::string(30, 'x'));
  EXPECT_EQ(t.entries[1].info, std::string(20, 'x'));
}

// Two entries at one time would make the polynomial divide by zero; a table laid down
// by hand that has them leaves the targets as they were.
TEST(PredictionTable, InterpolationNeverGivesInfOrNan) {
  Rig rig;
  satellite::PassTable t;
  satellite::InterpolationWindow w;
  constexpr double offset = 0;
  auto& sys = rig.sys;
  Fill(t, 20, 30, {100, 103, 106, 109, 112});
  t.entries[3].time = t.entries[2].time;
  sys.mount.az.target = 42;
  sys.mount.alt.target = 24;
  w = satellite::SelectWindow(t, 3);
  satellite::Interpolate(sys, t, w, 20.01, offset);
  EXPECT_EQ(sys.mount.az.target, 42);
  EXPECT_EQ(sys.mount.alt.target, 24);
}

}  // namespace
}  // namespace altaz
