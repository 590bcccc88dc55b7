/*
 * Runs a move on the motion core while the calling thread looks after screen and keys, and carries
 * a stop request from one to the other. The link is cleared and the moving flag set before the
 * move starts; the flag is taken down after the join, whether the move ended well or threw.
 * Without a separate thread the move calls its service through hooks instead. StepUntilKey builds
 * on this: it steps until the stop arrives, makes its closing steps, and only then throws a
 * QuitRequest that was held back.
 */
#include "drive/motion_core.h"

#include "core/setup_files.h"
#include "drive/port_output.h"
#include "drive/slew.h"

namespace altaz::drive {

namespace {

// The core's own record of a move's beginning and end, whatever way the move leaves.
class Published {
 public:
  Published(System& sys, core::MotionActivity activity) : sys_(sys) { sys_.motion.Begin(sys_.mount, activity); }
  ~Published() { sys_.motion.End(sys_.mount); }
  Published(const Published&) = delete;
  Published& operator=(const Published&) = delete;

 private:
  System& sys_;
};

}  // namespace

void RunMove(System& sys, core::MotionActivity activity, MoveService& service,
             const std::function<void(MoveHooks)>& move) {
  platform::MotionThread& thread = sys.platform.motion;
  const bool threaded = thread.threaded();
  sys.motion.Clear();
  sys.motion.SetMoving(true);
  thread.Start([&sys, activity, &service, &move, threaded] {
    Published published(sys, activity);
    move(threaded ? nullptr : &service);
  });
  try {
    if (threaded) {
      try {
        while (thread.Running()) service.Pass(thread.end_fd());
      } catch (...) {
        // The thread still uses references to this call's arguments, so it must be stopped and
        // joined before the exception leaves.
        sys.motion.AskStop(core::StopAsk::kSignal);
        thread.Join();
        throw;
      }
    }
    thread.Join();
  } catch (...) {
    sys.motion.SetMoving(false);
    throw;
  }
  sys.motion.SetMoving(false);
}

BackgroundMove::BackgroundMove(System& sys, core::MotionActivity activity, std::function<void()> move)
    : sys_(sys) {
  sys.motion.Clear();
  sys.motion.SetMoving(true);
  // The move is taken over by value, unlike in RunMove, because this constructor returns while the
  // thread is still running it.
  sys.platform.motion.Start([&sys, activity, move = std::move(move)] {
    Published published(sys, activity);
    move();
  });
}

BackgroundMove::~BackgroundMove() {
  try {
    End(core::StopAsk::kSignal);
  } catch (...) {  // NOLINT(bugprone-empty-catch): the caller already leaves on its own
  }
}

bool BackgroundMove::running() const { return !ended_ && sys_.platform.motion.Running(); }

void BackgroundMove::End(core::StopAsk why) {
  if (ended_) return;
  // Set before Join, which may throw: the destructor then finds the move ended and does not join a
  // second time.
  ended_ = true;
  sys_.motion.AskStop(why);
  sys_.platform.motion.Wake();
  try {
    sys_.platform.motion.Join();
  } catch (...) {
    sys_.motion.SetMoving(false);
    throw;
  }
  sys_.motion.SetMoving(false);
}

namespace {
// The longest wait of one pass, 33 ms, which gives about 30 screen updates a second.
constexpr std::int64_t kPassNs = 33'000'000;
}  // namespace

void KeyStopService::Ask(core::StopAsk why) {
  // The first reason stands, and on_stop_ is told once however often a stop is asked for.
  if (stop_asked_) return;
  stop_asked_ = true;
  sys_.motion.AskStop(why);
  if (on_stop_) on_stop_();
}

void KeyStopService::TestKeys() {
  if (stop_asked_ || (may_stop && !may_stop())) return;
  try {
    if (keys_ == Keys::kQ) {
      if (AbortRequested(sys_)) Ask(core::StopAsk::kKey);
    } else if (sys_.console.KeyWaiting()) {
      Ask(core::StopAsk::kKey);
    }
  } catch (const platform::QuitRequest& quit) {
    // Held, not thrown: with one thread this runs inside the move, and throwing would skip its
    // closing steps.
    quit_ = quit;
    Ask(core::StopAsk::kSignal);
  }
}

void KeyStopService::DuringStep() {
  if (show) show(sys_.motion.Read().steps);
}

void KeyStopService::Pass(int end_fd) {
  if (show) show(sys_.motion.Read().steps);
  const std::int64_t now = sys_.platform.clock.MonotonicNanos();
  if (stop_asked_ || (may_stop && !may_stop())) {
    // No key is wanted now, so the pass waits for the move's end alone and leaves typed keys for
    // the caller.
    sys_.console.Flush(false);
    sys_.platform.motion.WaitForEnd(now + kPassNs);
    return;
  }
  platform::InputWatch watch;
  // Lets the move's own end cut the wait short.
  watch.fds.push_back(end_fd);
  try {
    if (sys_.console.WaitForKey(now + kPassNs, watch)) TestKeys();
  } catch (const platform::QuitRequest& quit) {
    quit_ = quit;
    Ask(core::StopAsk::kSignal);
  }
}

std::int64_t StepUntilKey(System& sys, Axis axis, const UntilKeyRun& run) {
  KeyStopService service(sys, KeyStopService::Keys::kAny);
  service.show = run.show;
  // Done before the run starts, so that writing the marker file does not hold up a step.
  core::MarkMoveBegun(sys);
  // The move's thread writes this, and it is read here only after RunMove has joined that thread.
  std::int64_t made = 0;
  RunMove(sys, core::MotionActivity::kRunning, service, [&sys, axis, &run, &made](MoveHooks hooks) {
    MotionScope motion(sys);
    LateStepWatch own;
    LateStepWatch& late = run.late != nullptr ? *run.late : own;
    const DuringDelay publish = [&sys, hooks] {
      sys.motion.Publish(sys.mount);
      if (hooks) hooks->DuringStep();
    };
    // One step, and its write time looked at once its delay is over.
    const auto step = [&sys, axis, &run, &made, &late, &publish] {
      const AxisSetup& a = sys.drive.at(axis);
      // Read afresh for each step, since before_step and stalled may change the delays.
      const int delay = sys.mount.slew_mode ? a.slew_delay : a.track_delay;
      Step(sys, axis, publish);
      // Steps that first or stalled make on their own are not in this count.
      ++made;
      if (run.start_delay > 0 && late.Stalled(sys, delay, run.start_delay) && run.stalled) run.stalled();
    };
    if (run.first) {
      late.Reset();  // from rest
      run.first();
    }
    for (;;) {
      if (hooks) hooks->BeforeStopTest();
      // Tested before each step: a stop that is already waiting gives no step in this loop, but
      // the then_steps below are still made.
      if (sys.motion.TakeStop() != core::StopAsk::kNone) break;
      if (run.before_step) run.before_step(false);
      step();
    }
    // There is no stop test here, so a ramp-down is made in full even after a signal.
    for (int i = 0; i < run.then_steps; ++i) {
      if (run.before_step) run.before_step(true);
      step();
    }
  });
  if (service.quit()) throw *service.quit();
  return made;
}

void ShowCountedPosition(System& sys) {
  if (sys.motion_display != nullptr) sys.motion_display->ShowCountedPosition(sys);
}

}  // namespace altaz::drive
