// Following a rotator client: the mount goes where a satellite program (or any client
// of the network rotator protocol) asks, until Q.
#pragma once
#include <cstdint>
#include <functional>

#include "core/system.h"
#include "drive/slew.h"
#include "remote/rotator_endpoint.h"

namespace altaz::remote {

// Listens for clients (a few at once), answers their commands, and moves the mount to
// the newest position asked for: a far one with a slew, which a newer position re-targets
// and a stop ramps down, a near one with a tracking step from the run's reference. The
// status panels keep running; Q ends the run, leaving the windings on and POSITION.DAT up
// to date. A listener that cannot open is reported and the run returns.
void FollowRotatorClient(System& sys);

enum class RotatorActivity { kWaiting, kSlewing, kOnTarget, kTracking, kStopped };
// "waiting for a position", "slewing", "on target", "tracking", "stopped, holding".
const char* RotatorActivityText(RotatorActivity a);

// What the run that moves the mount for the rotator's clients gives its motion.
struct RotatorHooks {
  // Answers every endpoint's clients until the monotonic `until_ns`, inside a step's
  // delay; when empty, the rotator endpoint alone is served.
  std::function<void(std::int64_t until_ns)> serve;
  // True while another endpoint's command waits for the mount: a slew under way ends
  // (ramped) for it.
  std::function<bool()> yield;
  // The target (when given) and the activity changed: shown at once.
  std::function<void(const RotatorTarget* target)> show;
  // After a slew: the run's screen drawn afresh.
  std::function<void()> redraw;
};

// The rotator run's motion: a position far from the mount is reached with a slew (a
// newer position re-targets it, a stop ramps it down), a near one with a tracking step
// from the run's reference.
class RotatorMotion {
 public:
  RotatorMotion(System& sys, RotatorEndpoint& endpoint, RotatorHooks hooks);
  // One position from a client; false when Q stopped a slew to it.
  bool MoveTo(const RotatorTarget& t);
  // A client's stop was taken while the mount rested.
  void Stopped() { activity_ = RotatorActivity::kStopped; }
  // Another endpoint moved the mount: tracking steps count afresh from where it is.
  void Unreference() { referenced_ = false; }
  // "tracking" lasts while positions followed by tracking steps keep coming; a few
  // seconds after the last one the mount is "on target".
  RotatorActivity activity() const;
  // How the last slew ended.
  drive::SlewEnd last_slew() const { return last_slew_; }

 private:
  void Show(const RotatorTarget* target);
  void ServeDuringStep();

  System& sys_;
  MountState& m_;
  RotatorEndpoint& endpoint_;
  RotatorHooks hooks_;
  bool referenced_ = false;
  RotatorActivity activity_ = RotatorActivity::kWaiting;
  std::int64_t last_track_ns_ = 0;  // monotonic time of the last tracking move
  drive::SlewEnd last_slew_ = drive::SlewEnd::kArrived;
};

}  // namespace altaz::remote
