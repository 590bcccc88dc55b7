#include "astro/pointing_model.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "core/alignment_file.h"

namespace altaz::astro {

namespace {

constexpr double kRad = std::numbers::pi / 180.0;
constexpr int kTerms = 6;
using Terms = std::array<double, kTerms>;  // in the order of ModelTerms

// The prior's spread for the terms beyond the index, degrees: so weak that it moves no
// term the points determine, there only so that the normal equations are never singular.
constexpr double kPriorDeg = 1000.0;
// No mount is built further off square than this: a fit beyond it (points that do not
// belong together) is held at it.
constexpr double kLargestShapeDeg = 10.0;
// Points above this altitude count less: their azimuth says little.
constexpr double kHighAltitudeDeg = 80.0;
// The inverse stops when a Newton step is below this, degrees.
constexpr double kSolveToleranceDeg = 1e-7;
constexpr int kMaxSolveSteps = 20;
constexpr int kMaxFitSteps = 30;

ModelTerms AsTerms(const Terms& p) { return {p[0], p[1], p[2], p[3], p[4], p[5]}; }

bool IsIdentity(const ModelTerms& t) {
  return t.alt_index == 0 && t.az_index == 0 && t.tilt_north == 0 && t.tilt_east == 0 && t.cone == 0 &&
         t.axis_skew == 0;
}

double Wrap180(double deg) { return deg - 360.0 * std::round(deg / 360.0); }

struct Vec {
  double n, e, u;
};

Vec UnitOf(double alt, double az) {
  const double ca = std::cos(alt * kRad);
  return {ca * std::cos(az * kRad), ca * std::sin(az * kRad), std::sin(alt * kRad)};
}

// The optics' direction in (north, east, up) for the mount angles.
Vec Direction(const ModelTerms& t, double mount_alt, double mount_az) {
  const double e = (mount_alt + t.alt_index) * kRad, a = (mount_az + t.az_index) * kRad;
  const double c = t.cone * kRad, s = t.axis_skew * kRad;
  const double w0 = std::cos(c) * std::cos(e), w1 = std::sin(c), w2 = std::cos(c) * std::sin(e);
  const double r1 = w1 * std::cos(s) - w2 * std::sin(s), r2 = w1 * std::sin(s) + w2 * std::cos(s);
  const Vec u{w0 * std::cos(a) - r1 * std::sin(a), w0 * std::sin(a) + r1 * std::cos(a), r2};
  const double kn = -t.tilt_east * kRad, ke = t.tilt_north * kRad;
  const double tilt = std::hypot(kn, ke);
  if (tilt == 0) return u;
  const double xn = kn / tilt, xe = ke / tilt;  // the unit axis; its up part is 0
  const double ct = std::cos(tilt), st = std::sin(tilt);
  const Vec kxu{xe * u.u, -xn * u.u, xn * u.e - xe * u.n};
  const double ku = xn * u.n + xe * u.e;
  return {u.n * ct + kxu.n * st + xn * ku * (1 - ct), u.e * ct + kxu.e * st + xe * ku * (1 - ct), u.u * ct + kxu.u * st};
}

AltAz PlaceOf(const Vec& v, double near_az) {
  const double alt = std::asin(std::clamp(v.u, -1.0, 1.0)) / kRad;
  const double az = std::atan2(v.e, v.n) / kRad;
  return {alt, near_az + Wrap180(az - near_az)};
}

// Solves the n x n system a x = b (row-major a) by elimination with partial pivoting;
// false when a pivot vanishes.
bool Solve(std::vector<double>& a, std::vector<double>& b, int n) {
  for (int col = 0; col < n; ++col) {
    int pivot = col;
    for (int r = col + 1; r < n; ++r)
      if (std::fabs(a[r * n + col]) > std::fabs(a[pivot * n + col])) pivot = r;
    if (!(std::fabs(a[pivot * n + col]) > 1e-300)) return false;
    if (pivot != col) {
      for (int c = 0; c < n; ++c) std::swap(a[col * n + c], a[pivot * n + c]);
      std::swap(b[col], b[pivot]);
    }
    for (int r = col + 1; r < n; ++r) {
      const double f = a[r * n + col] / a[col * n + col];
      for (int c = col; c < n; ++c) a[r * n + c] -= f * a[col * n + c];
      b[r] -= f * b[col];
    }
  }
  for (int r = n - 1; r >= 0; --r) {
    double s = b[r];
    for (int c = r + 1; c < n; ++c) s -= a[r * n + c] * b[c];
    b[r] = s / a[r * n + r];
  }
  return true;
}

double AngleBetween(double alt1, double az1, double alt2, double az2) {
  const Vec a = UnitOf(alt1, az1), b = UnitOf(alt2, az2);
  const double cross = std::sqrt(std::pow(a.e * b.u - a.u * b.e, 2) + std::pow(a.u * b.n - a.n * b.u, 2) +
                                 std::pow(a.n * b.e - a.e * b.n, 2));
  return std::atan2(cross, a.n * b.n + a.e * b.e + a.u * b.u) / kRad;
}

// Each point's weight: shared with the points within kNearPointDeg of it, less near the
// zenith.
std::vector<double> Weights(const std::vector<AlignmentPoint>& points) {
  std::vector<double> w(points.size());
  for (std::size_t i = 0; i < points.size(); ++i) {
    int near = 1;
    for (std::size_t j = 0; j < points.size(); ++j)
      if (j != i && AngleBetween(points[i].true_alt, points[i].true_az, points[j].true_alt, points[j].true_az) <
                        kNearPointDeg)
        ++near;
    const double high = std::cos(points[i].true_alt * kRad) / std::cos(kHighAltitudeDeg * kRad);
    w[i] = std::clamp(high, 0.01, 1.0) / near;
  }
  return w;
}

// The point's residual (true minus model) in altitude and in azimuth times the cosine of
// the altitude, degrees.
std::array<double, 2> ResidualOf(const ModelTerms& t, const AlignmentPoint& p) {
  const AltAz m = SkyFromMount(t, p.mount_alt, p.mount_az);
  return {p.true_alt - m.alt, Wrap180(p.true_az - m.az) * std::cos(p.true_alt * kRad)};
}

}  // namespace

AltAz SkyFromMount(const ModelTerms& terms, double mount_alt, double mount_az) {
  if (IsIdentity(terms)) return {mount_alt, mount_az};
  return PlaceOf(Direction(terms, mount_alt, mount_az), mount_az + terms.az_index);
}

AltAz MountFromSky(const ModelTerms& terms, double alt, double az) {
  if (IsIdentity(terms)) return {alt, az};
  // Gauss-Newton on the direction itself, which has no trouble at the zenith where the
  // azimuth has none; the Jacobian by differences, a tiny damping for the pole.
  const Vec want = UnitOf(alt, az);
  double e = alt - terms.alt_index, a = az - terms.az_index;
  constexpr double h = 1e-5;  // degrees
  for (int step = 0; step < kMaxSolveSteps; ++step) {
    const Vec v = Direction(terms, e, a);
    const Vec ve = Direction(terms, e + h, a), va = Direction(terms, e, a + h);
    const double je[3] = {(ve.n - v.n) / h, (ve.e - v.e) / h, (ve.u - v.u) / h};
    const double ja[3] = {(va.n - v.n) / h, (va.e - v.e) / h, (va.u - v.u) / h};
    const double r[3] = {want.n - v.n, want.e - v.e, want.u - v.u};
    const double aa = je[0] * je[0] + je[1] * je[1] + je[2] * je[2] + 1e-12;
    const double ab = je[0] * ja[0] + je[1] * ja[1] + je[2] * ja[2];
    const double bb = ja[0] * ja[0] + ja[1] * ja[1] + ja[2] * ja[2] + 1e-12;
    const double ra = je[0] * r[0] + je[1] * r[1] + je[2] * r[2];
    const double rb = ja[0] * r[0] + ja[1] * r[1] + ja[2] * r[2];
    const double det = aa * bb - ab * ab;
    const double de = (bb * ra - ab * rb) / det, da = (aa * rb - ab * ra) / det;
    e += std::clamp(de, -10.0, 10.0);
    a += std::clamp(da, -10.0, 10.0);
    if (std::fabs(de) < kSolveToleranceDeg && std::fabs(da) < kSolveToleranceDeg) break;
  }
  return {e, a};
}

int FittedTermCount(const std::vector<AlignmentPoint>& points) {
  if (points.empty()) return 0;
  double effective = 0;
  for (double w : Weights(points)) effective += w;
  if (effective > 4.5) return 6;
  if (effective > 2.5) return 5;
  if (effective > 1.5) return 4;
  return 2;
}

ModelTerms FitModel(const std::vector<AlignmentPoint>& points) {
  const int k = FittedTermCount(points);
  if (k == 0) return {};
  const std::vector<double> w = Weights(points);
  // Start from the first point's offsets, the rest square.
  Terms p{};
  p[0] = points[0].true_alt - points[0].mount_alt;
  p[1] = Wrap180(points[0].true_az - points[0].mount_az);
  constexpr double h = 1e-4;  // degrees, the differences' step
  for (int iteration = 0; iteration < kMaxFitSteps; ++iteration) {
    std::vector<double> normal(k * k, 0.0), rhs(k, 0.0);
    for (std::size_t i = 0; i < points.size(); ++i) {
      const auto r = ResidualOf(AsTerms(p), points[i]);
      std::array<std::array<double, 2>, kTerms> d{};
      for (int j = 0; j < k; ++j) {
        Terms up = p, down = p;
        up[j] += h;
        down[j] -= h;
        const auto ru = ResidualOf(AsTerms(up), points[i]), rd = ResidualOf(AsTerms(down), points[i]);
        // The model's change is minus the residual's.
        d[j] = {(rd[0] - ru[0]) / (2 * h), (rd[1] - ru[1]) / (2 * h)};
      }
      for (int a = 0; a < k; ++a) {
        for (int b = 0; b < k; ++b) normal[a * k + b] += w[i] * (d[a][0] * d[b][0] + d[a][1] * d[b][1]);
        rhs[a] += w[i] * (d[a][0] * r[0] + d[a][1] * r[1]);
      }
    }
    for (int j = 0; j < k; ++j) {
      const double prior = j < 2 ? 1e-12 : 1.0 / (kPriorDeg * kPriorDeg);
      normal[j * k + j] += prior;
      rhs[j] -= prior * p[j];
    }
    if (!Solve(normal, rhs, k)) break;
    double largest = 0;
    for (int j = 0; j < k; ++j) {
      p[j] += std::clamp(rhs[j], -10.0, 10.0);
      largest = std::max(largest, std::fabs(rhs[j]));
    }
    if (largest < 1e-10) break;
  }
  for (double& v : p)
    if (!std::isfinite(v)) return {};
  p[0] = Wrap180(p[0]);
  p[1] = Wrap180(p[1]);
  for (int j = 2; j < kTerms; ++j) p[j] = std::clamp(p[j], -kLargestShapeDeg, kLargestShapeDeg);
  return AsTerms(p);
}

double PointResidual(const ModelTerms& terms, const AlignmentPoint& point) {
  const AltAz m = SkyFromMount(terms, point.mount_alt, point.mount_az);
  return AngleBetween(point.true_alt, point.true_az, m.alt, m.az);
}

double ResidualRms(const PointingModel& model) {
  if (model.points.empty()) return 0;
  double sum = 0;
  for (const auto& p : model.points) sum += std::pow(PointResidual(model.terms, p), 2);
  return std::sqrt(sum / static_cast<double>(model.points.size()));
}

double TiltAmount(const ModelTerms& terms) { return std::hypot(terms.tilt_north, terms.tilt_east); }

double TiltToward(const ModelTerms& terms) {
  double az = std::atan2(terms.tilt_east, terms.tilt_north) / kRad;
  if (az < 0) az += 360;
  return az;
}

namespace {
// `az` moved by whole turns into the turn (0..360 counted from a multiple of 360) of `of`.
double InTurnOf(double az, double of) { return az + 360.0 * (std::floor(of / 360.0) - std::floor(az / 360.0)); }
}  // namespace

AltAz TruePosition(const System& sys, double mount_alt, double mount_az) {
  const AltAz p = SkyFromMount(sys.pointing_model.terms, mount_alt, mount_az);
  return {p.alt, InTurnOf(p.az, mount_az)};
}

AltAz TruePosition(const System& sys) { return TruePosition(sys, sys.mount.alt.position, sys.mount.az.position); }

AltAz MountAngles(const System& sys, double alt, double az) {
  const AltAz m = MountFromSky(sys.pointing_model.terms, alt, az);
  return {m.alt, InTurnOf(m.az, az)};
}

void SetMountTarget(System& sys, double alt, double az) {
  const AltAz m = MountAngles(sys, alt, az);
  sys.mount.alt.target = m.alt;
  sys.mount.az.target = m.az;
}

void AddAlignmentPoint(System& sys, double true_alt, double true_az) {
  auto& model = sys.pointing_model;
  if (sys.position_file.doubtful) model.points.clear();
  if (model.points.size() >= core::kMaxAlignmentPoints) model.points.erase(model.points.begin());
  AlignmentPoint p;
  const auto& c = sys.clock;
  p.day = c.day, p.month = c.month, p.year = c.year;
  p.hour = c.hour, p.minute = c.minute, p.second = c.second;
  p.true_alt = true_alt;
  p.true_az = true_az - 360.0 * std::floor(true_az / 360.0);
  p.mount_alt = sys.mount.alt.position;
  p.mount_az = sys.mount.az.position;
  model.points.push_back(p);
  model.terms = FitModel(model.points);
  core::SaveAlignment(sys);
}

void DeleteAlignmentPoint(System& sys, std::size_t index) {
  auto& model = sys.pointing_model;
  if (index >= model.points.size()) return;
  model.points.erase(model.points.begin() + static_cast<std::ptrdiff_t>(index));
  model.terms = FitModel(model.points);
  core::SaveAlignment(sys);
}

void ClearAlignment(System& sys) {
  sys.pointing_model = {};
  core::SaveAlignment(sys);
}

}  // namespace altaz::astro
