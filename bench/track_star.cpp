// The centred tracking pass on a star, as the tracking run makes it between its key
// tests: the object worked out for the present moment (precession, the sky clock with
// sidereal time, RA/Dec to Alt/Az), the target with the centring offsets brought within
// half a turn of the mount, the tracking step, and the three panel refreshes (Date &
// Times, Alt/Az, RA/DEC from the mount's position). Real clock, simulated port; the
// panels go to the cell grid only, nothing reaches a terminal. Passes in which the star
// had moved a whole step make that step at the track delay and are counted apart; the
// goal is a p99 under 1 ms for the passes with no step due.

#include "astro/coordinates.h"
#include "astro/sky_clock.h"
#include "bench_support.h"
#include "drive/azimuth.h"
#include "drive/track_step.h"
#include "screen/screen.h"

namespace {

using altaz::bench::BenchRig;

constexpr double kRunSeconds = 3.0;

}  // namespace

int main() {
  BenchRig rig(false);
  auto& sys = rig.sys;
  auto& clock = *rig.clock;
  sys.site = {"Greenwich", 0, 0.0, 51.4778};
  // A star of the present date near the meridian, 30 degrees up from the South.
  altaz::astro::UpdateClock(sys);
  auto& o = sys.object;
  o.epoch = 2000;
  o.epoch_now = sys.clock.year + sys.clock.day_of_year / 365.25;
  const double ra_hours = sys.clock.lst;
  o.ra_h = static_cast<int>(ra_hours);
  o.ra_m = static_cast<int>((ra_hours - o.ra_h) * 60);
  o.ra_s = 0;
  o.dec_sign = " -";
  o.dec_d = 8;
  o.dec_m = 31;
  o.dec_s = 0;
  altaz::screen::RedrawScreen(sys);
  altaz::astro::TargetFromObject(sys);
  auto& m = sys.mount;
  m.alt.position = sys.sky.altitude;
  m.az.position = sys.sky.azimuth;
  m.alt.ref = m.alt.position;
  m.az.ref = m.az.position;
  m.alt.steps_done = m.az.steps_done = 0;
  const double alt_offset = -3 * sys.drive.alt.step_angle, az_offset = sys.drive.az.step_angle;
  m.alt.target = sys.sky.altitude + alt_offset;
  m.az.target = sys.sky.azimuth + az_offset;
  altaz::drive::TrackStep(sys);  // the offsets' own steps, before the timing starts

  std::vector<double> idle_us;
  long passes = 0, stepping = 0;
  const std::int64_t t0 = clock.MonotonicNanos();
  for (;;) {
    const std::int64_t start = clock.MonotonicNanos();
    if (start - t0 > static_cast<std::int64_t>(kRunSeconds * 1e9)) break;
    const std::size_t writes = rig.port.times.size();
    altaz::astro::TargetFromObject(sys);
    m.alt.target = sys.sky.altitude + alt_offset;
    m.az.target = altaz::drive::ShortWayAzimuth(m.az.position, sys.sky.azimuth + az_offset);
    altaz::drive::TrackStep(sys);
    altaz::screen::ShowTimes(sys);
    altaz::screen::ShowAltAz(sys);
    altaz::screen::ShowRaDec(sys);
    const std::int64_t end = clock.MonotonicNanos();
    ++passes;
    if (rig.port.times.size() != writes) {
      ++stepping;
      continue;
    }
    idle_us.push_back(static_cast<double>(end - start) / 1000.0);
  }
  const double seconds = static_cast<double>(clock.MonotonicNanos() - t0) * 1e-9;
  std::printf("track_star: the centred tracking pass on a star, panels to the cell grid only\n");
  std::printf("  passes                      %ld in %.1f s: %.0f passes per second\n", passes, seconds,
              static_cast<double>(passes) / seconds);
  std::printf("  passes with a step due      %ld (each waits the track delay of its steps)\n", stepping);
  std::printf("  pass time, no step due      median %.1f us, p99 %.1f us, max %.1f us  (goal: p99 under 1000 us)\n",
              altaz::bench::Quantile(idle_us, 0.5), altaz::bench::Quantile(idle_us, 0.99),
              altaz::bench::Max(idle_us));
  std::printf("  motors vs count             altitude %ld / %d steps, azimuth %ld / %d, lost %ld\n",
              rig.mount.high().position, static_cast<int>(m.alt.steps_done), rig.mount.low().position,
              static_cast<int>(m.az.steps_done), rig.mount.low().lost_steps + rig.mount.high().lost_steps);
  return altaz::bench::Quantile(idle_us, 0.99) < 1000 ? 0 : 1;
}
