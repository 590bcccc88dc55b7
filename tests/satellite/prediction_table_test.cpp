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
void Fill(System& sys, double start, double step, const std::vector<double>& az, double alt0 = 20, double alt_step = 1) {
  satellite::ClearPredictions(sys);
  for (std::size_t i = 0; i < az.size(); ++i)
    ASSERT_EQ(satellite::AppendPrediction(sys, start + i * step * kSecond, az[i], alt0 + alt_step * i, ""),
              Appended::kStored);
}

std::vector<double> StoredAz(const System& sys) {
  std::vector<double> v;
  for (int i = 1; i <= sys.prediction_count; ++i) v.push_back(sys.prediction_table[i].az);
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
  Rig rig;
  for (const auto& c : cases) {
    Fill(rig.sys, 20, 30, c.read);
    EXPECT_EQ(StoredAz(rig.sys), c.stored) << ::testing::PrintToString(c.read);
  }
}

TEST(PredictionTable, WindowIsFiveEntriesAroundTheNext) {
  Rig rig;
  auto window = [&](int count, int n) {
    rig.sys.prediction_count = count;
    satellite::SelectWindow(rig.sys, n);
    return std::to_string(rig.sys.interp_first) + ".." + std::to_string(rig.sys.interp_last);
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
  auto& sys = rig.sys;
  // 20:00:00 to 20:02:00 every 30 s, azimuth and altitude growing evenly.
  Fill(sys, 20, 30, {100, 103, 106, 109, 112}, 10, 2);
  satellite::SelectWindow(sys, 3);
  sys.time_offset = 0;
  for (double s : {0.0, 7.5, 31.0, 59.9, 100.0, 120.0}) {
    satellite::Interpolate(sys, 20 + s * kSecond);
    EXPECT_NEAR(sys.mount.az.target, 100 + 3 * s / 30, 1e-7) << s;
    EXPECT_NEAR(sys.mount.alt.target, 10 + 2 * s / 30, 1e-7) << s;
  }
  // A curved pass: at each entry's time the entry itself.
  Fill(sys, 20, 30, {100, 110, 130, 170, 200}, 10, 0);
  const double alts[] = {10, 25, 60, 35, 12};
  for (int i = 1; i <= 5; ++i) sys.prediction_table[i].alt = alts[i - 1];
  for (int i = 1; i <= 5; ++i) {
    satellite::Interpolate(sys, sys.prediction_table[i].time);
    EXPECT_NEAR(sys.mount.az.target, sys.prediction_table[i].az, 1e-9) << i;
    EXPECT_NEAR(sys.mount.alt.target, alts[i - 1], 1e-9) << i;
  }
  // The time offset moves the pass: 5 s late, the position of 5 s earlier.
  Fill(sys, 20, 30, {100, 103, 106, 109, 112}, 10, 2);
  sys.time_offset = 5 * kSecond;
  satellite::Interpolate(sys, 20 + 35 * kSecond);
  EXPECT_NEAR(sys.mount.az.target, 103, 1e-7);
}

TEST(PredictionTable, InterpolationAcrossNorthStaysNear360) {
  Rig rig;
  auto& sys = rig.sys;
  Fill(sys, 21, 10, {355, 357, 359, 1, 3});
  EXPECT_EQ(sys.prediction_table[4].az, 361);
  satellite::SelectWindow(sys, 4);
  satellite::Interpolate(sys, 21 + 25 * kSecond);  // between 359 and 1
  EXPECT_NEAR(sys.mount.az.target, 360, 1e-7);
}

// A pass from 23:58 to 00:06 is stored on one scale and interpolates smoothly through
// midnight.
TEST(PredictionTable, PassThroughMidnightIsOneContinuousScale) {
  Rig rig;
  auto& sys = rig.sys;
  satellite::ClearPredictions(sys);
  const double minute = 1.0 / 60;
  for (int i = 0; i <= 8; ++i) {
    double tod = std::fmod(23 + (58 + i) * minute, 24.0);
    ASSERT_EQ(satellite::AppendPrediction(sys, tod, 100 + i, 30 + i, ""), Appended::kStored);
  }
  for (int i = 1; i <= 9; ++i) EXPECT_NEAR(sys.prediction_table[i].time, 23 + (57 + i) * minute, 1e-12) << i;
  satellite::SelectWindow(sys, 4);  // 00:01 is next
  satellite::Interpolate(sys, 24 + 30 * kSecond);
  EXPECT_NEAR(sys.mount.az.target, 102.5, 1e-7);
  EXPECT_NEAR(sys.mount.alt.target, 32.5, 1e-7);
}

TEST(PredictionTable, RepeatsAndEntriesBeyondTheTableAreLeftOut) {
  Rig rig;
  auto& sys = rig.sys;
  satellite::ClearPredictions(sys);
  EXPECT_EQ(satellite::AppendPrediction(sys, 20, 10, 30, "a"), Appended::kStored);
  EXPECT_EQ(satellite::AppendPrediction(sys, 20, 350, 31, "b"), Appended::kRepeatedTime);
  EXPECT_EQ(satellite::AppendPrediction(sys, 20.01, 12, 32, "c"), Appended::kStored);
  EXPECT_EQ(sys.prediction_table[2].az, 12) << "the repeat left out takes no part in the North rule";
  EXPECT_EQ(satellite::AppendPrediction(sys, 20.02, NAN, 32, ""), Appended::kNotFinite);
  EXPECT_EQ(sys.prediction_count, 2);
  for (int i = 3; i <= 100; ++i) ASSERT_EQ(satellite::AppendPrediction(sys, 20 + i * 0.01, 12, 30, ""), Appended::kStored);
  EXPECT_EQ(satellite::AppendPrediction(sys, 22, 12, 30, ""), Appended::kTableFull);
  EXPECT_EQ(sys.prediction_count, 100);
  EXPECT_EQ(satellite::AppendPrediction(sys, 20, 1, 1, std::string(30, 'x')), Appended::kTableFull);

  satellite::ClearPredictions(sys);
  satellite::AppendPrediction(sys, 20, 1, 1, std::string(30, 'x'));
  EXPECT_EQ(sys.prediction_table[1].info, std::string(20, 'x'));
}

// Two entries at one time would make the polynomial divide by zero; a table laid down
// by hand that has them leaves the targets as they were.
TEST(PredictionTable, InterpolationNeverGivesInfOrNan) {
  Rig rig;
  auto& sys = rig.sys;
  Fill(sys, 20, 30, {100, 103, 106, 109, 112});
  sys.prediction_table[3].time = sys.prediction_table[2].time;
  sys.mount.az.target = 42;
  sys.mount.alt.target = 24;
  satellite::SelectWindow(sys, 3);
  satellite::Interpolate(sys, 20.01);
  EXPECT_EQ(sys.mount.az.target, 42);
  EXPECT_EQ(sys.mount.alt.target, 24);
}

}  // namespace
}  // namespace altaz
