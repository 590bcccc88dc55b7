// The step wait's policy: sleep to shortly before the deadline and spin the rest, as long
// as the spins run whole; on a machine busy enough that a spin gets preempted, a plain
// absolute sleep instead.
//
// Why: idle, a sleep returns tens of microseconds late and the spin takes that up, so a
// step comes within a microsecond. On an oversubscribed machine without real-time
// priority, the spin uses up the process's fair share: the scheduler preempts it in the
// middle of the spin, or wakes it from its next sleep only after a time slice of the
// others, making the step milliseconds late, while a thread that only sleeps wakes with a
// sleeper's priority.
//
// So a wait with a spin counts as cut when the spin began before the deadline but ended
// well after it (preempted), or when the sleep before it woke a time slice late. Cuts now
// and then are left alone: fewer than kCutsToSwitch in kCutWindow spins are rarer than
// the steps a p99 counts, and a plain sleep would be late on every step. That many switch
// the wait to plain sleeps for a number of waits; then the spin is tried again, and a cut
// of that first spin (the cuts before it are still in the window, as nothing was spun
// since) switches back at once with the number doubled, so a loaded machine pays one late
// probe per back-off, not one per step. A long run of whole spins brings the number back
// to its first value. Halving the spin instead would not help: a spin shorter than the
// sleep's own lateness never begins before the deadline, and one long enough to be of use
// is long enough to be cut.
//
// The margin before the deadline is learnt from the machine: every sleep before a spin
// notes how late it woke, and the margin is the 99th percentile of the last kWakeWindow
// of them plus kMarginGuardNs, kept between kMinMarginNs and kMaxMarginNs. A machine
// whose idle cores sit in deep sleep states wakes its sleepers a hundred microseconds
// late or more, and the spin then begins that much earlier; a busy or real-time one wakes
// them within tens of microseconds and keeps the shortest margin.
#pragma once
#include <algorithm>
#include <array>
#include <cstdint>

namespace altaz::platform {

class SpinWait {
 public:
  // How long before the deadline the sleep ends (the rest is spun): learnt within these
  // bounds, starting from the lower.
  static constexpr std::int64_t kMinMarginNs = 80'000;
  static constexpr std::int64_t kMaxMarginNs = 500'000;
  // Added to the wakes' 99th percentile.
  static constexpr std::int64_t kMarginGuardNs = 20'000;
  // The wakes the percentile is taken over, and how often it is taken again.
  static constexpr int kWakeWindow = 512;
  static constexpr int kWakesPerUpdate = 64;
  // A spin that began before its deadline and ended this much after it was preempted.
  static constexpr std::int64_t kCutNs = 20'000;
  // A sleep that woke this much after the deadline (so nothing was spun) lost a time
  // slice to the others; wakes later by less are the scheduler's ordinary lateness,
  // which plain sleeps meet as well.
  static constexpr std::int64_t kLateWakeNs = 500'000;
  // Plain sleeps after cuts, doubling up to the last while cuts go on (at 1 ms steps:
  // a second, up to 16 s).
  static constexpr long kFirstBackOff = 1024;
  static constexpr long kLongestBackOff = 16'384;
  // Whole spins in a row after which the back-off starts again from the first value.
  static constexpr long kWholeSpinsToForgive = 4'096;
  // This many cuts within kCutWindow spins mean the spins are being preempted (a rate of
  // one and a half in a hundred and more).
  static constexpr int kCutsToSwitch = 4;
  static constexpr long kCutWindow = 256;

  // Returns at (never before) deadline_ns. `now` reads the monotonic clock, `sleep_until`
  // sleeps to an absolute monotonic time. Under real-time scheduling nothing the process
  // can avoid cuts a spin (only interrupts and the machine itself do, and a sleep would
  // not escape them), so `realtime` keeps the spin whatever happens.
  template <class Now, class SleepUntil>
  void Wait(std::int64_t deadline_ns, Now now, SleepUntil sleep_until, bool realtime = false) {
    if (plain_sleeps_left_ > 0) {
      --plain_sleeps_left_;
      if (deadline_ns > now()) sleep_until(deadline_ns);
      return;
    }
    const std::int64_t wake_at = deadline_ns - margin_ns_;
    bool slept = false;
    if (wake_at > now()) {
      sleep_until(wake_at);
      slept = true;
    }
    const std::int64_t spin_start = now();
    if (slept) NoteWake(spin_start - wake_at);
    std::int64_t t = spin_start;
    while (t < deadline_ns) t = now();
    if (realtime) return;  // nothing a sleep would escape
    ++spins_;
    if (t - deadline_ns > (spin_start < deadline_ns ? kCutNs : kLateWakeNs)) {
      // The spin counts of the last kCutsToSwitch cuts, oldest first.
      std::rotate(cut_at_.begin(), cut_at_.begin() + 1, cut_at_.end());
      cut_at_.back() = spins_;
      ++cut_spins_;
      whole_spins_ = 0;
      if (cut_at_.front() > 0 && spins_ - cut_at_.front() < kCutWindow) {
        plain_sleeps_left_ = back_off_;
        back_off_ = std::min(back_off_ * 2, kLongestBackOff);
      }
    } else if (++whole_spins_ >= kWholeSpinsToForgive) {
      whole_spins_ = 0;
      back_off_ = kFirstBackOff;
    }
  }

  bool spinning() const { return plain_sleeps_left_ == 0; }
  std::int64_t margin_ns() const { return margin_ns_; }
  long cut_spins() const { return cut_spins_; }
  long back_off() const { return back_off_; }

 private:
  // Wakes are counted in microsecond bins up to the ceiling, the last bin holding every
  // later one, so the percentile is a walk down the bins, not a sort.
  static constexpr int kBins = static_cast<int>(kMaxMarginNs / 1'000);

  void NoteWake(std::int64_t late_ns) {
    const int bin = static_cast<int>(std::clamp<std::int64_t>(late_ns / 1'000, 0, kBins - 1));
    if (wakes_noted_ >= kWakeWindow) --bin_count_[recent_bins_[wakes_noted_ % kWakeWindow]];
    recent_bins_[wakes_noted_ % kWakeWindow] = static_cast<std::uint16_t>(bin);
    ++bin_count_[bin];
    ++wakes_noted_;
    if (wakes_noted_ % kWakesPerUpdate == 0) UpdateMargin();
  }

  void UpdateMargin() {
    const long held = std::min<long>(wakes_noted_, kWakeWindow);
    // The lowest bin with no more than 1 % of the wakes above it.
    long above = 0;
    int bin = kBins - 1;
    while (bin > 0 && above + bin_count_[bin] <= held / 100) above += bin_count_[bin--];
    const std::int64_t p99 = std::int64_t{bin + 1} * 1'000;
    margin_ns_ = std::clamp(p99 + kMarginGuardNs, kMinMarginNs, kMaxMarginNs);
  }

  std::int64_t margin_ns_ = kMinMarginNs;
  std::array<std::uint16_t, kWakeWindow> recent_bins_{};
  std::array<long, kBins> bin_count_{};
  long wakes_noted_ = 0;

  long plain_sleeps_left_ = 0;
  long back_off_ = kFirstBackOff;
  long spins_ = 0;        // waits that spun (or meant to)
  long whole_spins_ = 0;  // whole spins since the last cut
  std::array<long, kCutsToSwitch> cut_at_{};
  long cut_spins_ = 0;
};

}  // namespace altaz::platform
