#include "drive/motion_core.h"

#include "screen/screen.h"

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

void ShowCountedPosition(System& sys) {
  screen::ShowAltAz(sys);
  sys.console.Flush(false);
}

}  // namespace altaz::drive
