// Where the motion core and the rest of the program meet while a move runs: the state
// the core publishes after every step, and what the main thread asks of it (a stop, a new
// target). Everything here is lock-free: the core never waits for the main thread, and a
// main thread held up in a terminal write holds up nothing of the core's.
//
// While a move runs, the core owns the mount's motion record (System::mount) and the slew
// delays; the main thread reads the mount only through Read() (or CountedPosition below)
// until the move has ended.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>

#include "core/records.h"

namespace altaz::core {

// What the core is doing.
enum class MotionActivity : int {
  kIdle,      // nothing moves; the core blocks
  kSlewing,   // a slew, at speed or at the track speed
  kTracking,  // tracking steps towards targets handed ahead
  kRunning,   // a ramped one-axis run or another move of a calibration screen
};

// Why the main thread asks a move to stop.
enum class StopAsk : int { kNone, kKey, kWatch, kSignal };

// The state as the core published it after its last step.
struct MotionSnapshot {
  double alt = 0, az = 0;                // the counted positions, degrees
  std::int32_t alt_to_go = 0, az_to_go = 0;
  int alt_phase = 1, az_phase = 1;
  std::int64_t last_write_ns = 0;        // monotonic time of the last port write
  MotionActivity activity = MotionActivity::kIdle;
  std::int64_t steps = 0;                // steps published since the move began
  // The simulated mount's lost steps so far, per axis (0 on a real port).
  long alt_lost = 0, az_lost = 0;

  std::int32_t at_go(Axis axis) const { return axis == Axis::Altitude ? alt_to_go : az_to_go; }
};

// A target that moves, handed ahead to the core: the mount's angles (degrees) at times to
// come (monotonic nanoseconds, rising). Between two points the target moves evenly; before
// the first it stands at the first, and past the last it holds there.
struct TrackPoint {
  std::int64_t t_ns = 0;
  double alt = 0, az = 0;
};

struct TrackPath {
  static constexpr int kMostPoints = 16;
  std::array<TrackPoint, kMostPoints> points{};
  int count = 0;

  // Adds a point (false once full, or for a time not after the last). Its azimuth is
  // taken within half a turn of the point before, so that a target crossing North moves
  // the short way between them.
  bool Add(std::int64_t t_ns, double alt, double az);
  // Where the target is at `t_ns`, how fast it moves there (degrees per second) and until
  // when it moves so (the next point's time; 0 where it holds). False for an empty path.
  struct Where {
    double alt = 0, az = 0;
    double alt_rate = 0, az_rate = 0;
    std::int64_t until_ns = 0;
  };
  bool At(std::int64_t t_ns, Where& where) const;
};

class MotionLink {
 public:
  // --- the core's side ---------------------------------------------------------------
  // A move begins (before its first step) and ends; the state published in between.
  void Begin(const MountState& m, MotionActivity activity);
  void Publish(const MountState& m);
  void End(const MountState& m);
  // The stop asked for since the move began (once: it is taken), and the newest target
  // asked for that has not been taken yet.
  StopAsk TakeStop() { return static_cast<StopAsk>(stop_.exchange(0, std::memory_order_acq_rel)); }
  // A stop that waits (the core is ramping down for another reason) stays asked for.
  StopAsk PeekStop() const { return static_cast<StopAsk>(stop_.load(std::memory_order_acquire)); }
  bool TakeTarget(double& alt, double& az);
  // The newest path handed ahead, when it is newer than the one taken last.
  bool TakePath(TrackPath& path);
  // The simulated mount's lost steps, per axis, after a write.
  void PublishLost(long alt, long az);

