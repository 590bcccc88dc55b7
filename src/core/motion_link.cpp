#include "core/motion_link.h"

namespace altaz::core {

namespace {
constexpr auto kRelaxed = std::memory_order_relaxed;
}  // namespace

void MotionLink::Store(const MountState& m) {
  const std::uint64_t s = sequence_.load(kRelaxed);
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
  steps_.store(steps_.load(kRelaxed) + 1, kRelaxed);
  Store(m);
}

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
      std::atomic_thread_fence(std::memory_order_acquire);
      if (sequence_.load(kRelaxed) == before) return s;
    }
  }
}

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

void MotionLink::Clear() {
  stop_.store(0, std::memory_order_release);
  target_taken_ = target_sequence_.load(std::memory_order_acquire) & ~std::uint64_t{1};
}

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
  manual_rate_[i].store(rate_delay, std::memory_order_release);
  if (dir == manual_posted_[i]) return;
  manual_posted_[i] = dir;
  const std::uint64_t count = (manual_dir_[i].load(std::memory_order_relaxed) >> 2) + 1;
  manual_dir_[i].store(count * 4 + static_cast<std::uint64_t>(dir + 1), std::memory_order_release);
}

bool MotionLink::TakeManualDir(Axis axis, int& dir) {
  const int i = Index(axis);
  const std::uint64_t word = manual_dir_[i].load(std::memory_order_acquire);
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
