// The pointing model against the simulator's crooked mount: the forward formulas agree,
// the inverse solves them, and fits from one, two, three and six syncs point the optics
// at their targets, beside Taki's three-star matrix method on the same syncs.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <vector>

#include "astro/pointing_model.h"
#include "platform/sim_mechanics.h"

namespace altaz {
namespace {

constexpr double kRad = M_PI / 180;
constexpr double kStep = 0.01;  // degrees: the mount moves in whole steps of this

// The goal's crooked mount.
const platform::MountMechanics kCrooked{.tilt = 1.2, .tilt_toward = 70, .cone = 0.25, .alt_index = 0.6,
                                        .az_index = -1.1};

double Quantised(double deg) { return std::round(deg / kStep) * kStep; }

using Vec3 = std::array<double, 3>;
Vec3 UnitOf(double alt, double az) {
  return {std::cos(alt * kRad) * std::cos(az * kRad), std::cos(alt * kRad) * std::sin(az * kRad), std::sin(alt * kRad)};
}
double Apart(double alt1, double az1, double alt2, double az2) {
  const Vec3 a = UnitOf(alt1, az1), b = UnitOf(alt2, az2);
  const double dot = a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
  const Vec3 c{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
  return std::atan2(std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]), dot) / kRad;
}

// A sync on the star the crooked optics show with the mount at these (whole-step) angles.
AlignmentPoint SyncAt(const platform::MountMechanics& m, double mount_alt, double mount_az) {
  AlignmentPoint p;
  p.mount_alt = Quantised(mount_alt);
  p.mount_az = Quantised(mount_az);
  const auto sky = platform::OpticsPointing(m, p.mount_alt, p.mount_az);
  p.true_alt = sky.alt;
  p.true_az = sky.az;
  return p;
}

// Taki's method: the matrix T that takes the mount's direction cosines to the sky's,
// T = [l1 l2 l3] [L1 L2 L3]^-1 from three syncs; a goto aims the mount at T^-1 l.
struct Taki {
  using M3 = std::array<Vec3, 3>;  // rows
  static M3 Inverse(const M3& a) {
    const double det = a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
                       a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
                       a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
    M3 r;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        const int i1 = (j + 1) % 3, i2 = (j + 2) % 3, j1 = (i + 1) % 3, j2 = (i + 2) % 3;
        r[i][j] = (a[i1][j1] * a[i2][j2] - a[i1][j2] * a[i2][j1]) / det;
      }
    return r;
  }
  static M3 Columns(const Vec3& a, const Vec3& b, const Vec3& c) {
    return {{{a[0], b[0], c[0]}, {a[1], b[1], c[1]}, {a[2], b[2], c[2]}}};
  }
  static M3 Product(const M3& a, const M3& b) {
    M3 r{};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        for (int k = 0; k < 3; ++k) r[i][j] += a[i][k] * b[k][j];
    return r;
  }
  static Vec3 UnitCross(const Vec3& a, const Vec3& b) {
    const Vec3 c{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    const double n = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
    return {c[0] / n, c[1] / n, c[2] / n};
  }
  // From three syncs, or from two with the unit cross product of their directions as the
  // third (Taki's two-star form).
  explicit Taki(const std::vector<AlignmentPoint>& p) {
    const Vec3 s0 = UnitOf(p[0].true_alt, p[0].true_az), s1 = UnitOf(p[1].true_alt, p[1].true_az);
    const Vec3 m0 = UnitOf(p[0].mount_alt, p[0].mount_az), m1 = UnitOf(p[1].mount_alt, p[1].mount_az);
    const Vec3 s2 = p.size() > 2 ? UnitOf(p[2].true_alt, p[2].true_az) : UnitCross(s0, s1);
    const Vec3 m2 = p.size() > 2 ? UnitOf(p[2].mount_alt, p[2].mount_az) : UnitCross(m0, m1);
    sky_to_mount = Inverse(Product(Columns(s0, s1, s2), Inverse(Columns(m0, m1, m2))));
  }
  astro::AltAz Mount(double alt, double az) const {
    const Vec3 l = UnitOf(alt, az);
    Vec3 m{};
    for (int i = 0; i < 3; ++i)
      for (int k = 0; k < 3; ++k) m[i] += sky_to_mount[i][k] * l[k];
    const double n = std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]);
    return {std::asin(m[2] / n) / kRad, std::atan2(m[1], m[0]) / kRad};
  }
  M3 sky_to_mount;
};

