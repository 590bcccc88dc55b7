// The motion core: the one writer of the port while the mount moves, and the one timer of
// its steps. A move (a slew, a run) is handed to it whole and runs in the core's own
// thread where the platform gives it one (the program), or in the caller's thread at
// once (tests, on the fake clock, step for step as the thread would make them).
//
// Meanwhile the main thread does its share through a MoveService: with a thread it draws
// from the published state (System::motion), takes keys and clients' commands and hands
// them to the core as commands, never holding up a step; in one thread the move calls
// the same service at the moments that work has always had (before each stop test,
// inside each counted step's delay).
#pragma once
#include <cstdint>
#include <functional>
#include <optional>

#include "core/motion_link.h"
#include "core/system.h"
#include "drive/late_step.h"

namespace altaz::drive {

class MoveService {
 public:
  virtual ~MoveService() = default;
  // One thread: called by the move before each of its stop tests, and inside each
  // counted step's delay after the count.
  virtual void BeforeStopTest() {}
  virtual void DuringStep() {}
  // Its own thread: one pass of the main thread while the move runs; it may wait for
  // input (a key, a client), but not much longer than a screen update's interval, and
  // wakes when `end_fd` polls readable (the move has ended).
  virtual void Pass(int end_fd) = 0;
};

// The hooks a move calls in one thread; null when it runs in a thread of its own.
using MoveHooks = MoveService*;

// Runs `move` on the motion core and returns when it has ended, throwing on what it
// threw. Until then the mount's motion record belongs to the core: the main thread reads
// it through System::motion. An exception out of the service's pass asks the move for a
// signal's stop and is thrown on once the move has ended.
void RunMove(System& sys, core::MotionActivity activity, MoveService& service,
             const std::function<void(MoveHooks)>& move);

// A move that runs on the core while the caller goes on with a loop of its own, which is
// then the main thread's side (the core in a thread of its own only). Until it has ended
// the mount's motion record is the core's, as in RunMove.
class BackgroundMove {
 public:
  BackgroundMove(System& sys, core::MotionActivity activity, std::function<void()> move);
  // Ends the move; what it threw is dropped (the caller is leaving on something else).
  ~BackgroundMove();
  BackgroundMove(const BackgroundMove&) = delete;
  BackgroundMove& operator=(const BackgroundMove&) = delete;
  // True until the move has ended of itself (a failure) or been ended.
  bool running() const;
  // Asks the move to stop for `why` (at once if it has ended), waits for its end, and
  // throws on what it threw.
  void End(core::StopAsk why = core::StopAsk::kWatch);

 private:
  System& sys_;
  bool ended_ = false;
};

// The main thread's side of a move that a key stops: Q or q (read into `key`), or any key
// at all (left waiting for the caller), and SIGTERM or SIGHUP, which is thrown on by
// the caller once the move has ended (quit()). `on_stop`, if given, is told when the stop
// is asked for.
class KeyStopService : public MoveService {
 public:
  enum class Keys { kQ, kAny };
  KeyStopService(System& sys, Keys keys, std::function<void()> on_stop = {})
      : sys_(sys), keys_(keys), on_stop_(std::move(on_stop)) {}
  void BeforeStopTest() override { TestKeys(); }
  void DuringStep() override;
  void Pass(int end_fd) override;
  const std::optional<platform::QuitRequest>& quit() const { return quit_; }
  bool stop_asked() const { return stop_asked_; }
  // While false, keys are left where they are (a stop would change nothing now).
  std::function<bool()> may_stop;
  // What the screen shows of the move (the steps made so far, as published), if anything.
  std::function<void(std::int64_t steps)> show;

 private:
  void TestKeys();
  void Ask(core::StopAsk why);
  System& sys_;
  Keys keys_;
  std::function<void()> on_stop_;
  bool stop_asked_ = false;
  std::optional<platform::QuitRequest> quit_;
};

// The axis's steps in its dir, one after another at its delay (the slew or the track
// delay, as slew_mode says), until a key is waiting (left for the caller), and then
// `then_steps` more (a ramp-down); `before_step` (the core's, so it may change the
// delays and nothing else; told whether the key has come) comes before each step, and
// `show`, if given, is the main thread's, drawing the steps made so far. The position is
// not changed. On SIGTERM or SIGHUP the steps end after those `then_steps` and the
// QuitRequest is thrown. Returns the steps made.
struct UntilKeyRun {
  // The core's, before those steps, if given: a ramp-up to the axis's delay.
  std::function<void()> first;
  std::function<void(bool key_came)> before_step;
  int then_steps = 0;
  std::function<void(std::int64_t steps)> show;
  // For a run faster than the motor starts at: the ramp's start delay (units; 0 for a run
  // at a speed the motor starts at). A step so late that the motor may have stalled
  // (LateStepWatch) is waited out to that delay, and `stalled` (the core's) ramps up again
  // from there, with the delays it sets for the steps to come or with steps of its own
  // (watched by the same watch, as `first`'s are). `late` is the caller's watch, so that
  // it goes on from one run to the next that follows on at speed; without one the run
  // has its own. A run with a `first` starts from rest, and the watch afresh.
  int start_delay = 0;
  LateStepWatch* late = nullptr;
  std::function<void()> stalled;
};
std::int64_t StepUntilKey(System& sys, Axis axis, const UntilKeyRun& run = {});

// The Altitude/Azimuth lines of the Mount Position panel from the counted (published)
// position, and the Date & Times clock once a second, handed to the terminal at most
// about 30 times a second.
void ShowCountedPosition(System& sys);

}  // namespace altaz::drive
