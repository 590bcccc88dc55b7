// The pointing model's screen: the points with their residuals, the terms in arcminutes,
// deleting a point and clearing them all, each kept in ALIGN.DAT.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "astro/pointing_model.h"
#include "core/alignment_file.h"
#include "core/number_text.h"
#include "pointing/alignment_screen.h"
#include "screen/screen.h"
#include "support/harness.h"

namespace altaz {
namespace {

using testing::Rig;

// Six points a mount with these terms gives, synced on 4 January at 21:05:00 and on.
const ModelTerms kTerms{.alt_index = 0.6, .az_index = -1.1, .tilt_north = 0.41, .tilt_east = 1.13, .cone = 0.25,
                        .axis_skew = 0.1};

void LayDownPoints(System& sys) {
  const double at[][2] = {{35, 20}, {50, 140}, {40, 260}, {65, 80}, {25, 200}, {55, 320}};
  int minute = 5;
  for (const auto& [alt, az] : at) {
    AlignmentPoint p{4, 1, 2027, 21, minute++, 0};
    p.mount_alt = alt;
    p.mount_az = az;
    const auto sky = astro::SkyFromMount(kTerms, alt, az);
    p.true_alt = sky.alt;
    p.true_az = sky.az;
    sys.pointing_model.points.push_back(p);
  }
  sys.pointing_model.terms = astro::FitModel(sys.pointing_model.points);
}

TEST(PointingModelScreen, ListsThePointsAndTermsThenDeletesAndClears) {
  Rig rig;
  rig.WriteDataFiles();
  rig.PrepareDrive();
  LayDownPoints(rig.sys);
  screen::RedrawScreen(rig.sys);
  const auto& points = rig.sys.pointing_model.points;
  rig.fake.terminal.Type("\x1b");
  pointing::ShowPointingModel(rig.sys);
  EXPECT_EQ(rig.sys.key, 0) << "back in the menu, not out of it";
  std::vector<std::string> want = {"Pointing model (alignment stars)", std::string(32, '~'),
                                   " #  Date  Time      Alt.     Az.    Residual"};
  for (std::size_t i = 0; i < points.size(); ++i)
    want.push_back(core::FormatInteger(static_cast<long>(i + 1), 2) + "  04-01 21:" + (i < 5 ? "0" : "") + std::to_string(5 + i) + ":00" +
                   core::FormatFixed(points[i].true_alt, 7, 2) + core::FormatFixed(points[i].true_az, 8, 2) +
                   "     0.00'");
  for (const char* line : {"", "Terms fitted: 6 of 6", "Alt index  +36.0'     Az index   -66.0'",
                           "Tilt N     +24.6'     Tilt E     +67.8'", "Cone       +15.0'     Axis skew   +6.0'",
                           "RMS         0.00'", "", "D = Delete a point, C = Clear all, Esc = Back"})
    want.push_back(line);
  EXPECT_EQ(rig.Rows(2, 2 + static_cast<int>(want.size()) - 1, 3, 53), want) << rig.Screen();

  // Delete the second: five points, five terms, kept in the file; a bad number is refused.
  rig.fake.terminal.Type("D9\rDx\rD2\r\x1b");
  pointing::ShowPointingModel(rig.sys);
  EXPECT_EQ(rig.fake.tone.tones.size(), 2u) << "9 and x refused with the beep";
  ASSERT_EQ(points.size(), 5u);
  EXPECT_EQ(points[1].minute, 7) << "the second is gone";
  EXPECT_EQ(astro::FittedTermCount(points), 6);
  System again(rig.fake.platform);
  core::LoadAlignment(again);
  EXPECT_EQ(again.pointing_model.points.size(), 5u);
  EXPECT_EQ(rig.Text(3 + 1 + 5 + 2, 3, 53), "Terms fitted: 6 of 6");

  // Clear: a no keeps them, a yes clears them and the file.
  rig.fake.terminal.Type("Cn");
  rig.fake.terminal.Type("Cy\x1b");
  pointing::ShowPointingModel(rig.sys);
  EXPECT_TRUE(points.empty());
  core::LoadAlignment(again);
  EXPECT_TRUE(again.pointing_model.points.empty());
  EXPECT_EQ(rig.Text(4, 3, 53), "No alignment points: the mount's angles are taken");
  EXPECT_EQ(astro::TruePosition(rig.sys).alt, rig.sys.mount.alt.position) << "the identity again";
  EXPECT_EQ(rig.Text(19, 58, 78), "Altitude = " + core::FormatFixed(rig.sys.mount.alt.position, 8, 2) + "\u00b0")
      << "the panel follows the model at once: " << rig.Screen();
}

}  // namespace
}  // namespace altaz