// The worst error of gotos to a grid of targets between altitude 20 and 70, all round,
// with the mount on whole steps: where the crooked optics then truly point.
template <typename Aim>
double WorstGoto(const platform::MountMechanics& m, Aim aim) {
  double worst = 0;
  for (double alt = 20; alt <= 70; alt += 5)
    for (double az = 0; az < 360; az += 15) {
      const astro::AltAz mount = aim(alt, az);
      const auto sky = platform::OpticsPointing(m, Quantised(mount.alt), Quantised(mount.az));
      worst = std::max(worst, Apart(alt, az, sky.alt, sky.az));
    }
  return worst;
}

TEST(PointingModel, TheFormsAgreeWithTheSimulatorAndTheInverseSolvesThem) {
  // The simulator's mechanics as the model's terms: the same place to rounding.
  const ModelTerms t{.alt_index = 0.6, .az_index = -1.1, .tilt_north = 1.2 * std::cos(70 * kRad),
                     .tilt_east = 1.2 * std::sin(70 * kRad), .cone = 0.25, .axis_skew = 0};
  EXPECT_NEAR(astro::TiltAmount(t), 1.2, 1e-12);
  EXPECT_NEAR(astro::TiltToward(t), 70, 1e-12);
  const ModelTerms skewed{.alt_index = -2, .az_index = 178, .tilt_north = -0.7, .tilt_east = 0.4, .cone = -0.5,
                          .axis_skew = 0.3};
  for (double alt = -10; alt <= 88; alt += 7)
    for (double az = -400; az < 800; az += 37) {
      const auto want = platform::OpticsPointing(kCrooked, alt, az);
      const auto got = astro::SkyFromMount(t, alt, az);
      ASSERT_NEAR(Apart(want.alt, want.az, got.alt, got.az), 0, 1e-9) << alt << " " << az;
      EXPECT_NEAR(got.az, az - 1.1, 180) << "in the turn of the counted azimuth";
      for (const ModelTerms& terms : {t, skewed}) {
        const auto sky = astro::SkyFromMount(terms, alt, az);
        const auto back = astro::MountFromSky(terms, sky.alt, sky.az);
        EXPECT_NEAR(back.alt, alt, 1e-6);
        EXPECT_NEAR(back.az, az, 1e-6) << "the same turn";
      }
    }
  // At the zenith itself the inverse still lands on it.
  const auto up = astro::MountFromSky(skewed, 90, 123);
  const auto there = astro::SkyFromMount(skewed, up.alt, up.az);
  EXPECT_NEAR(Apart(90, 0, there.alt, there.az), 0, 1e-6);
  // No terms: the angles pass through unchanged, bit for bit.
  const auto same = astro::SkyFromMount({}, 12.345678901, -723.25);
  EXPECT_EQ(same.alt, 12.345678901);
  EXPECT_EQ(same.az, -723.25);
  EXPECT_EQ(astro::MountFromSky({}, 45.1, 400.2).az, 400.2);
}

TEST(PointingModel, GotosAfterOneTwoThreeAndSixSyncsBesideTaki) {
  // Syncs spread in azimuth at middle altitudes, as an observer takes them.
  const std::vector<std::array<double, 2>> at = {{35, 20}, {50, 140}, {40, 260}, {65, 80}, {25, 200}, {55, 320}};
  std::vector<AlignmentPoint> points;
  std::printf("syncs  model worst (deg)  Taki worst (deg)  nearest-3 Taki (deg)  terms\n");
  for (std::size_t n = 1; n <= at.size(); ++n) {
    points.push_back(SyncAt(kCrooked, at[n - 1][0], at[n - 1][1]));
    const ModelTerms terms = astro::FitModel(points);
    const double ours = WorstGoto(kCrooked, [&](double alt, double az) { return astro::MountFromSky(terms, alt, az); });
    // Taki's matrix from the first two or three syncs; from more, also per target from
    // the three syncs nearest it (as the alignment subsystems' nearest triangle does).
    double taki = NAN, nearest_taki = NAN;
    if (n >= 2) {
      const Taki matrix(std::vector<AlignmentPoint>(points.begin(), points.begin() + std::min<std::size_t>(n, 3)));
      taki = WorstGoto(kCrooked, [&](double alt, double az) { return matrix.Mount(alt, az); });
    }
    if (n > 3) {
      nearest_taki = WorstGoto(kCrooked, [&](double alt, double az) {
        std::vector<AlignmentPoint> nearest = points;
        std::sort(nearest.begin(), nearest.end(), [&](const AlignmentPoint& a, const AlignmentPoint& b) {
          return Apart(alt, az, a.true_alt, a.true_az) < Apart(alt, az, b.true_alt, b.true_az);
        });
        nearest.resize(3);
        return Taki(nearest).Mount(alt, az);
      });
    }
    std::printf("%5zu  %17.4f  %16.4f  %19.4f  %d\n", n, ours, taki, nearest_taki, astro::FittedTermCount(points));
    switch (n) {
      case 1:
        // One offset: right at the star, degrees off elsewhere.
        EXPECT_GT(ours, 1.0);
        EXPECT_LT(ours, 4.0);
        EXPECT_EQ(astro::FittedTermCount(points), 2);
        break;
      case 2:
        EXPECT_EQ(astro::FittedTermCount(points), 4);
        EXPECT_LT(ours, 1.0) << "the tilt takes most of it";
        EXPECT_LT(ours, taki) << "better than the two-star matrix";
        break;
      case 3:
        EXPECT_EQ(astro::FittedTermCount(points), 5);
        EXPECT_LT(ours, 0.03) << "within three steps";
        EXPECT_LT(ours, taki) << "better than the matrix";
        break;
      default:
        EXPECT_LT(ours, 0.03);
        EXPECT_LT(ours, taki) << "better than the matrix";
        EXPECT_LT(ours, nearest_taki) << "better than the nearest triangle's matrix";
    }
    // Each point is where the model puts it, to its step.
    if (n >= 3) {
      for (const auto& p : points) EXPECT_LT(astro::PointResidual(terms, p), kStep);
    }
  }
  const ModelTerms six = astro::FitModel(points);
  EXPECT_NEAR(six.alt_index, 0.6, 0.01);
  EXPECT_NEAR(six.cone, 0.25, 0.01);
  EXPECT_NEAR(astro::TiltAmount(six), 1.2, 0.01);
  EXPECT_NEAR(astro::TiltToward(six), 70, 0.5);
  EXPECT_NEAR(six.axis_skew, 0, 0.01);
}