  // --- the main thread's side --------------------------------------------------------
  MotionSnapshot Read() const;
  // True from the moment a move is handed to the core until the main thread has taken its
  // end (the core's End alone does not make it false: the main thread decides when it
  // owns the mount again).
  bool moving() const { return moving_.load(std::memory_order_acquire); }
  void SetMoving(bool moving) { moving_.store(moving, std::memory_order_release); }
  // The first stop asked for stands; a later one changes nothing.
  void AskStop(StopAsk why);
  void AskTarget(double alt, double az);
  // The targets to come of a tracking run that the core follows on its own.
  void AskPath(const TrackPath& path);
  // Forgets what was asked of an earlier move.
  void Clear();

  // --- manual motion at a rate -------------------------------------------------------
  // The main thread's: each axis's direction (+1, -1, 0 to stop it, ramped) and the
  // delay of its rate, first before the move is handed over, then each change. A
  // direction is passed on only when it differs from the last one passed.
  void BeginManual(int alt_dir, int az_dir, int alt_rate, int az_rate);
  void AskManual(Axis axis, int dir, int rate_delay);
  // The core's: an axis's direction when it has changed since last taken (so the core
  // may drop one itself, at a limit, and keep it dropped), and its rate's delay now.
  bool TakeManualDir(Axis axis, int& dir);
  int ManualRate(Axis axis) const { return manual_rate_[Index(axis)].load(std::memory_order_acquire); }
  // The direction each axis moves in, as the core last published it (0 at rest).
  void PublishManualMoving(int alt, int az);
  int ManualMoving(Axis axis) const { return manual_moving_[Index(axis)].load(std::memory_order_acquire); }

 private:
  void Store(const MountState& m);

  // The published state under a sequence count: odd while the core writes it.
  std::atomic<std::uint64_t> sequence_{0};
  std::atomic<double> alt_{0}, az_{0};
  std::atomic<std::int32_t> alt_to_go_{0}, az_to_go_{0};
  std::atomic<int> alt_phase_{1}, az_phase_{1};
  std::atomic<std::int64_t> last_write_ns_{0};
  std::atomic<int> activity_{0};
  std::atomic<std::int64_t> steps_{0};
  std::atomic<bool> moving_{false};

  std::atomic<int> stop_{0};
  // The target mailbox: the newest target under its own count, odd while written.
  std::atomic<std::uint64_t> target_sequence_{0};
  std::atomic<double> target_alt_{0}, target_az_{0};
  std::uint64_t target_taken_ = 0;  // the core's: the count of the last target taken

  // The path mailbox, the same way.
  std::atomic<std::uint64_t> path_sequence_{0};
  std::atomic<int> path_count_{0};
  std::array<std::atomic<std::int64_t>, TrackPath::kMostPoints> path_t_{};
  std::array<std::atomic<double>, TrackPath::kMostPoints> path_alt_{}, path_az_{};
  std::uint64_t path_taken_ = 0;  // the core's

  std::atomic<long> alt_lost_{0}, az_lost_{0};

  static int Index(Axis axis) { return axis == Axis::Altitude ? 0 : 1; }
  // Per axis: the changes' count times 4 plus the direction plus 1.
  std::atomic<std::uint64_t> manual_dir_[2] = {0, 0};
  std::atomic<int> manual_rate_[2] = {0, 0};
  std::atomic<int> manual_moving_[2] = {0, 0};
  int manual_posted_[2] = {0, 0};             // the main thread's: the last direction passed
  std::uint64_t manual_taken_[2] = {0, 0};    // the core's: the count of the last one taken
};

// The counted state for a reader on the main thread: the published one while a move runs,
// else the mount's record itself.
inline MotionSnapshot CountedMotion(const MotionLink& link, const MountState& m) {
  if (link.moving()) return link.Read();
  MotionSnapshot s;
  s.alt = m.alt.position, s.az = m.az.position;
  s.alt_to_go = m.alt.steps_to_go, s.az_to_go = m.az.steps_to_go;
  s.alt_phase = m.alt.phase, s.az_phase = m.az.phase;
  s.last_write_ns = m.last_write_ns;
  return s;
}

}  // namespace altaz::core
