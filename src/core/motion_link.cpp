/*
 * Passes mount state and requests between the side that moves the mount and the side that watches
 * and commands it, without locks. Position, target and path each have a sequence number that is
 * odd during a write and even after it; a reader copies the values and keeps them only if the
 * number was even and has not changed. Each such number has to have a single writer at a time,
 * since it is raised by a plain load and store. Manual directions pack a change count and the
 * direction into one word instead. TrackPath holds the timed points that AskPath and TakePath
 * carry.
 */
#include "core/motion_link.h"

#include <algorithm>
#include <cmath>

namespace altaz::core {

namespace {
constexpr auto kRelaxed = std::memory_order_relaxed;
}  // namespace

void MotionLink::Store(const MountState& m) {
  const std::uint64_t s = sequence_.load(kRelaxed);
  // The odd number goes out first, and the fence keeps the values below from being seen without
  // it. With 6 before the write, readers meet 7 during it and 8 after it.
  sequence_.store(s + 1, kRelaxed);
  std::atomic_thread_fence(std::memory_order_release);
  alt_.store(m.alt.position, kRelaxed);
  az_.store(m.az.position, kRelaxed);
  alt_to_go_.store(m.alt.steps_to_go, kRelaxed);
  az_to_go_.store(m.az.steps_to_go, kRelaxed);
  alt_phase_.store(m.alt.phase, kRelaxed);
  az_phase_.store(m.az.phase, kRelaxed);
  last_write_ns_.store(m.last_write_ns, kRelaxed);
  sequence_.store(s + 2, std::memory_order_release);
}

void MotionLink::Begin(const MountState& m, MotionActivity activity) {
  steps_.store(0, kRelaxed);
  activity_.store(static_cast<int>(activity), kRelaxed);
  Store(m);
}

void MotionLink::Publish(const MountState& m) {
  // Steps and activity are stored outside the numbered section, so a snapshot may pair them with a
  // position one write older or newer.
  steps_.store(steps_.load(kRelaxed) + 1, kRelaxed);
  Store(m);
}

// The step count is left standing, so it can still be read after the move until the next Begin.
void MotionLink::End(const MountState& m) {
  activity_.store(static_cast<int>(MotionActivity::kIdle), kRelaxed);
  Store(m);
}

MotionSnapshot MotionLink::Read() const {
  MotionSnapshot s;
  for (;;) {
    const std::uint64_t before = sequence_.load(std::memory_order_acquire);
    if (before % 2 == 0) {
      s.alt = alt_.load(kRelaxed);
      s.az = az_.load(kRelaxed);
      s.alt_to_go = alt_to_go_.load(kRelaxed);
      s.az_to_go = az_to_go_.load(kRelaxed);
      s.alt_phase = alt_phase_.load(kRelaxed);
      s.az_phase = az_phase_.load(kRelaxed);
      s.last_write_ns = last_write_ns_.load(kRelaxed);
      s.steps = steps_.load(kRelaxed);
      s.activity = static_cast<MotionActivity>(activity_.load(kRelaxed));
      s.alt_lost = alt_lost_.load(kRelaxed);
      s.az_lost = az_lost_.load(kRelaxed);
      // Keeps the loads above from slipping past the second look at the sequence. If that look
      // finds 10 where 8 was read before, the copy may be mixed and is taken again.
      std::atomic_thread_fence(std::memory_order_acquire);
      if (sequence_.load(kRelaxed) == before) return s;
    }
  }
}

// The first reason stands: the exchange succeeds only while stop_ is 0, so later asks change
// nothing until Clear.
void MotionLink::AskStop(StopAsk why) {
  int none = 0;
  stop_.compare_exchange_strong(none, static_cast<int>(why), std::memory_order_acq_rel);
}

void MotionLink::AskTarget(double alt, double az) {
  const std::uint64_t s = target_sequence_.load(kRelaxed);
  target_sequence_.store(s + 1, kRelaxed);
  std::atomic_thread_fence(std::memory_order_release);
  target_alt_.store(alt, kRelaxed);
  target_az_.store(az, kRelaxed);
  target_sequence_.store(s + 2, std::memory_order_release);
}

// Gives the newest target once; one replaced before it was taken is never seen. When it returns
// false, alt and az are untouched.
bool MotionLink::TakeTarget(double& alt, double& az) {
  for (;;) {
    const std::uint64_t before = target_sequence_.load(std::memory_order_acquire);
    if (before == target_taken_) return false;
    if (before % 2 == 0) {
      alt = target_alt_.load(kRelaxed);
      az = target_az_.load(kRelaxed);
      std::atomic_thread_fence(std::memory_order_acquire);
      if (target_sequence_.load(kRelaxed) == before) {
        target_taken_ = before;
        return true;
      }
    }
  }
}

void MotionLink::PublishLost(long alt, long az) {
  alt_lost_.store(alt, kRelaxed);
  az_lost_.store(az, kRelaxed);
}

void MotionLink::AskPath(const TrackPath& path) {
  const std::uint64_t s = path_sequence_.load(kRelaxed);
  path_sequence_.store(s + 1, kRelaxed);
  std::atomic_thread_fence(std::memory_order_release);
  path_count_.store(path.count, kRelaxed);
  for (int i = 0; i < path.count; ++i) {
    path_t_[i].store(path.points[i].t_ns, kRelaxed);
    path_alt_[i].store(path.points[i].alt, kRelaxed);
    path_az_[i].store(path.points[i].az, kRelaxed);
  }
  path_sequence_.store(s + 2, std::memory_order_release);
}

bool MotionLink::TakePath(TrackPath& path) {
  for (;;) {
    const std::uint64_t before = path_sequence_.load(std::memory_order_acquire);
    if (before == path_taken_) return false;
    if (before % 2 == 0) {
      TrackPath read;
      // The count is clamped before it is used as a bound, because the sequence is checked only
      // after the loop. The copy goes into a local, so path changes only for a whole read.
      read.count = std::clamp(path_count_.load(kRelaxed), 0, TrackPath::kMostPoints);
      for (int i = 0; i < read.count; ++i) {
        read.points[i] = {path_t_[i].load(kRelaxed), path_alt_[i].load(kRelaxed), path_az_[i].load(kRelaxed)};
      }
      std::atomic_thread_fence(std::memory_order_acquire);
      if (path_sequence_.load(kRelaxed) == before) {
        path_taken_ = before;
        path = read;
        return true;
      }
    }
  }
}

void MotionLink::Clear() {
  stop_.store(0, std::memory_order_release);
  // Finished requests count as taken and are dropped. Clearing the low bit covers a write in
  // progress: 7 is kept as 6, so the target finished at 8 is still new.
  target_taken_ = target_sequence_.load(std::memory_order_acquire) & ~std::uint64_t{1};
  path_taken_ = path_sequence_.load(std::memory_order_acquire) & ~std::uint64_t{1};
}

bool TrackPath::Add(std::int64_t t_ns, double alt, double az) {
  if (count >= kMostPoints || !std::isfinite(alt) || !std::isfinite(az)) return false;
  if (count > 0) {
    const TrackPoint& last = points[count - 1];
    // Times must strictly rise, since At divides by the span between neighbours. A refused point
    // leaves the path as it was.
    if (t_ns <= last.t_ns) return false;
    // Azimuth is carried on from the last point by the shorter way, so it may leave 0 to 360:
    // after 350, a 10 gives d = -340, then 20, and is stored as 370. An exact half turn goes
    // upwards.
    double d = std::fmod(az - last.az, 360.0);
    if (d > 180) d -= 360;
    if (d <= -180) d += 360;
    az = last.az + d;
  }
  points[count++] = {t_ns, alt, az};
  return true;
}

bool TrackPath::At(std::int64_t t_ns, Where& where) const {
  if (count <= 0) return false;
  where = {};
  if (t_ns <= points[0].t_ns || count == 1) {
    where.alt = points[0].alt;
    where.az = points[0].az;
    if (count > 1) where.until_ns = points[0].t_ns;  // it stands until the path begins
    return true;
  }
  for (int i = 1; i < count; ++i) {
    const TrackPoint& a = points[i - 1];
    const TrackPoint& b = points[i];
    if (t_ns < b.t_ns) {
      const double span = static_cast<double>(b.t_ns - a.t_ns);
      // Straight-line position, with rates per second from nanoseconds: between altitude 10 at 0 s
      // and 14 at 2 s, the time 0.5 s gives f = 0.25, altitude 11 and a rate of 2.
      const double f = static_cast<double>(t_ns - a.t_ns) / span;
      where.alt = a.alt + (b.alt - a.alt) * f;
      where.az = a.az + (b.az - a.az) * f;
      where.alt_rate = (b.alt - a.alt) / span * 1e9;
      where.az_rate = (b.az - a.az) / span * 1e9;
      where.until_ns = b.t_ns;
      return true;
    }
  }
  where.alt = points[count - 1].alt;
  where.az = points[count - 1].az;
  // Past the end the last point holds, with the rates and until_ns as the reset at the top left
  // them.
  return true;
}

// Must run before the taking side starts, as it also resets manual_taken_, which TakeManualDir
// keeps. The word starts at count 1 with 0 taken, so the first direction is reported as new.
void MotionLink::BeginManual(int alt_dir, int az_dir, int alt_rate, int az_rate) {
  const int dirs[2] = {alt_dir, az_dir};
  const int rates[2] = {alt_rate, az_rate};
  for (int i = 0; i < 2; ++i) {
    manual_posted_[i] = dirs[i];
    manual_taken_[i] = 0;
    manual_rate_[i].store(rates[i], std::memory_order_release);
    manual_moving_[i].store(0, std::memory_order_release);
    manual_dir_[i].store(4 + static_cast<std::uint64_t>(dirs[i] + 1), std::memory_order_release);
  }
}

void MotionLink::AskManual(Axis axis, int dir, int rate_delay) {
  const int i = Index(axis);
  // Stored before the direction, so whoever takes a new direction also sees its rate. A rate
  // change alone is posted without raising the count.
  manual_rate_[i].store(rate_delay, std::memory_order_release);
  if (dir == manual_posted_[i]) return;
  manual_posted_[i] = dir;
  // The count sits above the two low bits, which hold dir + 1: from 6 (count 1, direction 1),
  // asking for 0 gives 2 * 4 + 1 = 9.
  const std::uint64_t count = (manual_dir_[i].load(std::memory_order_relaxed) >> 2) + 1;
  manual_dir_[i].store(count * 4 + static_cast<std::uint64_t>(dir + 1), std::memory_order_release);
}

bool MotionLink::TakeManualDir(Axis axis, int& dir) {
  const int i = Index(axis);
  const std::uint64_t word = manual_dir_[i].load(std::memory_order_acquire);
  // Compares counts, not directions, so a change away and back between two calls is still
  // reported, with the latest direction.
  if ((word >> 2) == manual_taken_[i]) return false;
  manual_taken_[i] = word >> 2;
  dir = static_cast<int>(word & 3) - 1;
  return true;
}

void MotionLink::PublishManualMoving(int alt, int az) {
  manual_moving_[0].store(alt, std::memory_order_release);
  manual_moving_[1].store(az, std::memory_order_release);
}

}  // namespace altaz::core