TEST(PointingModel, FiveSpreadPointsFitTheAxisSkew) {
  const ModelTerms truth{.alt_index = 0.3, .az_index = 2, .tilt_north = 0.5, .tilt_east = -0.2, .cone = 0.1,
                         .axis_skew = 0.4};
  std::vector<AlignmentPoint> points;
  for (const auto& [alt, az] : std::vector<std::array<double, 2>>{{20, 0}, {70, 90}, {40, 170}, {60, 250}, {30, 300}}) {
    AlignmentPoint p;
    p.mount_alt = alt;
    p.mount_az = az;
    const auto sky = astro::SkyFromMount(truth, alt, az);
    p.true_alt = sky.alt;
    p.true_az = sky.az;
    points.push_back(p);
  }
  EXPECT_EQ(astro::FittedTermCount(points), 6);
  const ModelTerms fit = astro::FitModel(points);
  EXPECT_NEAR(fit.axis_skew, 0.4, 1e-3);
  EXPECT_NEAR(fit.cone, 0.1, 1e-3);
  EXPECT_NEAR(fit.az_index, 2, 1e-3);
}

TEST(PointingModel, NearAndZenithPointsNeitherAddTermsNorMakeTheFitSingular) {
  struct Case {
    const char* what;
    std::vector<std::array<double, 2>> at;  // mount alt, az
    int terms;
  } const cases[] = {
      {"one star synced twice", {{40, 100}, {40, 100}}, 2},
      {"two stars a degree apart", {{40, 100}, {40.5, 101}}, 2},
      {"three stars within a few degrees", {{40, 100}, {41, 101}, {42, 99}}, 2},
      {"two apart and one beside the first", {{40, 100}, {40.5, 100.5}, {45, 220}}, 4},
      {"a star at the zenith and one elsewhere", {{90, 10}, {40, 200}}, 2},
      {"three spread, one at the zenith", {{30, 0}, {45, 120}, {90, 0}}, 4},
  };
  for (const auto& c : cases) {
    std::vector<AlignmentPoint> points;
    for (const auto& [alt, az] : c.at) points.push_back(SyncAt(kCrooked, alt, az));
    EXPECT_EQ(astro::FittedTermCount(points), c.terms) << c.what;
    const ModelTerms t = astro::FitModel(points);
    for (double v : {t.alt_index, t.az_index, t.tilt_north, t.tilt_east, t.cone, t.axis_skew}) {
      EXPECT_TRUE(std::isfinite(v)) << c.what;
      EXPECT_LT(std::fabs(v), 5) << c.what;
    }
    // Still close at the points away from the zenith.
    for (const auto& p : points) {
      if (p.true_alt < 80) {
        EXPECT_LT(astro::PointResidual(t, p), 0.5) << c.what;
      }
    }
  }
}

}  // namespace
}  // namespace altaz
